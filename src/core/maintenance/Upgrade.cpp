/*
 * Runs a database upgrade script line by line inside one transaction, and writes each step to a
 * log file in the data folder. RunUpgradeScript reads the script and may first make a compacted
 * backup. It then lets a ScriptRun parse and carry out each line: SQL statements, guarded blocks
 * skipped when their condition does not hold, rewrites of stored query definitions, and picture
 * extraction or conversion. Files that a line produces go to temporary ".maj-part" names; commit
 * moves them into place just before the transaction commits, and rollback deletes them.
 * Compactions wait until after the commit, and any earlier error becomes an UpgradeFailure naming
 * the script and, when known, the line.
 */
#include "maintenance/Upgrade.h"

#include "storage/InputLimits.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/Feedback.h"
#include "app/SchemaVersion.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "maintenance/UpgradeScript.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// An error of one line; the run turns it into an UpgradeFailure naming the line.
class LineError : public std::runtime_error
{
public:
    explicit LineError(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    {}
    // Kept beside what() so errorText can return the message as a QString without a round trip
    // through std::string.
    QString text;
};

// Picks the readable message of any exception the run can meet: a DbError's own message, a
// LineError's QString, or else what() read as UTF-8. Callers both log this text and rethrow it, so
// the log and the UpgradeFailure show the same reason.
QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    if (const auto *line = dynamic_cast<const LineError *>(&e))
        return line->text;
    return QString::fromUtf8(e.what());
}

// Endings added to a log title: "SQL:DROP TABLE X" becomes "SQL:DROP TABLE X (Ok)" or "SQL:DROP
// TABLE X (error : message)".
QString okSuffix()
{
    return QStringLiteral(" (Ok)");
}

QString errorSuffix(const QString &message)
{
    return QStringLiteral(" (error : ") + message + QLatin1Char(')');
}

// A name from the script that becomes part of a file name inside a folder of
// ours: a plain name, never a path that leaves it.
QString plainName(const QString &name, const QString &what)
{
    // Both kinds of separator, a colon, "." and ".." are refused, so the name cannot reach a
    // subfolder, a parent folder or a drive-qualified path once it is joined onto the folder. A
    // name that passes is returned unchanged.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char(':')))
        throw LineError(QStringLiteral("%1 \"%2\" n'est pas un simple nom de fichier.").arg(what, name));
    return name;
}

