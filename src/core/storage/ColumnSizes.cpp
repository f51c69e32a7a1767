#include "storage/ColumnSizes.h"

#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

#include <QMetaType>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A size that no edit needs to enforce: memo columns reported with their
// engine's maximum.
constexpr int kUnlimited = 32767;

// "VARCHAR(128)", "char (10)", "TEXT(255)" -> the size; 0 otherwise.
int declaredSize(const QString &type)
{
    static const QRegularExpression sized(
        QStringLiteral(R"(^\s*(?:N?VAR)?(?:CHAR|TEXT)[A-Z ]*\(\s*(\d+)\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = sized.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QHash<QString, int> TextColumnSizes(Database &db, const QString &table)
{
    QHash<QString, int> sizes;
    const Database::Engine engine = db.engine();
    if (engine == Database::Engine::SQLite || engine == Database::Engine::OdbcSQLite) {
        // The embedded engine keeps the declared type as written in the schema.
        QSqlQuery q = db.select(QStringLiteral("PRAGMA table_info([%1])").arg(table));
        while (q.next()) {
            const int size = declaredSize(q.value(2).toString());
            if (size > 0 && size < kUnlimited)
                sizes.insert(q.value(1).toString().toLower(), size);
        }
        return sizes;
    }
    if (engine == Database::Engine::PostgreSQL) {
        // Its catalogue, not the driver, which reports unlimited texts with a size of its own.
        QSqlQuery q =
            db.exec(QStringLiteral("SELECT column_name, character_maximum_length FROM "
                                   "information_schema.columns WHERE table_schema = current_schema() "
                                   "AND table_name = ? AND character_maximum_length IS NOT NULL"),
                    {table.toLower()});
        while (q.next()) {
            const int size = q.value(1).toInt();
            if (size > 0 && size < kUnlimited)
                sizes.insert(q.value(0).toString().toLower(), size);
        }
        return sizes;
    }
    // Other server engines report the size of their character columns.
    const QSqlRecord record = db.handle().record(table);
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        if (field.metaType().id() == QMetaType::QString && field.length() > 0 && field.length() < kUnlimited)
            sizes.insert(field.name().toLower(), field.length());
    }
    return sizes;
}

int ColumnSize(const QHash<QString, int> &sizes, const QString &column)
{
    return sizes.value(column.toLower(), 0);
}

QString FitColumnText(const QString &text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    // Never half a character: a cut between the two halves of a surrogate
    // pair (an emoji, a rare ideogram) would store a replacement mark.
    qsizetype end = size;
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString StoredTextProblem(const QString &field, const QString &text, int size, StoredTextUse use)
{
    const bool lineBreaks = size <= 0 || use == StoredTextUse::ExistingRow;
    qsizetype at = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.category() != QChar::Other_Control || c == u'\t' || (lineBreaks && (c == u'\r' || c == u'\n')))
            continue;
        at = i;
        break;
    }
    if (at < 0)
        return QString();
    const char16_t code = text.at(at).unicode();
    const QString which = code == 0       ? QStringLiteral("un caractère nul")
                          : code == u'\t' ? QStringLiteral("une tabulation")
                          : code == u'\r' || code == u'\n'
                              ? QStringLiteral("un saut de ligne")
                              : QStringLiteral("un caractère de contrôle (code %1)").arg(int(code));
    return QStringLiteral("le champ « %1 » contient %2, que ce champ n'accepte pas").arg(field, which);
}

QString StoredColumnText(const QString &table, const QString &column, const QString &text, int size)
{
    const QString problem = StoredTextProblem(table + QLatin1Char('.') + column, text, size);
    if (!problem.isEmpty())
        throw DbError(QStringLiteral("Enregistrement impossible : ") + problem + QLatin1Char('.'));
    return FitColumnText(text, size);
}
