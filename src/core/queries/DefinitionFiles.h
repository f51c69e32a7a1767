#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class LanguageTexts;

// The two definition files of the "Query/" and "Stat/" folders of the
// program folder, which describe the database to the builders. They are
// installed with the program and never written by it.

// DataBase.def, read by position: line 2 the FROM expression and the line
// after the last "[COUNT FIELD]" the counted column of statistics. Its
// "[DOSSIER]" line is not read: the program writes the dossier restriction
// itself (SqlCatalogue::DossierRestriction).
struct DatabaseDef
{
    QString from;
    QString countField;

    static QString FileName() { return QStringLiteral("DataBase.def"); }
    // Throws DbError (French message) when the file cannot be read.
    static DatabaseDef Read(const QString &filePath);
};

// One node of the field tree: its depth, caption and field descriptor
// (empty for a folder).
struct FieldTreeLine
{
    int depth = 0;
    QString caption;
    QString spec;
};

// Reads FieldsTree.def: the depth of a line is its count of leading tabs; a
// "#StringN" token is replaced by the language text `section`/StringN
// (default "Empty"); a line holding "SELECT " has the statement (the text up
// to "[") replaced by its first value, read through `scalar` after the word
// CurrentDossierId in it has become the open dossier's key, so that a
// caption can come from the dossier's own data. Lines before the first of
// depth 0 are skipped, and so is a line whose processing fails. Throws
// DbError when the file cannot be read.
QList<FieldTreeLine> LoadFieldsTree(const QString &filePath, const QString &section,
                                    const LanguageTexts &texts, int dossierId,
                                    const std::function<QVariant(const QString &sql)> &scalar);

// The field descriptors of a field tree file as written, free-field
// statements left unrun: each line's text from its first "[" (lines
// without one left out). The source of the catalogue (SqlCatalogue).
// Throws DbError when the file cannot be read.
QStringList ReadFieldDescriptors(const QString &filePath);

class Database;
class SqlCatalogue;
// The catalogue of an installed definition folder (Query/ or Stat/ of the
// program folder, ending with "/"): the fields of its FieldsTree.def, the
// FROM expression and counted column of its DataBase.def. Throws DbError
// when either cannot be read.
SqlCatalogue InstalledCatalogue(const QString &definitionDir);

// The field tree of an installed definition folder (Query/ or Stat/ of the
// program folder, ending with "/"), its free-field captions read from `db`
// in the dossier `dossierId`. Only the installed files may hold such
// statements. Throws DbError when the file cannot be read.
QList<FieldTreeLine> LoadInstalledFieldsTree(Database &db, const QString &definitionDir,
                                             const QString &section, const LanguageTexts &texts,
                                             int dossierId);

// Where each node of a flattened tree goes, given the depths in top-to-bottom
// order: the index of its parent, -1 for a top-level node. A node one level
// deeper than the one before is its child; one at the same depth its
// sibling; a shallower one the sibling of the nearest preceding node of its
// depth (top level when there is none).
QList<int> TreeParents(const QList<int> &depths);

// The kinds of statistic the builder offers: "Compteur (Id)", then
// "Somme (caption)" for every numeric field of the field tree, in file order.
QStringList StatisticKinds(const QList<FieldTreeLine> &fields, const LanguageTexts &texts);
// The counted column of a kind text: `countField` (the [COUNT FIELD]
// value) unless the text starts with the sum word, else the TABLE.Column of
// the numeric field whose caption is between "(" and the last character.
QString CountColumnOfKind(const QString &kind, const QList<FieldTreeLine> &fields, const LanguageTexts &texts,
                          const QString &countField);
// The kind text that shows a counted column: the count for a key column
// (ending in ".ID"), otherwise the sum of the field holding that column.
QString KindOfCountColumn(const QString &countColumn, const QList<FieldTreeLine> &fields,
                          const LanguageTexts &texts);