// The script's table and column names, written as the dialect quotes them.
QString quotedName(const QString &name)
{
    // A bracket inside the name could end the quoting early, so such names and empty ones are
    // refused; Photos becomes [Photos].
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('[')))
        throw LineError(QStringLiteral("Le nom \"%1\" n'est pas un nom de table ou de colonne.").arg(name));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QStringList readScriptLines(const QString &path)
{
    QFile file(path);
    QString refusal;
    // The size limit for definition files also bounds how much of a script is read; a refused file
    // becomes a LineError, which the caller turns into a failure with no line.
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        throw LineError(QStringLiteral("Impossible de lire le script %1 : %2")
                            .arg(QDir::toNativeSeparators(path), refusal));
    // Scripts written on Windows come in its code page; UTF-8 ones are taken too.
    QStringList lines = SplitLines(DecodeUtf8OrWindows1252(file.readAll()));
    // Trailing blank lines are dropped, so a script made only of blank lines counts as empty and
    // RunUpgradeScript refuses it.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Holds the state of one script run: the database, the files waiting for commit and the
// compactions waiting for after it. It keeps references to the target, feedback and options, so
// these must outlive it; RunUpgradeScript keeps all of them on its own stack.
class ScriptRun
{
public:
    ScriptRun(const UpgradeTarget &target, Feedback &feedback, const UpgradeOptions &options)
        : m_target(target)
        , m_db(*target.db)
        , m_feedback(feedback)
        , m_options(options)
    {}

    // WriteUpgradeLog ignores its own write errors, so logging never stops a run.
    void log(const QString &message) { WriteUpgradeLog(m_target.dataDir, message); }
    // The progress callback is optional; runs started without one only advance the wait steps.
    void label(const QString &text)
    {
        if (m_options.progressLabel)
            m_options.progressLabel(text);
    }

    // Runs the lines inside the transaction; returns the index of a line
    // that failed through `failedAt` and rethrows.
    void runLines(const QStringList &lines, int &current);
    void commit();
    void rollback();
    // Called by RunUpgradeScript only after a successful commit. A failure here adds a warning to
    // the result, because the script's changes are already stored.
    void runCompactions(UpgradeResult &result);

private:
    bool guardSkips(const UpgradeCommand &c);
    QStringList columnsOf(const QString &table);
    QString fieldType(const QString &table, const QString &field);
    void sqlExe(const UpgradeCommand &c);
    void replaceInDefinitions(const UpgradeCommand &c, bool stat);
    void convertDefinitions(const UpgradeCommand &c, bool stat);
    void pictureCommand(const UpgradeCommand &c);
    QList<qint64> pictureRows(const UpgradeCommand &c, qint64 &rowCount);
    QByteArray blobOf(const UpgradeCommand &c, qint64 id);
    void storeBlob(const UpgradeCommand &c, qint64 id, const QVariant &value);
    void writeFileLater(const QString &target, const QByteArray &bytes);
    void writeJpegLater(const QString &target, const QImage &picture);

    // A file written under a temporary name; commit moves it onto target and rollback deletes it.
    struct PendingFile
    {
        QString temp;
        QString target;
    };

    const UpgradeTarget &m_target;
    Database &m_db;
    Feedback &m_feedback;
    const UpgradeOptions &m_options;
    QList<PendingFile> m_files;
    // File names from CompactDataBase lines, relative to the database folder's Access subfolder,
    // compacted in script order after the commit.
    QStringList m_compactions;
};

// `current` is the caller's own index, so after an exception the caller still knows which line was
// running. Each handled kind advances the wait by one step per line, and events are processed
// after every line to keep the interface responsive.
void ScriptRun::runLines(const QStringList &lines, int &current)
{
    for (current = 0; current < lines.size(); ++current) {
        const QString &line = lines.at(current);
        const UpgradeCommand c = ParseUpgradeLine(line);
        switch (c.kind) {
        case UpgradeLineKind::Ignored:
            m_feedback.waitStep(QString());
            break;
        case UpgradeLineKind::Comment:
            m_feedback.waitStep(QString());
            log(c.text);
            break;
        case UpgradeLineKind::NotFieldType:
        case UpgradeLineKind::NotFieldExists:
        case UpgradeLineKind::FieldExists:
        case UpgradeLineKind::NotTableExists:
        case UpgradeLineKind::TableExists:
        case UpgradeLineKind::TableEmpty:
        case UpgradeLineKind::EngineIs: {
            m_feedback.waitStep(QStringLiteral("Test de la mise à jour ..."));
            label(QStringLiteral("Test de la mise à jour ..."));
            // guardSkips returns true when the block's work is already done or does not apply to
            // this engine; false lets the lines after the guard run as usual.
            if (!guardSkips(c))
                break;
            log(c.kind == UpgradeLineKind::EngineIs
                    ? QStringLiteral("*** Sans objet pour ce moteur de base de données ***")
                    : QStringLiteral("*** Mise à jour déjà effectuée ***"));
            // Skipping leaves current on the END line, so the for loop's ++current resumes just
            // after it. With the guard at index 3 and END at 7, the next line run is 8, and each
            // skipped line still counts one wait step.
            const int guard = current;
            while (++current < lines.size() && !IsUpgradeBlockEnd(lines.at(current)))
                m_feedback.waitStep(QString());
            // With no END before the end of the script, current goes back to the guard, so the
            // failure names the guard line instead of an index past the last line.
            if (current >= lines.size()) {
                current = guard;
                throw LineError(QStringLiteral("Le bloc de cette condition n'a pas de ligne END."));
            }
            m_feedback.waitStep(QString());
            break;
        }
        case UpgradeLineKind::SqlExe:
            m_feedback.waitStep(QStringLiteral("Mise à jour de la base de données ..."));
            label(QStringLiteral("Mise à jour de la base de données ..."));
            sqlExe(c);
            break;
        case UpgradeLineKind::CompactDataBase:
            // Needs the connection closed: done once the changes are committed.
            m_feedback.waitStep(QStringLiteral("Mise à jour de la base de données ..."));
            // Only the name is checked and stored here; runCompactions compacts the file after the
            // commit.
            m_compactions << plainName(c.text, QStringLiteral("Le fichier"));
            break;
        case UpgradeLineKind::ReplaceStringInStatScript:
        case UpgradeLineKind::ReplaceStringInQueryScript:
            m_feedback.waitStep(QStringLiteral("Mise à jour de la base de données ..."));
            label(QStringLiteral("Mise à jour de la base de données ..."));
            // The flag picks the statistics tables instead of the query tables.
            replaceInDefinitions(c, c.kind == UpgradeLineKind::ReplaceStringInStatScript);
            break;
        case UpgradeLineKind::ConvertStatScript:
        case UpgradeLineKind::ConvertQueryScript:
            m_feedback.waitStep(QStringLiteral("Mise à jour de la base de données ..."));
            label(QStringLiteral("Mise à jour de la base de données ..."));
            convertDefinitions(c, c.kind == UpgradeLineKind::ConvertStatScript);
            break;
        case UpgradeLineKind::ExtractImageToJpeg:
        case UpgradeLineKind::ExtractJpegImage:
        case UpgradeLineKind::ResizeBitmapInDataBase:
        case UpgradeLineKind::ConvertBitmapToJpegInDataBase:
            m_feedback.waitStep(QStringLiteral("Mise à jour de la base de données ..."));
            label(QStringLiteral("Mise à jour de la base de données ..."));
            pictureCommand(c);
            break;
        }
        m_feedback.processEvents();
    }
}

// A missing table is an error of the line rather than an empty list, so a guard on a column of an
// absent table fails the run.
QStringList ScriptRun::columnsOf(const QString &table)
{
    if (!m_db.hasTable(table))
        throw LineError(QStringLiteral("La table %1 n'existe pas.").arg(table));
    return m_db.columns(table);
}

// Gives the column's type as one of the ft names, so a NotFieldType guard can compare it with
// KnownFieldTypeName of the script's type. The column must exist; names are matched without regard
// to case.
QString ScriptRun::fieldType(const QString &table, const QString &field)
{
    const QStringList columns = columnsOf(table);
    bool present = false;
    for (const QString &column : columns)
        present = present || column.compare(field, Qt::CaseInsensitive) == 0;
    if (!present)
        throw LineError(QStringLiteral("La colonne %1 de la table %2 n'existe pas.").arg(field, table));
    if (m_db.engine() == Database::Engine::SQLite || m_db.engine() == Database::Engine::OdbcSQLite) {
        QSqlQuery info = m_db.select(QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(table)));
        while (info.next())
            if (info.value(1).toString().compare(field, Qt::CaseInsensitive) == 0)
                return FieldTypeOfDeclaredType(info.value(2).toString(),
                                               info.value(5).toInt() > 0 &&
                                                   info.value(2).toString().trimmed().toUpper() ==
                                                       QLatin1String("INTEGER"));
        return QStringLiteral("ftUnknown");
    }
    // Another engine: the type the driver reports for the column.
    QSqlQuery query =
        m_db.select(QStringLiteral("SELECT %1 FROM %2 WHERE 1=0").arg(quotedName(field), quotedName(table)));
    const QSqlField f = query.record().field(0);
    switch (f.metaType().id()) {
    case QMetaType::QString:
        // A string with a known length from 1 to 255 is a short string: length 100 gives
        // ftWideString, while 0 or an unknown length gives ftWideMemo.
        return f.length() > 0 && f.length() <= 255 ? QStringLiteral("ftWideString")
                                                   : QStringLiteral("ftWideMemo");
    case QMetaType::Short:
        return QStringLiteral("ftSmallint");
    case QMetaType::Int:
    case QMetaType::UInt:
        // Plain and auto-increment integers differ only in the driver's auto-value flag.
        return f.isAutoValue() ? QStringLiteral("ftAutoInc") : QStringLiteral("ftInteger");
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("ftLargeInt");
    case QMetaType::Double:
        return QStringLiteral("ftFloat");
    case QMetaType::Bool:
        return QStringLiteral("ftBoolean");
    case QMetaType::QDate:
        return QStringLiteral("ftDate");
    case QMetaType::QTime:
        return QStringLiteral("ftTime");
    case QMetaType::QDateTime:
        return QStringLiteral("ftDateTime");
    case QMetaType::QByteArray:
        return QStringLiteral("ftBlob");
    case QMetaType::QUuid:
        return QStringLiteral("ftGuid");
    default:
        return QStringLiteral("ftUnknown");
    }
}

