// A documentation team on one server archive: C programs at once, each with
// its own connection, for S seconds, doing what archivists do all day:
//
// - opening a dossier (its list of articles in title order, a few rows read);
// - saving an article, half of the time one of the articles every client
//   works on: either a field that only this client writes (the others' saves
//   of other fields must not undo it) or a counter every client raises (the
//   same field: a save that meets another's change is refused, never lost);
// - searching the keywords of a dossier;
// - taking the next automatic code of a dossier and filing an article under it;
// - importing 1,000 lines into its dossier, once per client.
//
// A first run with one client gives the saves per second of a lone user;
// then C clients run together. Afterwards, on a fresh connection: every
// accepted save is there (`lost_updates`), no code appears twice in a
// dossier (`duplicate_codes`), every refused save was reported to its client
// (`refused_saves`), no connection was left inside a transaction, and the
// integrity queries find nothing.
//
// Run: bench_team [--clients C] [--seconds S]
// GAZETA_BENCH_ODBC names a PostgreSQL data source; without it the benchmark
// starts its own throwaway server (tests/postgresql/server) and removes it
// afterwards. Exits non-zero when an update was lost, a code given twice, a
// connection left in a transaction or an integrity query found a row.
#include "app/CodeCounter.h"
#include "exchange/TextImport.h"
#include "search/KeywordSearch.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/RowConflict.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Fields of the shared articles that one client alone writes (client c writes
// kOwnFields[c % size]); beyond that many clients, fields are shared and only
// counted.
const char *const kOwnFields[] = {"SubTitle", "Reference", "Language", "Country", "Appreciation",
                                  "Subject",  "Public",    "BarCode",  "State"};
constexpr int kOwnFieldCount = int(sizeof kOwnFields / sizeof *kOwnFields);
constexpr int kSharedArticles = 12;
constexpr int kDossiers = 4;
constexpr int kImportLines = 1000;

struct Setup
{
    QString dataSource;
    // A settings file of its own: on a server the counter moves from it once.
    QString settingsFile;
    QVector<int> dossiers;
    QVector<qint64> shared; // articles every client saves
};

struct ClientResult
{
    qint64 saves = 0;    // accepted saves
    qint64 refused = 0;  // saves refused with a message (a conflict)
    qint64 failures = 0; // anything else that failed
    qint64 codes = 0;
    qint64 searches = 0;
    qint64 opened = 0;
    int imported = 0;
    // The last value this client saved in its own field of each shared article.
    QHash<qint64, QString> ownValues;
    QStringList errors;
};

// Raises of the shared counter accepted, per shared article.
struct Counters
{
    explicit Counters(int n)
        : raised(n)
    {}
    std::vector<std::atomic<qint64>> raised;
};

QString articleSql(qint64 key)
{
    QString columns = QStringLiteral("Id, Id_File, Title, Remark1");
    for (const char *field : kOwnFields)
        columns += QStringLiteral(", ") + QLatin1String(field);
    return QStringLiteral("SELECT %1 FROM ARTICLE WHERE Id=%2").arg(columns).arg(key);
}

// One save of one field of one article through the program's dataset; false
// when it was refused as a conflict.
bool saveField(Database &db, qint64 key, const QString &field,
               const std::function<QString(const QString &)> &value)
{
    Dataset article(db, QStringLiteral("article"));
    article.setSql(articleSql(key));
    article.open();
    article.edit();
    article.setValue(field, value(article.asString(field)));
    try {
        article.post();
    } catch (const RowConflictError &) {
        article.cancel();
        return false;
    }
    return true;
}

