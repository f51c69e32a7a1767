/*
 * Builds the two "A propos" lines. The source line comes from db.ini alone. The connection line
 * comes from querying the open database. A missing or closed database gives a fixed text, and a
 * DbError raised by the query becomes the text. An empty result falls back to the data source
 * name. Passwords in ODBC strings are masked before display.
 */
#include "app/ConnectionInfo.h"

#include "app/AppContext.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QRegularExpression>
#include <QSqlQuery>

QString DataSourceText(const QString &odbcName)
{
    QString text = odbcName;
    // "PWD=secret;" or "Password={se;cret}": what is shown never carries it.
    static const QRegularExpression password(QStringLiteral("\\b(PWD|PASSWORD)\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The captured key is kept as written. For example, "DSN=x;PWD=abc;UID=u" becomes
    // "DSN=x;PWD=***;UID=u", and "Password={a;b}" becomes "Password=***". \b keeps "MYPWD=" from
    // matching.
    text.replace(password, QStringLiteral("\\1=***"));
    return text;
}

ConnectionInfo DescribeConnection(AppContext &context)
{
    ConnectionInfo info;
    Database *db = context.database.get();
    const DbConfig &config = context.dbConfig;
    if (config.Provider == QLatin1String("ODBC"))
        info.source = QStringLiteral("Source de données ODBC : ") + DataSourceText(config.OdbcName);
    else
        info.source = QStringLiteral("Fichier : ") + context.oledbDatabasePath();
    if (db == nullptr || !db->isOpen()) {
        info.connection = QStringLiteral("Connexion : aucune (la base de données n'est pas ouverte)");
        return info;
    }
    try {
        if (db->engine() == Database::Engine::PostgreSQL) {
            QSqlQuery q = db->select(QStringLiteral(
                "SELECT pg_backend_pid(), current_database(), inet_server_addr(), inet_server_port()"));
            // If no row comes back, connection stays empty and the fallback below fills it.
            if (q.next()) {
                // A connection through the server's local socket has no address.
                const QString server =
                    q.value(2).isNull()
                        ? QStringLiteral("serveur local")
                        : QStringLiteral("%1:%2").arg(q.value(2).toString().section(QLatin1Char('/'), 0, 0),
                                                      q.value(3).toString());
                info.connection = QStringLiteral("Connexion : base « %1 », %2, processus %3")
                                      .arg(q.value(1).toString(), server, q.value(0).toString());
            }
        } else {
            QString file = db->openDatabaseFile();
            if (file.isEmpty())
                file = db->filePath();
            info.connection = QStringLiteral("Connexion : fichier ") + file;
            // When an ODBC source reaches a file, the file is appended to the source line, unless
            // that line already contains it.
            if (config.Provider == QLatin1String("ODBC") && !file.isEmpty() && info.source.indexOf(file) < 0)
                info.source += QStringLiteral(" (") + file + QLatin1Char(')');
        }
    } catch (const DbError &e) {
        info.connection = QStringLiteral("Connexion : ") + e.message();
    }
    if (info.connection.isEmpty())
        info.connection = QStringLiteral("Connexion : ") + db->dataSourceName();
    return info;
}