// Answers whether the block after a guard must be skipped, which happens when the guard's
// condition is false. NotFieldExists skips when the column is there, TableExists skips when the
// table is absent, and likewise for the others.
bool ScriptRun::guardSkips(const UpgradeCommand &c)
{
    // Matched without case, like the check in fieldType.
    auto hasColumn = [&](const QString &field) {
        const QStringList columns = columnsOf(c.table);
        for (const QString &column : columns)
            if (column.toUpper() == field.toUpper())
                return true;
        return false;
    };
    switch (c.kind) {
    case UpgradeLineKind::NotFieldType:
        // Skips when the column already has the wanted type.
        return fieldType(c.table, c.field) == KnownFieldTypeName(c.type);
    case UpgradeLineKind::NotFieldExists:
        return hasColumn(c.field);
    case UpgradeLineKind::FieldExists:
        return !hasColumn(c.field);
    case UpgradeLineKind::NotTableExists:
        return m_db.hasTable(c.table);
    case UpgradeLineKind::TableExists:
        return !m_db.hasTable(c.table);
    // The table field carries the engine name. SQLITE runs on both SQLite connections, EMBEDDED
    // only on the direct SQLite one, and any other name only on PostgreSQL.
    case UpgradeLineKind::EngineIs: {
        const Database::Engine engine = m_db.engine();
        if (c.table == QLatin1String("SQLITE"))
            return engine != Database::Engine::SQLite && engine != Database::Engine::OdbcSQLite;
        if (c.table == QLatin1String("EMBEDDED"))
            return engine != Database::Engine::SQLite;
        return engine != Database::Engine::PostgreSQL;
    }
    case UpgradeLineKind::TableEmpty: {
        if (!m_db.hasTable(c.table))
            throw LineError(QStringLiteral("La table %1 n'existe pas.").arg(c.table));
        // Any row at all, also in a table without an Id column.
        QSqlQuery rows = m_db.select(QStringLiteral("SELECT * FROM %1").arg(quotedName(c.table)));
        // Skips as soon as one row exists; only a table with no rows lets the block run.
        return rows.next();
    }
    default:
        return false;
    }
}

// Logs the statement with its outcome either way, and rethrows a DbError as a LineError so the run
// stops on this line.
void ScriptRun::sqlExe(const UpgradeCommand &c)
{
    // The script's own statement, as it is written: running it is the job.
    try {
        m_db.exec(c.text);
    } catch (const DbError &e) {
        log(QStringLiteral("SQL:") + c.text + errorSuffix(e.message()));
        throw LineError(e.message());
    }
    log(QStringLiteral("SQL:") + c.text + okSuffix());
}

