#pragma once

#include <QString>

// The database engines speak English: their errors reach the user as a
// French sentence naming the cause where it is known (a full disk, a lost
// server connection, a locked or damaged file), the engine's own words kept
// after it for whoever diagnoses the fault.

// The start of the message of a lost server connection.
inline const QString kConnectionLostText =
    QStringLiteral("La connexion au serveur de base de données a été perdue");

// An error of the embedded engine by its result code (primary or extended).
QString SqliteErrorText(int resultCode, const QString &engineText);
// An error reached through ODBC, by its SQLSTATE codes (several may be
// given, separated by ';') and its text.
QString OdbcErrorText(const QString &sqlStates, const QString &engineText);
// Whether an ODBC error says the connection to the server is gone.
bool IsConnectionLost(const QString &sqlStates, const QString &engineText);
// "La connexion au serveur de base de données a été perdue …": what happens
// next, then the detail.
QString ConnectionLostText(const QString &detail);
// A data source that unixODBC does not know.
bool IsDataSourceMissing(const QString &sqlStates, const QString &engineText);
QString DataSourceMissingText(const QString &name);