void runClient(const Setup &setup, int client, qint64 seed, double seconds, bool importOnce,
               Counters &counters, ClientResult &result, std::latch &finished, std::latch &released)
{
    QRandomGenerator rng(static_cast<quint32>(seed));
    Database db;
    try {
        db.openDataSource(setup.dataSource);
    } catch (const DbError &e) {
        result.errors << e.message();
        finished.count_down();
        released.wait();
        return;
    }
    const int dossier = setup.dossiers.at(client % setup.dossiers.size());
    const QString ownField = QLatin1String(kOwnFields[client % kOwnFieldCount]);
    const bool ownFieldAlone = client < kOwnFieldCount;
    QElapsedTimer clock;
    clock.start();
    bool imported = !importOnce;
    qint64 sequence = 0;
    while (clock.elapsed() < qint64(seconds * 1000)) {
        try {
            if (!imported && clock.elapsed() > qint64(seconds * 1000) / 3) {
                imported = true;
                ImportOptions options;
                options.dossierId = dossier;
                options.separator = QStringLiteral(";");
                options.links = {{QStringLiteral("Titre"), QStringLiteral("T")},
                                 {QStringLiteral("Mots clés"), QStringLiteral("K")}};
                QList<ImportLine> lines{{QStringLiteral("T;K"), 1}};
                for (int i = 0; i < kImportLines; ++i)
                    lines.append(
                        {QStringLiteral("Import %1 du client %2;équipe import").arg(i).arg(client), i + 2});
                const ImportResult r = ImportArticles(db, lines, int(lines.size()), options);
                result.imported += r.imported;
                if (!r.error.isEmpty())
                    result.errors << r.error;
                continue;
            }
            const int pick = int(rng.bounded(100));
            if (pick < 20) {
                Dataset list(db, QStringLiteral("list"));
                list.setSql(
                    QStringLiteral("SELECT Id, Title, Code FROM ARTICLE WHERE Id_File=%1 ORDER BY Title")
                        .arg(dossier));
                list.open();
                for (int i = 0; i < 20 && !list.eof(); ++i)
                    list.next();
                ++result.opened;
            } else if (pick < 60) {
                ++sequence;
                const qint64 key = setup.shared.at(int(rng.bounded(setup.shared.size())));
                const int index = int(setup.shared.indexOf(key));
                if (rng.bounded(2) == 0) {
                    // Every client raises the same counter.
                    if (saveField(db, key, QStringLiteral("Remark1"),
                                  [](const QString &old) { return QString::number(old.toLongLong() + 1); })) {
                        counters.raised[size_t(index)].fetch_add(1);
                        ++result.saves;
                    } else {
                        ++result.refused;
                    }
                } else {
                    const QString value = QStringLiteral("c%1-%2").arg(client).arg(sequence);
                    if (saveField(db, key, ownField, [&value](const QString &) { return value; })) {
                        ++result.saves;
                        if (ownFieldAlone)
                            result.ownValues.insert(key, value);
                    } else {
                        ++result.refused;
                        if (ownFieldAlone)
                            result.errors
                                << QStringLiteral("refus sur un champ que ce client est seul à écrire");
                    }
                }
            } else if (pick < 75) {
                ScanKeywords(db, dossier, QStringLiteral("équipe"));
                ++result.searches;
            } else {
                const QString code = QStringLiteral("E%1").arg(
                    TakeDossierCodeCounter(&db, setup.settingsFile, dossier), 6, 10, QLatin1Char('0'));
                db.exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Code) VALUES (?, ?, ?)"),
                        {dossier, QStringLiteral("Article %1 du client %2").arg(code).arg(client), code});
                ++result.codes;
            }
        } catch (const DbError &e) {
            ++result.failures;
            if (result.errors.size() < 5)
                result.errors << e.message();
        }
    }
    // The connection stays open until the main thread has looked for
    // transactions left open.
    finished.count_down();
    released.wait();
}

struct Phase
{
    int clients = 0;
    double seconds = 0;
    qint64 saves = 0;
    qint64 refused = 0;
    qint64 failures = 0;
    qint64 codes = 0;
    int imported = 0;
    qint64 idleInTransaction = 0;
    qint64 ownLost = 0;
    QStringList errors;
};