// Rewrites text in every stored definition of one table (STAT_QUERY for statistics, SQL_QUERY
// otherwise) by plain, case-sensitive replacement of oldText with newText.
void ScriptRun::replaceInDefinitions(const UpgradeCommand &c, bool stat)
{
    const QString title =
        (stat ? QStringLiteral("MODIFICATION:Statistiques(") : QStringLiteral("MODIFICATION:Requêtes(")) +
        c.oldText + QLatin1Char(')');
    const QString table = stat ? QStringLiteral("STAT_QUERY") : QStringLiteral("SQL_QUERY");
    try {
        // Changes are collected first and written only after the reading query is finished, so no
        // update runs while that query is still active.
        QList<QPair<qint64, QString>> changed;
        QSqlQuery rows = m_db.select(QStringLiteral("SELECT Id, Id_Tree, [Query] FROM ") + table);
        while (rows.next()) {
            const QString before = rows.value(2).toString();
            QString after = before;
            // An empty pattern changes nothing (it would otherwise go between every character).
            if (!c.oldText.isEmpty())
                after.replace(c.oldText, c.newText);
            // Only rows whose text actually changed are written back.
            if (after != before)
                changed.append({rows.value(0).toLongLong(), after});
        }
        rows.finish();
        for (const auto &[id, text] : changed) {
            QSqlQuery update =
                m_db.exec(QStringLiteral("UPDATE %1 SET [Query]=? WHERE Id=?").arg(table), {text, id});
            // Each update must change exactly its one row; otherwise the line fails and the whole
            // transaction is rolled back.
            if (update.numRowsAffected() != 1)
                throw LineError(QStringLiteral("La ligne %1 de la table %2 n'a pas pu être modifiée.")
                                    .arg(id)
                                    .arg(table));
        }
    } catch (const std::exception &e) {
        // Any error, from the database or from the row check, is logged under the title and
        // rethrown as the line's error.
        log(title + errorSuffix(errorText(e)));
        throw LineError(errorText(e));
    }
    log(title + okSuffix());
}

// Imports definitions kept as files into the database. The tree file lists headings, and items on
// tab-indented lines; every line becomes a tree row, and an item whose definition file exists also
// gets a query row. A missing tree file means there is nothing to import, and the line still logs
// Ok.
void ScriptRun::convertDefinitions(const UpgradeCommand &c, bool stat)
{
    const QString title =
        stat ? QStringLiteral("CONVERSION:Statistiques") : QStringLiteral("CONVERSION:Requêtes");
    const QString folder = m_target.programDir + (stat ? QStringLiteral("Stat/") : QStringLiteral("Query/"));
    const QString treeFile =
        folder + (stat ? QStringLiteral("StatTree.def") : QStringLiteral("QueryTree.def"));
    const QString treeTable = stat ? QStringLiteral("STAT_TREE") : QStringLiteral("SQL_TREE");
    const QString queryTable = stat ? QStringLiteral("STAT_QUERY") : QStringLiteral("SQL_QUERY");
    const QString extension = stat ? QStringLiteral(".stq") : QStringLiteral(".req");
    try {
        if (QFileInfo::exists(treeFile)) {
            QFile file(treeFile);
            QString refusal;
            if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
                throw LineError(QStringLiteral("Impossible de lire le fichier %1 : %2")
                                    .arg(QDir::toNativeSeparators(treeFile), refusal));
            const QStringList lines = SplitLines(DecodeUtf8OrWindows1252(file.readAll()));
            // NodePos is the line's index and Id_File is always -1; headings go in at level 0 with
            // type 1, items at level 1 with type 2.
            for (int i = 0; i < lines.size(); ++i) {
                const QString &line = lines.at(i);
                const bool item = line.startsWith(QLatin1Char('\t'));
                // Each line ends with two characters that are not part of the name.
                QString name = (item ? line.mid(1) : line);
                // "\tClients12" gives "Clients12" after the tab and "Clients" after the last two
                // characters are dropped; a line shorter than two characters gives an empty name.
                name = TrimSpaces(name.left(qMax<qsizetype>(0, name.size() - 2)));
                QSqlQuery insert = m_db.exec(
                    QStringLiteral("INSERT INTO %1 (Id_File, NodeTitle, NodeLevel, NodePos, NodeType) VALUES "
                                   "(-1, ?, ?, ?, ?)")
                        .arg(treeTable),
                    {name, item ? 1 : 0, i, item ? 2 : 1});
                if (!item)
                    continue;
                // The new tree row's key is what links the definition row to it.
                const qint64 treeId = m_db.lastInsertId(insert, treeTable);
                // A name that is empty, is "..", or holds a separator is not used to build a file
                // name; that tree row then stays without a definition.
                const bool plain = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                                   name != QLatin1String("..") && !name.isEmpty();
                const QString definition = folder + name + extension;
                if (!plain || !QFileInfo::exists(definition))
                    continue;
                QFile def(definition);
                QString refusal;
                if (!OpenInputFile(def, InputLimits::DefinitionBytes, refusal))
                    throw LineError(QStringLiteral("Impossible de lire le fichier %1 : %2")
                                        .arg(QDir::toNativeSeparators(definition), refusal));
                QStringList text = SplitLines(DecodeUtf8OrWindows1252(def.readAll()));
                // For statistics, the line's text goes in braces at the end of the definition's
                // second line: text X turns a second line Y into Y{X}.
                if (stat && text.size() > 1)
                    text[1] += QLatin1Char('{') + c.text + QLatin1Char('}');
                // Lines are joined back with CRLF, whatever line endings the file had.
                m_db.exec(QStringLiteral("INSERT INTO %1 (Id_Tree, [Query]) VALUES (?, ?)").arg(queryTable),
                          {treeId, text.join(QStringLiteral("\r\n"))});
            }
        }
    } catch (const std::exception &e) {
        log(title + errorSuffix(errorText(e)));
        throw LineError(errorText(e));
    }
    log(title + okSuffix());
}

