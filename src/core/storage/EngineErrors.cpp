/*
 * Turns engine failures into French messages for the user, each made of a cause followed by the
 * engine's own words in parentheses. The SQLite path picks the cause from the result code. The
 * ODBC path picks it from the semicolon-separated SQLSTATE list and the driver text. The helpers
 * in the anonymous namespace do the shared work of formatting, case-insensitive phrase matching
 * and splitting the state list.
 */
#include "storage/EngineErrors.h"

#include <QStringList>

#include <sqlite3.h>

namespace {

// The cause first, the engine's words after it; the engine's text alone
// when it is already one of ours (a refusal raised in French by a trigger).
QString withCause(const QString &cause, const QString &engineText)
{
    // The engine text is trimmed first, so text of blanks alone counts as empty: cause "X" with "
    // " gives "X.", and with " busy " gives "X (busy)".
    const QString text = engineText.trimmed();
    if (text.isEmpty())
        return cause + QLatin1Char('.');
    return cause + QStringLiteral(" (") + text + QLatin1Char(')');
}

// Matches plain substrings regardless of case; the first sign found ends the search, and an empty
// sign list gives false.
bool mentions(const QString &text, std::initializer_list<const char *> signs)
{
    for (const char *sign : signs)
        if (text.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

// Both the SQLite and the ODBC paths use these phrases, so a full disk is recognised even when the
// code or state does not say so.
bool saysDiskFull(const QString &text)
{
    return mentions(text, {"No space left on device", "disk is full", "disk full"});
}

// Empty parts are dropped before trimming, so "08006; 57P01" gives ["08006", "57P01"], but "a; ;b"
// keeps an empty string between them.
QStringList states(const QString &sqlStates)
{
    QStringList list;
    for (const QString &state : sqlStates.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        list << state.trimmed();
    return list;
}

} // namespace

QString SqliteErrorText(int resultCode, const QString &engineText)
{
    // Extended result codes keep the primary code in their low byte, so an extended I/O error code
    // still reaches the SQLITE_IOERR case.
    switch (resultCode & 0xff) {
    case SQLITE_FULL:
        return withCause(QStringLiteral("Disque plein : la base de données ne peut plus rien enregistrer, "
                                        "libérez de la place sur le disque"),
                         engineText);
    case SQLITE_IOERR:
        // An I/O error whose text speaks of a full disk is reported through the SQLITE_FULL case,
        // giving the same message as a real SQLITE_FULL.
        if (saysDiskFull(engineText))
            return SqliteErrorText(SQLITE_FULL, engineText);
        return withCause(QStringLiteral("Erreur d'entrée-sortie du disque de la base de données"),
                         engineText);
    case SQLITE_READONLY:
        return withCause(QStringLiteral("La base de données est en lecture seule"), engineText);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return withCause(QStringLiteral("Accès refusé à la base de données"), engineText);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return withCause(QStringLiteral("La base de données est occupée par un autre programme"), engineText);
    case SQLITE_CORRUPT:
        return withCause(QStringLiteral("Le fichier de la base de données est endommagé"), engineText);
    case SQLITE_NOTADB:
        return withCause(QStringLiteral("Le fichier n'est pas une base de données"), engineText);
    case SQLITE_CANTOPEN:
        return withCause(QStringLiteral("Le fichier de la base de données ne peut pas être ouvert"),
                         engineText);
    case SQLITE_TOOBIG:
        return withCause(QStringLiteral("Valeur trop grande pour la base de données"), engineText);
    case SQLITE_CONSTRAINT:
        return withCause(QStringLiteral("La base de données a refusé la modification"), engineText);
    default:
        break;
    }
    // Codes without a case of their own still get the disk-full message when their text mentions
    // it.
    if (saysDiskFull(engineText))
        return SqliteErrorText(SQLITE_FULL, engineText);
    return withCause(QStringLiteral("Erreur de la base de données"), engineText);
}

bool IsConnectionLost(const QString &sqlStates, const QString &engineText)
{
    // A single state in the list is enough: "08001;42000" counts as a lost connection.
    for (const QString &state : states(sqlStates)) {
        // Class 08: connection exception; 57P01-57P03: the server is shutting down or went away.
        if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
            state == QLatin1String("57P02") || state == QLatin1String("57P03"))
            return true;
    }
    // psqlODBC wraps each statement of a transaction in a savepoint of its
    // own: with the server gone, that savepoint is what fails first, and its
    // text is all the driver says (a statement refused in a live transaction
    // is reported, and ends the work, before any further savepoint).
    return mentions(engineText,
                    {"internal SAVEPOINT failed", "server closed the connection", "connection dead",
                     "could not send data to server", "could not receive data from server",
                     "no connection to the server", "terminating connection", "connection to server",
                     "communication link failure", "the connection was lost", "connection is closed"});
}

QString ConnectionLostText(const QString &detail)
{
    return withCause(kConnectionLostText +
                         QStringLiteral(" : l'opération n'a pas été faite.\rLe programme se reconnectera à "
                                        "votre prochaine action ; ce que vous avez saisi reste à l'écran, "
                                        "enregistrez-le de nouveau quand le serveur répondra"),
                     detail);
}

bool IsDataSourceMissing(const QString &sqlStates, const QString &engineText)
{
    // IM002 is the driver manager's state for an unknown data source name; the text check covers
    // drivers that report no such state.
    return states(sqlStates).contains(QStringLiteral("IM002")) ||
           mentions(engineText, {"Data source name not found"});
}

QString DataSourceMissingText(const QString &name)
{
    // %1 takes the data source name, and the \r breaks the message into two lines, as in the
    // connection-lost text.
    return QStringLiteral("La source de données ODBC \"%1\" est introuvable : aucune source de ce nom n'est "
                          "définie dans le fichier ~/.odbc.ini de l'utilisateur ni dans /etc/odbc.ini.\r"
                          "Définissez-la (pilote, serveur, base de données) ou corrigez le nom donné par "
                          "[ODBC] Name dans le fichier db.ini.")
        .arg(name);
}

QString OdbcErrorText(const QString &sqlStates, const QString &engineText)
{
    // Connection loss is tested first, so its message wins over every class-based cause below,
    // even when a constraint state is also listed.
    if (IsConnectionLost(sqlStates, engineText))
        return ConnectionLostText(engineText);
    const QStringList list = states(sqlStates);
    auto hasClass = [&list](const char *prefix) {
        for (const QString &state : list)
            if (state.startsWith(QLatin1String(prefix)))
                return true;
        return false;
    };
    // 53100 is tested before the broader class 53, otherwise a full disk on the server would read
    // as a general lack of resources.
    if (list.contains(QStringLiteral("53100")) || saysDiskFull(engineText))
        return withCause(QStringLiteral("Disque plein : le serveur de base de données ne peut plus rien "
                                        "enregistrer"),
                         engineText);
    if (hasClass("53"))
        return withCause(QStringLiteral("Le serveur de base de données manque de ressources"), engineText);
    // Class 23 covers integrity constraint violations and P0 covers errors raised in PL/pgSQL.
    // Both get the same refusal cause that the SQLite constraint case uses.
    if (hasClass("23") || hasClass("P0"))
        return withCause(QStringLiteral("La base de données a refusé la modification"), engineText);
    if (hasClass("28"))
        return withCause(QStringLiteral("Le serveur de base de données a refusé l'identification"),
                         engineText);
    if (hasClass("42"))
        return withCause(QStringLiteral("Le serveur de base de données n'a pas compris la requête"),
                         engineText);
    return withCause(QStringLiteral("Erreur de la base de données"), engineText);
}
