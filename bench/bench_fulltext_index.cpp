// The upkeep of the full-text index on the benchmark database (its articles'
// titles, keywords, magazines, publishers and two authors each):
//
// - building the index of every article with IndexArticles, side by side in
//   the same run with the engine filling the same table from the same rows in
//   one INSERT ... SELECT through the same tokenizer (what the engine alone
//   costs for the words);
// - the consistency check, and what the background indexing asks when a
//   tenth of the articles have no row;
// - an article saved and re-indexed in its transaction (median of 200),
//   beside the same save without the index: the difference is what the
//   index costs a save (the rest is mostly the durable commit).
//
// bench_fulltext_index [--articles N]; the figures and the peak memory are printed.
#include "support/BenchDatabase.h"

#include "search/FullTextIndex.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The body as IndexArticles makes it for these rows: the described fields
// (empty here but for the subject), the authors in link order, the magazine
// and the publisher, one per line.
const char *const kEngineFill =
    "INSERT INTO ARTICLE_FTS (rowid, Title, Keywords, Comment, Body, Pictures, Files) "
    "SELECT a.Id, a.Title, a.Keyword, a.Comment, "
    "trim(coalesce(nullif(a.Subject, '') || char(10), '') || "
    "coalesce((SELECT group_concat(u.Name, char(10)) FROM (SELECT w.Name FROM L_AUTHOR l JOIN AUTHOR w ON "
    "w.Id = l.Id_Author WHERE l.Id_Ref = a.Id ORDER BY l.Id) u) || char(10), '') || "
    "coalesce(m.Title || char(10), '') || coalesce(p.Title, ''), char(10)), '', '' "
    "FROM ARTICLE a LEFT JOIN MAGAZINE m ON m.Id = a.Id_Magazine LEFT JOIN PUBLISHER p ON p.Id = "
    "m.Id_Publisher";

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    const QString copy = QCoreApplication::applicationDirPath() + QStringLiteral("/fulltext-index.mdb");
    QFile::remove(copy);
    if (!QFile::copy(EnsureBenchDatabase(), copy))
        qFatal("cannot copy the benchmark database");
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const double peakBefore = PeakMemoryMb();
    Database db;
    db.openFile(copy);

    QList<qint64> ids;
    QSqlQuery keys = db.select(QStringLiteral("SELECT Id FROM ARTICLE"));
    while (keys.next())
        ids << keys.value(0).toLongLong();
    keys.finish();

    const QString engineFill = QString::fromLatin1(kEngineFill);

    const double ours = timed([&] {
        db.exec(QStringLiteral("BEGIN"));
        db.exec(QStringLiteral("DELETE FROM ARTICLE_FTS"));
        IndexArticles(db, ids);
        db.exec(QStringLiteral("COMMIT"));
    });
    const double peakAfterBuild = PeakMemoryMb();
    bool consistent = false;
    const double checking = timed([&] { consistent = CheckFullTextIndex(db).ok(); });
    // What the background indexing asks of a mostly indexed archive: the
    // last tenth of the articles without their rows.
    db.exec(QStringLiteral("DELETE FROM ARTICLE_FTS WHERE rowid IN (SELECT Id FROM ARTICLE ORDER BY Id DESC "
                           "LIMIT %1)")
                .arg(ids.size() / 10));
    qint64 unindexed = 0;
    const double counting = timed([&] { unindexed = CountUnindexedArticles(db); });
    QList<qint64> next;
    const double listing = timed([&] { next = NextUnindexedArticles(db, 1000); });
    const double engine = timed([&] {
        db.exec(QStringLiteral("BEGIN"));
        db.exec(QStringLiteral("DELETE FROM ARTICLE_FTS"));
        QSqlQuery fill(db.handle());
        if (!fill.exec(engineFill))
            qFatal("%s", qPrintable(fill.lastError().text()));
        db.exec(QStringLiteral("COMMIT"));
    });

    std::vector<double> saves, bare;
    for (int i = 0; i < 200 && i < ids.size(); ++i) {
        const qint64 id = ids.at((i * 7919) % ids.size());
        auto save = [&](bool index) {
            db.exec(QStringLiteral("BEGIN"));
            db.exec(QStringLiteral("UPDATE ARTICLE SET Comment=? WHERE Id=?"),
                    {QStringLiteral("Relu le %1 (%2) : les élections régionales").arg(i).arg(index), id});
            if (index)
                IndexArticles(db, {id});
            db.exec(QStringLiteral("COMMIT"));
        };
        saves.push_back(timed([&] { save(true); }));
        bare.push_back(timed([&] { save(false); }));
    }

    std::printf("Full-text index of %s articles:\n", qPrintable(BenchArticlesText()));
    std::printf("  IndexArticles over every article:           %9.1f ms%s\n", ours,
                consistent ? "" : " (the check found differences)");
    std::printf("  the engine, same rows, one INSERT ... SELECT: %7.1f ms\n", engine);
    std::printf("  ratio:                                      %9.2f\n", ours / engine);
    std::printf("  CheckFullTextIndex over every article:       %9.1f ms\n", checking);
    std::printf("  CountUnindexedArticles (%lld missing):        %9.1f ms; the next 1,000 of them: %.1f ms\n",
                static_cast<long long>(unindexed), counting, listing);
    std::printf("  a save re-indexing its article (median of %zu): %.2f ms, without the index %.2f ms\n",
                saves.size(), MedianMs(saves), MedianMs(bare));
    std::printf("  peak memory: %.1f MB before, %.1f MB after building\n", peakBefore, peakAfterBuild);
    db.close();
    QFile::remove(copy);
    return 0;
}