QList<qint64> ScriptRun::pictureRows(const UpgradeCommand &c, qint64 &rowCount)
{
    const QString table = quotedName(c.table);
    const QString field = quotedName(c.field);
    // rowCount counts every row, with or without a picture, while the ids are only the rows whose
    // picture column is not NULL, in ascending order.
    rowCount = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    // Keys first, each picture read on its own: memory stays flat on large tables.
    QList<qint64> ids;
    QSqlQuery rows =
        m_db.select(QStringLiteral("SELECT Id FROM %1 WHERE %2 IS NOT NULL ORDER BY Id").arg(table, field));
    while (rows.next())
        ids << rows.value(0).toLongLong();
    return ids;
}

QByteArray ScriptRun::blobOf(const UpgradeCommand &c, qint64 id)
{
    QSqlQuery row = m_db.exec(
        QStringLiteral("SELECT %1 FROM %2 WHERE Id=?").arg(quotedName(c.field), quotedName(c.table)), {id});
    // A row that no longer exists gives an empty array, which pictureCommand skips.
    return row.next() ? row.value(0).toByteArray() : QByteArray();
}

void ScriptRun::storeBlob(const UpgradeCommand &c, qint64 id, const QVariant &value)
{
    QSqlQuery update = m_db.exec(
        QStringLiteral("UPDATE %1 SET %2=? WHERE Id=?").arg(quotedName(c.table), quotedName(c.field)),
        {value, id});
    // Any affected-row count other than one fails the line, as in replaceInDefinitions.
    if (update.numRowsAffected() != 1)
        throw LineError(
            QStringLiteral("La ligne %1 de la table %2 n'a pas pu être modifiée.").arg(id).arg(c.table));
}

void ScriptRun::writeFileLater(const QString &target, const QByteArray &bytes)
{
    // The bytes go to the target name plus ".maj-part". A failed write removes the partial file,
    // and only a finished file is queued for commit.
    const QString temp = target + QStringLiteral(".maj-part");
    try {
        WriteGuardedFile(temp, bytes, WritePurpose::WorkFile);
    } catch (const std::exception &e) {
        QFile::remove(temp);
        throw LineError(QString::fromUtf8(e.what()));
    }
    m_files.append({temp, target});
}

void ScriptRun::writeJpegLater(const QString &target, const QImage &picture)
{
    const QString temp = target + QStringLiteral(".maj-part");
    // Queued before writing, so a temporary file left by a failed encode is still removed by
    // rollback.
    m_files.append({temp, target});
    WriteJpeg(picture, temp, 100, WritePurpose::WorkFile);
}

// Carries out one of four picture commands on every row that has a picture in the line's table and
// column. The two extractions write into the Images folder of the database folder through the
// queue of pending files; resizing and conversion rewrite the blob in the row. Logs a title, one
// line per picture and a closing line.
void ScriptRun::pictureCommand(const UpgradeCommand &c)
{
    const QString images = m_target.dbDir + QStringLiteral("Images/");
    QString title;
    // Extractions report an empty base and the in-place commands an empty table; this text is used
    // only when the table has no rows at all.
    QString emptySelection = QStringLiteral("Pas d'images dans la table");
    switch (c.kind) {
    case UpgradeLineKind::ExtractImageToJpeg:
        title = QStringLiteral("OPTIMISATION:Extraction des images au format jpeg de la table ") + c.table;
        emptySelection = QStringLiteral("Pas d'images dans la base");
        break;
    case UpgradeLineKind::ExtractJpegImage:
        title = QStringLiteral("OPTIMISATION:Extraction des images jpeg de la table ") + c.table;
        emptySelection = QStringLiteral("Pas d'images dans la base");
        break;
    case UpgradeLineKind::ResizeBitmapInDataBase:
        title = QStringLiteral("OPTIMISATION:Redimensionne les images Bitmap de la table ") + c.table;
        break;
    default:
        title = QStringLiteral("OPTIMISATION:Conversion des images Bitmap en Jpeg de la table ") + c.table;
        break;
    }
    log(title);
    // The closing line: empty, or why there was nothing to do.
    QString last;
    try {
        if (!QDir().mkpath(images))
            throw LineError(
                QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(images)));
        qint64 rowCount = 0;
        const QList<qint64> ids = pictureRows(c, rowCount);
        // A table with rows but no pictures keeps last empty: the loop does nothing and the
        // closing log line is blank.
        if (rowCount == 0)
            last = emptySelection;
        for (qint64 id : ids) {
            const QByteArray blob = blobOf(c, id);
            // An empty picture is no picture: never written over a file that has one.
            if (blob.isEmpty())
                continue;
            // The image is decoded only when a branch needs it, so a raw extraction or an
            // extraction to a file that already exists never decodes it. An unreadable picture
            // stops the whole line.
            auto picture = [&]() {
                const QImage image = PictureFromBlob(blob);
                if (image.isNull())
                    throw LineError(QStringLiteral("L'image de la ligne %1 de la table %2 est illisible.")
                                        .arg(id)
                                        .arg(c.table));
                return To24Bit(image);
            };
            switch (c.kind) {
            case UpgradeLineKind::ExtractImageToJpeg: {
                const QString target =
                    images + plainName(c.prefix + QString::number(id) + QStringLiteral(".jpg"),
                                       QStringLiteral("Le fichier"));
                log(QStringLiteral("Conversion de l'image : ") + target);
                // An existing file is kept as it is; the blob is still cleared unless the line
                // asks to keep it in the database.
                if (!QFileInfo::exists(target))
                    writeJpegLater(target, picture());
                if (!c.keepInDatabase)
                    storeBlob(c, id, QVariant(QMetaType(QMetaType::QByteArray)));
                break;
            }
            case UpgradeLineKind::ExtractJpegImage: {
                const QString target =
                    images + plainName(c.prefix + QString::number(id) + QStringLiteral(".jpg"),
                                       QStringLiteral("Le fichier"));
                log(QStringLiteral("Extraction de l'image : ") + target);
                // The stored bytes are written as they are, without decoding; an existing file of
                // the same name is replaced at commit.
                writeFileLater(target, blob);
                storeBlob(c, id, QVariant(QMetaType(QMetaType::QByteArray)));
                break;
            }
            case UpgradeLineKind::ResizeBitmapInDataBase: {
                log(QStringLiteral("Redimensionnement de l'image : ") + QString::number(id) +
                    QStringLiteral(".jpg"));
                QImage scaled = picture();
                // With whiteBox, the thumbnail is centred on a white canvas of exactly width by
                // height: on 200x150, a 200x100 thumbnail is drawn at (0, 25).
                ScaleToThumbnail(scaled, c.width, c.height);
                QImage bitmap = scaled;
                if (c.whiteBox) {
                    bitmap = QImage(c.width, c.height, QImage::Format_RGB888);
                    bitmap.fill(Qt::white);
                    QPainter painter(&bitmap);
                    painter.drawImage((c.width - scaled.width()) / 2, (c.height - scaled.height()) / 2,
                                      scaled);
                }
                storeBlob(c, id, PictureToBlob(bitmap));
                break;
            }
            default: {
                log(QStringLiteral("Conversion de l'image : ") + QString::number(id) +
                    QStringLiteral(".jpg"));
                // Encoded in memory: no file of the pictures' folder is touched.
                storeBlob(c, id, EncodeJpeg(picture(), 100));
                break;
            }
            }
            m_feedback.processEvents();
        }
    } catch (const std::exception &e) {
        // The closing text is logged with the error before the line fails.
        log(last + errorSuffix(errorText(e)));
        throw LineError(errorText(e));
    }
    log(last);
}

