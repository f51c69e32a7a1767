#include "exchange/Duplication.h"

#include "app/AppContext.h"
#include "main/Documents.h"
#include "search/FullTextIndex.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

#include <stdexcept>
#include <utility>

QString DuplicateCode(const DuplicateOptions &options, int index)
{
    const qint64 first = options.counterText.trimmed().toLongLong();
    return options.prefix + ZeroPad(first + index, int(options.counterText.size())) + options.suffix;
}

int DuplicateCountFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('-')))
        return 1;
    bool ok = false;
    const int count = trimmed.toInt(&ok);
    if (!ok)
        return 0;
    return std::min(count, kMaxDuplicateCount);
}

namespace {

const QString kPartSuffix = QStringLiteral(".part");

// The rows of one table that a copy repeats: every column but the key.
struct SourceRows
{
    QStringList columns;
    int refColumn = -1; // Id_Ref among `columns`
    QList<qint64> keys; // the key of each source row (-1 for a table without one)
    QList<QVariantList> values;
};

SourceRows readRows(Database &db, const QString &table, const QString &condition)
{
    SourceRows rows;
    QSqlQuery query = db.select(QStringLiteral("SELECT * FROM ") + table + QLatin1Char(' ') + condition);
    const QSqlRecord record = query.record();
    int keyColumn = -1;
    QList<int> kept;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        if (name.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0) {
            keyColumn = i;
            continue;
        }
        if (name.compare(QLatin1String("Id_Ref"), Qt::CaseInsensitive) == 0)
            rows.refColumn = int(rows.columns.size());
        rows.columns << name;
        kept << i;
    }
    while (query.next()) {
        QVariantList values;
        values.reserve(kept.size());
        for (int i : std::as_const(kept))
            values << query.value(i);
        rows.values << values;
        rows.keys << (keyColumn >= 0 ? query.value(keyColumn).toLongLong() : -1);
    }
    return rows;
}

QString insertStatement(const QString &table, const QStringList &columns)
{
    QStringList names;
    QStringList marks;
    for (const QString &column : columns) {
        names << QLatin1Char('[') + column + QLatin1Char(']');
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Inserts one row and checks that exactly one was written; its key, or -1
// when the table has none.
qint64 insertRow(Database &db, const QString &table, const QString &statement, const QVariantList &values,
                 bool keyed)
{
    QSqlQuery query = db.exec(statement, values);
    if (query.numRowsAffected() != 1)
        throw DbError(
            QStringLiteral("La copie d'une ligne de la table %1 n'a pas été enregistrée.").arg(table));
    return keyed ? db.lastInsertId(query, table) : -1;
}

// The transaction of a duplication and the stored files copied for it: the
// files wait under "<stored>.part" (the name the start-up recovery gives to
// its committed row if the program stops before they are named) and take
// their stored names after the commit. Without commit() the changes are
// rolled back and the copied files removed.
class DuplicationChange
{
public:
    explicit DuplicationChange(Database &db)
        : m_db(db)
    {
        m_db.exec(QStringLiteral("BEGIN"));
    }
    ~DuplicationChange()
    {
        if (m_done)
            return;
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // The engine already ended the transaction.
        }
        for (const auto &file : std::as_const(m_files))
            QFile::remove(file.first);
    }
    DuplicationChange(const DuplicationChange &) = delete;
    DuplicationChange &operator=(const DuplicationChange &) = delete;

    // Copies the stored file of a source row for its new row; a source row
    // without its file is copied without it.
    void copyStoredFile(const QString &source, const QString &stored)
    {
        if (!QFileInfo(source).isFile())
            return;
        const QString part = stored + kPartSuffix;
        QFile::remove(part);
        m_files.append({part, stored});
        try {
            CopyGuardedFile(source, part, WritePurpose::OwnFile);
        } catch (const std::exception &) {
            throw std::runtime_error(
                QStringLiteral("Impossible de copier le fichier \"%1\" vers \"%2\".")
                    .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(part))
                    .toStdString());
        }
    }

    void commit()
    {
        m_db.exec(QStringLiteral("COMMIT"));
        m_done = true;
        // The rows are committed: each file now takes its stored name. One
        // that cannot is named by the next start-up's recovery.
        QStringList failed;
        for (const auto &[part, stored] : std::as_const(m_files)) {
            std::error_code error;
            bool renamed = false;
            try {
                renamed = ReplaceFile(part, stored, error, WritePurpose::OwnFile);
            } catch (const std::exception &) {
            }
            if (!renamed)
                failed << QDir::toNativeSeparators(stored);
        }
        if (!failed.isEmpty())
            throw std::runtime_error(
                QStringLiteral("Les copies sont enregistrées, mais ces fichiers n'ont pas pu "
                               "prendre leur nom (ce sera fait au prochain démarrage) :\r%1")
                    .arg(failed.join(QLatin1Char('\r')))
                    .toStdString());
    }

private:
    Database &m_db;
    bool m_done = false;
    QList<std::pair<QString, QString>> m_files; // (part, stored)
};