Phase runPhase(const Setup &setup, int clients, double seconds, bool importOnce, Counters &counters,
               Database &watch)
{
    Phase phase;
    phase.clients = clients;
    std::vector<ClientResult> results(static_cast<size_t>(clients));
    std::latch finished(clients);
    std::latch released(1);
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back(runClient, std::cref(setup), c, qint64(1000 + c), seconds, importOnce,
                             std::ref(counters), std::ref(results[size_t(c)]), std::ref(finished),
                             std::ref(released));
    finished.wait();
    phase.seconds = double(clock.elapsed()) / 1000.0;
    phase.idleInTransaction =
        watch
            .scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND state LIKE 'idle in transaction%'"))
            .toLongLong();
    released.count_down();
    for (std::thread &t : threads)
        t.join();
    for (const ClientResult &r : results) {
        phase.saves += r.saves;
        phase.refused += r.refused;
        phase.failures += r.failures;
        phase.codes += r.codes;
        phase.imported += r.imported;
        phase.errors += r.errors;
    }
    // The last value each client saved in its own field must be the stored one.
    for (int c = 0; c < clients; ++c) {
        const ClientResult &r = results[size_t(c)];
        const QString field = QLatin1String(kOwnFields[c % kOwnFieldCount]);
        for (auto it = r.ownValues.cbegin(); it != r.ownValues.cend(); ++it) {
            QSqlQuery q =
                watch.exec(QStringLiteral("SELECT %1 FROM ARTICLE WHERE Id=?").arg(field), {it.key()});
            if (!q.next() || q.value(0).toString() != it.value())
                ++phase.ownLost;
        }
    }
    return phase;
}

// Starts a throwaway server; returns the folder holding it (empty on failure).
QString startServer(const QString &dir)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(
        QStringLiteral(GAZETA_SOURCE_DIR "/tests/postgresql/server"),
        {QStringLiteral("start"), dir, QStringLiteral(GAZETA_SOURCE_DIR "/resources/schema_postgresql.sql")});
    if (!server.waitForFinished(180000) || server.exitCode() != 0)
        return {};
    qputenv("ODBCINI", QFile::encodeName(dir + QStringLiteral("/odbc.ini")));
    return dir;
}

void stopServer(const QString &dir)
{
    QProcess::execute(QStringLiteral(GAZETA_SOURCE_DIR "/tests/postgresql/server"),
                      {QStringLiteral("stop"), dir});
}