// Moves each pending temporary file onto its target, then commits the transaction; a commit the
// database refuses becomes a DbError.
void ScriptRun::commit()
{
    // The files go in place first: should one fail, the rows still hold their pictures.
    for (const PendingFile &f : std::as_const(m_files)) {
        std::error_code code;
        // An entry whose temporary file does not exist is passed over.
        if (QFileInfo::exists(f.temp) && !ReplaceFile(f.temp, f.target, code, WritePurpose::OwnFile))
            throw LineError(QStringLiteral("Impossible de remplacer le fichier %1 : %2.")
                                .arg(QDir::toNativeSeparators(f.target), SystemErrorText(code)));
    }
    m_files.clear();
    if (!m_db.handle().commit())
        throw DbError(m_db.errorText(m_db.handle().lastError()));
}

// Deletes every pending temporary file, then rolls the transaction back; the result of the
// rollback is not checked.
void ScriptRun::rollback()
{
    for (const PendingFile &f : std::as_const(m_files))
        QFile::remove(f.temp);
    m_files.clear();
    m_db.handle().rollback();
}

// Each named file in the database folder's Access subfolder is compacted into a ".compact" copy,
// which then replaces it. The connection is closed around this and reopened only if it was open
// before. A failure removes the copy, tries to reopen the connection and is kept as a warning.
void ScriptRun::runCompactions(UpgradeResult &result)
{
    for (const QString &name : std::as_const(m_compactions)) {
        const QString title = QStringLiteral("Compactage de la base de données");
        const QString file = m_target.dbDir + QStringLiteral("Access/") + name;
        const QString copy = file + QStringLiteral(".compact");
        const bool wasOpen = m_db.isOpen();
        try {
            m_db.close();
            Database::CompactFile(file, copy);
            std::error_code code;
            if (!ReplaceFile(copy, file, code, WritePurpose::OwnFile))
                throw DbError(QStringLiteral("Impossible de remplacer le fichier %1 : %2.")
                                  .arg(QDir::toNativeSeparators(file), SystemErrorText(code)));
            if (wasOpen)
                m_db.reopen();
            log(title + okSuffix());
        } catch (const std::exception &e) {
            QFile::remove(copy);
            // Reopen errors here are dropped, so the compaction error is the one reported.
            if (wasOpen && !m_db.isOpen()) {
                try {
                    m_db.reopen();
                } catch (const DbError &) {
                }
            }
            log(title + errorSuffix(errorText(e)));
            result.warnings << QStringLiteral("Le compactage de la base de données %1 a échoué : %2")
                                   .arg(QDir::toNativeSeparators(file), errorText(e));
        }
    }
}

// The data-folder copy before a run, when the user wants one.
QString makeBackup(const UpgradeTarget &target, Feedback &feedback, const UpgradeOptions &options)
{
    // Returns the backup's path, or an empty string when there is no database file or the user
    // declines.
    Database &db = *target.db;
    QString databaseFile = db.filePath();
    if (databaseFile.isEmpty())
        databaseFile = db.openDatabaseFile();
    // A server's database has no file to copy.
    if (databaseFile.isEmpty())
        return {};
    if (!feedback.confirm(QStringLiteral(
            "Souhaitez-vous effectuer une sauvegarde de la base de données avant la mise à jour ?")))
        return {};
    const QString folder = target.dataDir + QStringLiteral("Backup/Maj/");
    if (!QDir().mkpath(folder))
        throw LineError(
            QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(folder)));
    feedback.setWaitTask(QStringLiteral("MISE A JOUR (Sauvegarde)"));
    if (options.progressLabel)
        options.progressLabel(QDir::toNativeSeparators(databaseFile));
    const QString backup = UpgradeBackupPath(target.dataDir, databaseFile, QDateTime::currentDateTime());
    // The database is closed so its file can be compacted into the backup, and it is reopened
    // whether or not the copy succeeds.
    db.close();
    try {
        Database::CompactFile(databaseFile, backup);
    } catch (...) {
        db.reopen();
        throw;
    }
    db.reopen();
    return backup;
}

} // namespace