// Copies the satellite rows for the new article; `stored` gives the stored
// file of a row by its key (empty: the table has no stored files).
// Returns the new rows' keys by the source rows' keys (for tables with stored files).
QHash<qint64, qint64> copySatellites(Database &db, DuplicationChange &change, const QString &table,
                                     const SourceRows &rows, qint64 newArticle,
                                     const std::function<QString(qint64)> &stored)
{
    QHash<qint64, qint64> copies;
    if (rows.values.isEmpty())
        return copies;
    const QString statement = insertStatement(table, rows.columns);
    for (int i = 0; i < rows.values.size(); ++i) {
        QVariantList values = rows.values.at(i);
        if (rows.refColumn >= 0)
            values[rows.refColumn] = newArticle;
        const qint64 key = insertRow(db, table, statement, values, bool(stored));
        if (stored) {
            change.copyStoredFile(stored(rows.keys.at(i)), stored(key));
            copies.insert(rows.keys.at(i), key);
        }
    }
    return copies;
}

// The text read from the source article's pictures (kind 0) and files (1).
struct SourceText
{
    int kind = 0;
    qint64 document = -1;
    QVariantList values; // Id_File, State, Content, Reason, Pages, Stamp
};

QList<SourceText> readDocumentTexts(Database &db, const QString &article)
{
    QList<SourceText> texts;
    if (!DocumentTextAvailable(db))
        return texts;
    QSqlQuery q =
        db.select(QStringLiteral("SELECT Kind, Id_Doc, Id_File, State, Content, Reason, Pages, Stamp "
                                 "FROM DOCUMENTTEXT WHERE Id_Ref=") +
                  article);
    while (q.next()) {
        SourceText t;
        t.kind = q.value(0).toInt();
        t.document = q.value(1).toLongLong();
        for (int i = 2; i < 8; ++i)
            t.values << q.value(i);
        texts << t;
    }
    return texts;
}

// The copies of the documents get the text read from their originals: read
// once, not again.
void copyDocumentTexts(Database &db, const QList<SourceText> &texts, qint64 newArticle,
                       const QHash<qint64, qint64> &images, const QHash<qint64, qint64> &files)
{
    for (const SourceText &t : texts) {
        const QHash<qint64, qint64> &copies = t.kind == 0 ? images : files;
        const auto copy = copies.constFind(t.document);
        if (copy == copies.constEnd())
            continue;
        QVariantList values{t.kind, *copy, newArticle};
        values << t.values;
        db.exec(
            QStringLiteral("INSERT INTO DOCUMENTTEXT (Kind, Id_Doc, Id_Ref, Id_File, State, Content, Reason, "
                           "Pages, Stamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
    }
}

} // namespace

QList<qint64> DuplicateArticle(AppContext &context, qint64 articleId, const DuplicateOptions &options,
                               const std::function<void(int done)> &progress)
{
    Database &db = *context.database;
    const QString source = QString::number(articleId);
    SourceRows article = readRows(db, QStringLiteral("ARTICLE"), QStringLiteral("WHERE ID=") + source);
    if (article.values.isEmpty())
        throw std::runtime_error(QStringLiteral("L'article %1 n'existe pas.").arg(articleId).toStdString());
    int codeColumn = -1;
    for (int i = 0; i < article.columns.size(); ++i)
        if (article.columns.at(i).compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0)
            codeColumn = i;

    // Only the article's own documents: pictures and files of a magazine,
    // publisher or author with the same key belong to that record.
    const QString owned =
        QStringLiteral("WHERE DoType=0 AND Id_Ref=") + source + QStringLiteral(" ORDER BY Id");
    const SourceRows authors =
        options.authors ? readRows(db, QStringLiteral("L_AUTHOR"),
                                   QStringLiteral("WHERE Id_Ref=") + source + QStringLiteral(" ORDER BY Id"))
                        : SourceRows();
    const SourceRows images =
        options.documents ? readRows(db, QStringLiteral("DOCUMENTIMG"), owned) : SourceRows();
    const SourceRows files =
        options.documents ? readRows(db, QStringLiteral("DOCUMENTFILE"), owned) : SourceRows();
    const SourceRows events =
        options.events ? readRows(db, QStringLiteral("EVENT"), QStringLiteral("WHERE Id_Ref=") + source)
                       : SourceRows();
    const QList<SourceText> texts = options.documents ? readDocumentTexts(db, source) : QList<SourceText>();
    const auto imagePath = [&context](qint64 key) { return DocumentImagePath(context, key); };
    const auto filePath = [&context](qint64 key) { return DocumentFilePath(context, key); };

    QList<qint64> created;
    DuplicationChange change(db);
    const QString statement = insertStatement(QStringLiteral("ARTICLE"), article.columns);
    for (int k = 0; k < options.count; ++k) {
        QVariantList values = article.values.first();
        if (options.newCodes && codeColumn >= 0)
            values[codeColumn] = DuplicateCode(options, k);
        const qint64 copy = insertRow(db, QStringLiteral("ARTICLE"), statement, values, true);
        copySatellites(db, change, QStringLiteral("L_AUTHOR"), authors, copy, {});
        const QHash<qint64, qint64> imageCopies =
            copySatellites(db, change, QStringLiteral("DOCUMENTIMG"), images, copy, imagePath);
        const QHash<qint64, qint64> fileCopies =
            copySatellites(db, change, QStringLiteral("DOCUMENTFILE"), files, copy, filePath);
        copySatellites(db, change, QStringLiteral("EVENT"), events, copy, {});
        copyDocumentTexts(db, texts, copy, imageCopies, fileCopies);
        created << copy;
        if (progress)
            progress(k + 1);
    }
    IndexArticles(db, created);
    change.commit();
    return created;
}
