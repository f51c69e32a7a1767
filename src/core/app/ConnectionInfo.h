#pragma once

#include <QString>

class AppContext;

// What "A propos" says of the archive the program works on: where its data
// comes from, and the program's own connection to it.
struct ConnectionInfo
{
    // "Source de données ODBC : GAZETA_PG" or "Fichier : /…/GAZETA.MDB".
    QString source;
    // On a server, the server process of this program's connection and the
    // database and server as the connection reports them; on the file, the
    // file the engine has open.
    QString connection;
};

// Asks the connection itself; a connection that cannot answer says so.
ConnectionInfo DescribeConnection(AppContext &context);
// A data-source name or an ODBC connection string, without the password
// a connection string may carry.
QString DataSourceText(const QString &odbcName);