// The reason also serves as what(), so code that only sees std::exception still gets the message.
UpgradeFailure::UpgradeFailure(const QString &script_, int lineNumber_, const QString &line_,
                               const QString &reason_, const QString &logPath_)
    : std::runtime_error(reason_.toStdString())
    , script(script_)
    , lineNumber(lineNumber_)
    , line(line_)
    , reason(reason_)
    , logPath(logPath_)
{}

// Builds the text shown to the user. With a line number above 0 it quotes the script's line;
// otherwise it names only the script. It then adds the reason, the note that the changes were
// undone and, when there is one, the log path, with parts separated by carriage returns.
QString UpgradeFailure::message() const
{
    QString where = lineNumber > 0
                        ? QStringLiteral("La mise à jour de la base de données a échoué à la ligne %1 "
                                         "du script %2 :\r%3\r\r")
                              .arg(lineNumber)
                              .arg(QDir::toNativeSeparators(script), line)
                        : QStringLiteral("La mise à jour de la base de données par le script %1 a "
                                         "échoué.\r\r")
                              .arg(QDir::toNativeSeparators(script));
    return where + reason +
           QStringLiteral("\r\rLes modifications de ce script ont été annulées et la version de la base de "
                          "données n'a pas changé.") +
           (logPath.isEmpty() ? QString()
                              : QStringLiteral(" Le détail se trouve dans le journal ") +
                                    QDir::toNativeSeparators(logPath) + QLatin1Char('.'));
}

QString UpgradeLogPath(const QString &dataDir)
{
    return dataDir + QStringLiteral("Maj.Log");
}

// Appends one line, "dd/MM/yyyy-hh:mm:ss : message". An empty message writes a blank line, which
// RunUpgradeScript uses to space runs apart; open and write failures are swallowed.
void WriteUpgradeLog(const QString &dataDir, const QString &message)
{
    GuardedFile file(UpgradeLogPath(dataDir), WritePurpose::OwnFile, GuardedFile::Mode::Append);
    try {
        file.open();
    } catch (const std::exception &) {
        return; // the log is a help, never a reason to stop
    }
    QString line;
    if (!message.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        line = now.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('-') +
               now.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" : ") + message;
    }
    try {
        file.write((line + QLatin1Char('\n')).toUtf8());
        file.commit();
    } catch (const std::exception &) {
    }
}

QString UpgradeBackupPath(const QString &dataDir, const QString &databaseFile, const QDateTime &when)
{
    const QString name = QFileInfo(databaseFile).fileName();
    // The last four characters are taken as the extension: "base.mdb" gives the prefix "BASE" and
    // the name BASE_ACCESS_BACKUP_MAJ_ followed by the time stamp and ".bkp". A name of four
    // characters or fewer is kept whole.
    const QString base = (name.size() > 4 ? name.left(name.size() - 4) : name).toUpper();
    return dataDir + QStringLiteral("Backup/Maj/") + base + QStringLiteral("_ACCESS_BACKUP_MAJ_") +
           when.toString(QStringLiteral("ddMMyyyyhhmmss")) + QStringLiteral(".bkp");
}