qint64 count(Database &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int clients = 8;
    double seconds = 60;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--clients") && i + 1 < args.size())
            clients = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble(&ok);
        else
            ok = false;
        if (!ok || clients < 1 || seconds <= 0) {
            std::fprintf(stderr, "Utilisation : bench_team [--clients C] [--seconds S]\n");
            return 2;
        }
    }

    Setup setup;
    QTemporaryDir scratch;
    setup.settingsFile = scratch.filePath(QStringLiteral("Gazeta.ini"));
    setup.dataSource = qEnvironmentVariable("GAZETA_BENCH_ODBC");
    QString serverDir;
    if (setup.dataSource.isEmpty()) {
        serverDir = QDir::tempPath() +
                    QStringLiteral("/gazeta-bench-team-%1").arg(QCoreApplication::applicationPid());
        if (startServer(serverDir).isEmpty()) {
            std::fprintf(stderr, "Le serveur PostgreSQL de l'essai n'a pas pu démarrer.\n");
            return 1;
        }
        setup.dataSource = QStringLiteral("GAZETA_PG");
    }
    int status = 0;
    try {
        Database db;
        db.openDataSource(setup.dataSource);
        if (db.engine() != Database::Engine::PostgreSQL)
            throw DbError(QStringLiteral("bench_team mesure un serveur PostgreSQL : %1 n'en est pas un.")
                              .arg(setup.dataSource));
        // Dossiers of its own, so that a shared benchmark server keeps its data.
        for (int d = 0; d < kDossiers; ++d) {
            QSqlQuery q = db.exec(
                QStringLiteral("INSERT INTO PROFILES (FullName) VALUES (?)"),
                {QStringLiteral("Équipe %1 (%2)").arg(d + 1).arg(QCoreApplication::applicationPid())});
            setup.dossiers << int(db.lastInsertId(q, QStringLiteral("PROFILES")));
        }
        for (int s = 0; s < kSharedArticles; ++s) {
            QSqlQuery q =
                db.exec(QStringLiteral(
                            "INSERT INTO ARTICLE (Id_File, Title, Remark1, Keyword) VALUES (?, ?, '0', ?)"),
                        {setup.dossiers.first(), QStringLiteral("Article commun %1").arg(s + 1),
                         QStringLiteral("équipe")});
            setup.shared << db.lastInsertId(q, QStringLiteral("ARTICLE"));
        }
        Counters counters(kSharedArticles);

        const Phase alone = runPhase(setup, 1, std::min(seconds, 10.0), false, counters, db);
        const Phase team = runPhase(setup, clients, seconds, true, counters, db);

        qint64 lostUpdates = alone.ownLost + team.ownLost;
        for (int s = 0; s < kSharedArticles; ++s) {
            QSqlQuery q =
                db.exec(QStringLiteral("SELECT Remark1 FROM ARTICLE WHERE Id=?"), {setup.shared[s]});
            const qint64 value = q.next() ? q.value(0).toString().toLongLong() : 0;
            lostUpdates += std::abs(counters.raised[size_t(s)].load() - value);
        }
        QStringList ids;
        for (int d : setup.dossiers)
            ids << QString::number(d);
        const QString in = ids.join(QLatin1Char(','));
        const qint64 duplicateCodes =
            count(db, QStringLiteral(
                          "SELECT COUNT(*) FROM (SELECT Id_File, Code FROM ARTICLE WHERE Id_File IN (%1) "
                          "AND Code IS NOT NULL AND Code <> '' GROUP BY Id_File, Code "
                          "HAVING COUNT(*) > 1) AS twice")
                          .arg(in));
        const qint64 codedArticles = count(
            db, QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Id_File IN (%1) AND Code IS NOT NULL "
                               "AND Code <> ''")
                    .arg(in));
        const qint64 importedRows = count(
            db, QStringLiteral("SELECT COUNT(*) FROM ARTICLE WHERE Id_File IN (%1) AND Title LIKE 'Import %'")
                    .arg(in));
        const qint64 integrity =
            count(db, QStringLiteral(
                          "SELECT COUNT(*) FROM ARTICLE WHERE Id_File NOT IN (SELECT ID FROM PROFILES)")) +
            count(db, QStringLiteral(
                          "SELECT COUNT(*) FROM L_AUTHOR WHERE Id_Ref NOT IN (SELECT Id FROM ARTICLE)")) +
            std::abs(codedArticles - alone.codes - team.codes) +
            std::abs(importedRows - alone.imported - team.imported);

        const double aloneRate = double(alone.saves) / alone.seconds;
        const double teamRate = double(team.saves) / team.seconds;
        std::printf("%-34s %12s %12s\n", "", "1 client",
                    QStringLiteral("%1 clients").arg(clients).toUtf8().constData());
        std::printf("%-34s %12.1f %12.1f\n", "saves_per_second", aloneRate, teamRate);
        std::printf("%-34s %12lld %12lld\n", "accepted_saves", static_cast<long long>(alone.saves),
                    static_cast<long long>(team.saves));
        std::printf("%-34s %12lld %12lld\n", "codes_taken", static_cast<long long>(alone.codes),
                    static_cast<long long>(team.codes));
        std::printf("%-34s %12d %12d\n", "imported_lines", alone.imported, team.imported);
        std::printf("%-34s %12lld %12lld\n", "other_failures", static_cast<long long>(alone.failures),
                    static_cast<long long>(team.failures));
        std::printf("lost_updates: %lld\n", static_cast<long long>(lostUpdates));
        std::printf("duplicate_codes: %lld\n", static_cast<long long>(duplicateCodes));
        std::printf("refused_saves: %lld\n", static_cast<long long>(alone.refused + team.refused));
        std::printf("idle_in_transaction: %lld\n",
                    static_cast<long long>(alone.idleInTransaction + team.idleInTransaction));
        std::printf("integrity_problems: %lld\n", static_cast<long long>(integrity));
        for (const QString &e : alone.errors + team.errors)
            std::fprintf(stderr, "%s\n", e.toUtf8().constData());
        if (lostUpdates != 0 || duplicateCodes != 0 ||
            alone.idleInTransaction + team.idleInTransaction != 0 || integrity != 0 ||
            alone.failures + team.failures != 0)
            status = 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        status = 1;
    }
    if (!serverDir.isEmpty())
        stopServer(serverDir);
    return status;
}
