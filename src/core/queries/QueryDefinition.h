#pragma once

#include "storage/SqlCatalogue.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class LanguageTexts;

// Definitions of queries and statistics as the builders write them, and the
// rules of the builders' field and filter lists, without any window.
//
// A field descriptor reads caption + "[" + TABLE + "." + Column + "-" +
// type + "]"; a stored field entry adds a sort marker ("{}", "{Croissant}",
// "{Décroissant}"); a stored condition is the descriptor up to its "]",
// an operator and a value ("=", ">", "<", ">=", "<=", "<>"; "Commence par"
// is stored "=v%", "Contient" "=%v%", "Finit par" "=%v").

// The parts of a bracketed field descriptor (text after its "]" ignored).
struct FieldSpec
{
    QString caption; // text before "["
    QString table;
    QString column;
    FieldType type = FieldType::Unknown;
    bool valid = false;

    static FieldSpec Parse(const QString &text);
    // No SQL is written from these names: only from the catalogue's entry
    // they name (CatalogueField).
};

// The catalogue entry a field descriptor "Caption[TABLE.Column-TYPE]..."
// names, its type included. Throws DbError (UnknownFieldText, naming `line`
// and what stands between the brackets) when it names none.
CatalogueColumn CatalogueField(const SqlCatalogue &catalogue, const QString &descriptor, int line);

// The stored words of a definition: sort markers, word operators and
// connectors, in the language the definition was written in.
struct DefinitionWords
{
    QString ascending, descending, startsWith, contains, endsWith, andWord, orWord;
    // Section CommonQuery (queries) or CommonStat (statistics).
    static DefinitionWords ForQueries(const LanguageTexts &texts);
    static DefinitionWords ForStatistics(const LanguageTexts &texts);
};

// The operator at the start of a condition's text after its "]" (the longest
// of "<>", "<=", ">=", "<", ">", "="), empty when there is none; `value`
// receives what follows it.
QString ConditionOperator(const QString &condition, QString *value = nullptr);

// A definition text split into its sections.
struct Definition
{
    QString statField;   // statistics: the reference field descriptor
    QString countColumn; // statistics: TABLE.Column in braces after it, empty when none
    QStringList fields;  // stored entries: descriptor + sort marker
    QStringList filters; // connectors and stored conditions
    // The line of the text (1 first) each part was read from, for the
    // messages that refuse a definition; 0 when not read from a text.
    int statLine = 0;
    QList<int> fieldLines, filterLines;
    // Lines that belong to no part (before the first section, under an
    // unknown header, a second reference field), with their line numbers:
    // a definition holding any is refused.
    QList<QPair<int, QString>> strayLines;

    static Definition Parse(const QString &text);
};

// The builder's two lists, each kept as stored entries with their display
// texts at the same index. Every action returns the index to select (-1
// for none), as the builder selects after it.
class DefinitionLists
{
public:
    explicit DefinitionLists(const DefinitionWords &words);

    enum class Sort { None, Ascending, Descending };

    QStringList fieldEntries, fieldDisplay;
    QStringList filterItems, filterDisplay;

    // Appends descriptor + "{}" unless the field is already there with
    // any marker; selects the last field.
    int addField(const QString &spec);
    void setSort(int index, Sort sort);
    // Moves a field one place up (-1) or down (+1); no move past either end.
    int moveField(int index, int delta);
    // Removes the field with every condition on it and the connector next
    // to each; no connector is left first or last. Selects the first field.
    int removeField(int index);
    // A condition on field `fieldIndex` with a displayed operator ("=",
    // ..., or one of the three words) and a value, joined by the "ET"
    // connector to the items before it.
    int addCondition(int fieldIndex, const QString &op, const QString &value);
    // Removes the condition with one adjacent connector; selects the first item.
    int removeCondition(int index);
    bool isConnector(int index) const;
    // Swaps the connector between the ET and OU words.
    void toggleConnector(int index);

    // "[FIELDS]", the field entries, "[FILTERS]", the filter items.
    QStringList build() const;
    // The lists of a stored definition (the "[FILTERS]" part and the fields).
    void load(const QStringList &definition);

    // The caption of a field as shown without its marker.
    QString fieldCaption(int index) const;

private:
    QString conditionDisplay(const QString &stored) const;
    DefinitionWords m_words;
};

// A statistic's definition text: the reference field (descriptor) and its
// counted column, then the query part.
QStringList BuildStatisticDefinition(const QString &statFieldSpec, const QString &countColumn,
                                     const DefinitionLists &lists);