// The order matters. It reads and checks the script, starts the wait, offers the backup while
// nothing has changed, opens the transaction, runs the lines, stores the new version and commits;
// only then does it compact and delete the script. Failures up to the commit roll back and throw
// UpgradeFailure, and later problems only add warnings to the result.
UpgradeResult RunUpgradeScript(const UpgradeTarget &target, Feedback &feedback, const QString &folder,
                               const QString &scriptName, const UpgradeOptions &options)
{
    const QString path = WithTrailingBackslash(folder) + scriptName;
    const QString log = UpgradeLogPath(target.dataDir);
    UpgradeResult result;
    QStringList lines;
    try {
        lines = readScriptLines(path);
    } catch (const LineError &e) {
        throw UpgradeFailure(path, 0, QString(), e.text, log);
    }
    if (lines.isEmpty())
        throw UpgradeFailure(path, 0, QString(), QStringLiteral("Le script ne contient aucune ligne."), log);

    Database &db = *target.db;
    ScriptRun run(target, feedback, options);
    // The number of lines is the total of wait steps; each handled line advances the wait by one.
    feedback.beginWait(QStringLiteral("MISE A JOUR"), QStringLiteral("Quelques instants, SVP ..."),
                       int(lines.size()), true);
    // Ends the wait on every way out of the function, thrown or returned.
    struct WaitCloser
    {
        Feedback &f;
        ~WaitCloser() { f.endWait(); }
    } closer{feedback};

    if (options.offerBackup) {
        try {
            result.backupFile = makeBackup(target, feedback, options);
        } catch (const std::exception &e) {
            run.log(QStringLiteral("Sauvegarde") + errorSuffix(errorText(e)));
            throw UpgradeFailure(
                path, 0, QString(),
                QStringLiteral("La sauvegarde demandée avant la mise à jour n'a pas pu être faite : ") +
                    errorText(e),
                log);
        }
    }
    feedback.setWaitTask(QStringLiteral("MISE A JOUR (Base de données)"));
    run.label(QStringLiteral("Mise à jour (préparation) ..."));

    // Every change, including the version stored below, happens inside this one transaction, so it
    // commits or rolls back as a whole.
    if (!db.handle().transaction())
        throw UpgradeFailure(path, 0, QString(), db.handle().lastError().text(), log);
    int current = -1;
    try {
        run.runLines(lines, current);
        // Reset after the lines, so an error while storing the version or committing is reported
        // without a line.
        current = -1;
        if (!options.storeVersion.isEmpty())
            SetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), SchemaVersionColumn(db),
                             options.storeVersion);
        run.commit();
    } catch (const std::exception &e) {
        run.rollback();
        const QString reason = errorText(e);
        const bool onLine = current >= 0 && current < lines.size();
        run.log(onLine ? QStringLiteral("Mise à jour interrompue à la ligne %1 : %2 ; modifications annulées")
                             .arg(current + 1)
                             .arg(reason)
                       : QStringLiteral("Mise à jour interrompue : %1 ; modifications annulées").arg(reason));
        throw UpgradeFailure(path, onLine ? current + 1 : 0, onLine ? lines.at(current) : QString(), reason,
                             log);
    }
    run.runCompactions(result);
    run.log(QStringLiteral("********************* MISE A JOUR TERMINE *********************"));
    run.log(QString());
    // A script that cannot be deleted only gives a warning; the upgrade itself has already
    // succeeded.
    if (options.deleteScript && !QFile::remove(path))
        result.warnings << QStringLiteral("Le script %1 n'a pas pu être supprimé après son exécution.")
                               .arg(QDir::toNativeSeparators(path));
    return result;
}

// Runs the standard script from the program's Maj folder only when the stored version is classed
// Older and the script exists; the result says whether a run took place. Warnings are shown to the
// user, and an UpgradeFailure passes on to the caller.
bool RunVersionUpgrade(AppContext &context, Feedback &feedback,
                       const std::function<void(const QString &text)> &progressLabel)
{
    Database &db = *context.database;
    const QString version = GetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), SchemaVersionColumn(db));
    const QString folder = context.paths.programDir + QStringLiteral("Maj/");
    if (ClassifySchemaVersion(version) != SchemaVersionKind::Older ||
        !QFileInfo::exists(folder + AppConstants::UpgradeScriptName()))
        return false;
    UpgradeOptions options;
    options.progressLabel = progressLabel;
    options.storeVersion = AppConstants::Version;
    const UpgradeTarget target{&db, context.paths.dbDir, context.paths.dataDir, context.paths.programDir};
    const UpgradeResult result =
        RunUpgradeScript(target, feedback, folder, AppConstants::UpgradeScriptName(), options);
    for (const QString &warning : result.warnings)
        feedback.message(Feedback::Kind::Warning, warning);
    return true;
}

// Same check and run for a target given directly, without a progress callback.
bool RunVersionUpgrade(const UpgradeTarget &target, Feedback &feedback)
{
    Database &db = *target.db;
    const QString version = GetSchemaVersion(db, QStringLiteral("OBJECT_VAL_STR"), SchemaVersionColumn(db));
    const QString folder = target.programDir + QStringLiteral("Maj/");
    if (ClassifySchemaVersion(version) != SchemaVersionKind::Older ||
        !QFileInfo::exists(folder + AppConstants::UpgradeScriptName()))
        return false;
    UpgradeOptions options;
    options.storeVersion = AppConstants::Version;
    const UpgradeResult result =
        RunUpgradeScript(target, feedback, folder, AppConstants::UpgradeScriptName(), options);
    for (const QString &warning : result.warnings)
        feedback.message(Feedback::Kind::Warning, warning);
    return true;
}

// Brings a database file kept in the program folder's Data subfolder up to the current version,
// using its own connection. It returns quietly when no file name is set, the file or the script is
// missing, or the version is not Older. Pictures and compactions of this run use that Data folder,
// while the log stays in the user's data folder.
void UpgradeProgramFolderCopy(AppContext &context, Feedback &feedback)
{
    const QString dbDir = context.paths.programDir + QStringLiteral("Data/");
    const QString file = dbDir + context.dbConfig.OledbFileName;
    if (context.dbConfig.OledbFileName.isEmpty() || !QFileInfo(file).isFile())
        return;
    const QString folder = context.paths.programDir + QStringLiteral("Maj/");
    if (!QFileInfo::exists(folder + AppConstants::UpgradeScriptName()))
        return;
    Database copy;
    copy.openFile(file);
    const QString version =
        GetSchemaVersion(copy, QStringLiteral("OBJECT_VAL_STR"), SchemaVersionColumn(copy));
    if (ClassifySchemaVersion(version) != SchemaVersionKind::Older)
        return;
    UpgradeOptions options;
    options.storeVersion = AppConstants::Version;
    const UpgradeTarget target{&copy, dbDir, context.paths.dataDir, context.paths.programDir};
    const UpgradeResult result =
        RunUpgradeScript(target, feedback, folder, AppConstants::UpgradeScriptName(), options);
    for (const QString &warning : result.warnings)
        feedback.message(Feedback::Kind::Warning, warning);
}
