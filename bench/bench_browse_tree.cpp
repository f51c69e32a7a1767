// The main window's browse tree on the benchmark database: building it (2,000
// magazines, 500 publishers, 5,000 authors and 300 category and location
// nodes) and listing articles under a node: the 5,000 of one magazine, and
// the 10,000 of the dossier under its category and under "all".
//
// Also renaming a location node that every article of the database names
// (its stored paths are rewritten at once, in all dossiers).
//
// Works on a copy of the benchmark database, to which it adds the two trees
// and gathers 5,000 of the first dossier's articles under magazine 1.
#include "support/BenchDatabase.h"

#include "app/AppContext.h"
#include "main/BrowseTree.h"
#include "main/Dossiers.h"
#include "reference/LocationIcons.h"
#include "reference/Trees.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Per tree, 10 top nodes for every 100,000 articles with 14 children each:
// 150 nodes per tree, 300 in all, at 100,000 articles.
int topNodes()
{
    return BenchArticles() / 10000;
}
constexpr int kChildrenPerTop = 14;

class BrowseBench
{
public:
    BrowseBench()
    {
        const QString dbDir = m_dir.path() + QStringLiteral("/");
        QDir().mkpath(dbDir + QStringLiteral("Access"));
        const QString file = dbDir + QStringLiteral("Access/GAZETA.MDB");
        QFile::copy(EnsureBenchDatabase(), file);
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        context.paths.dataDir = dbDir;
        context.paths.dbDir = dbDir;
        context.paths.databaseFileName = QStringLiteral("Access/GAZETA.MDB");
        context.CurrentDossierId = -1;
        context.dataModule = std::make_unique<TDataModule1>(context);

        Database &db = *context.database;
        db.exec(QStringLiteral("BEGIN"));
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        const QByteArray icon = NodeImageBytes(image);
        for (const QString &table : {QStringLiteral("TREE_CATEGORY"), QStringLiteral("TREE_LOCATION")}) {
            const bool location = table == QLatin1String("TREE_LOCATION");
            int pos = 0;
            for (int top = 0; top < topNodes(); ++top) {
                // The first branches name the paths the generated articles carry.
                const QString topTitle = top > 0    ? QStringLiteral("Branche %1").arg(top)
                                         : location ? QStringLiteral("Europe")
                                                    : QStringLiteral("Sport");
                addNode(db, table, topTitle, 0, pos++, location ? icon : QByteArray());
                for (int child = 0; child < kChildrenPerTop; ++child) {
                    const QString title =
                        top == 0 && child == 0
                            ? (location ? QStringLiteral("France") : QStringLiteral("Football"))
                            : QStringLiteral("Noeud %1.%2").arg(top).arg(child);
                    addNode(db, table, title, 1, pos++, location ? icon : QByteArray());
                }
            }
        }
        // Magazine 1 gets 5,000 of the first dossier's articles; the rest spread over others.
        db.exec(QStringLiteral("UPDATE ARTICLE SET Id_Magazine = CASE WHEN Id <= 5000 THEN 1 "
                               "ELSE 2 + (Id % 1999) END WHERE Id_File = 1"));
        db.exec(QStringLiteral("COMMIT"));
        OpenDossierData(context, 1);
    }

    AppContext context;

private:
    static void addNode(Database &db, const QString &table, const QString &title, int level, int pos,
                        const QByteArray &icon)
    {
        if (icon.isEmpty())
            db.exec(
                QStringLiteral("INSERT INTO %1 (Id_File, NodeTitle, NodeLevel, NodePos) VALUES (-1, ?, ?, ?)")
                    .arg(table),
                {title, level, pos});
        else
            db.exec(QStringLiteral("INSERT INTO %1 (Id_File, NodeTitle, NodeLevel, NodePos, NodeImg) "
                                   "VALUES (-1, ?, ?, ?, ?)")
                        .arg(table),
                    {title, level, pos, icon});
    }

    QTemporaryDir m_dir;
};

BrowseBench &bench()
{
    static BrowseBench b;
    return b;
}

int countNodes(const BrowseTreeModel &model, const QModelIndex &parent = QModelIndex())
{
    int n = model.rowCount(parent);
    for (int r = 0; r < model.rowCount(parent); ++r)
        n += countNodes(model, model.index(r, 0, parent));
    return n;
}

void BM_BuildBrowseTree(benchmark::State &state)
{
    AppContext &context = bench().context;
    int nodes = 0;
    for (auto _ : state) {
        BrowseTreeModel model(context);
        model.BuildBrowseTree();
        nodes = model.rowCount(model.groupIndex(BrowseKind::Magazines));
        benchmark::DoNotOptimize(nodes);
    }
    BrowseTreeModel model(context);
    model.BuildBrowseTree();
    state.counters["nodes"] = countNodes(model);
    state.counters["peak_MB"] = PeakMemoryMb();
}

// Lists the articles of one node of a freshly built tree (the build is not timed).
void listUnder(benchmark::State &state, QLatin1StringView kind, qint64 key, const QString &categoryPath)
{
    AppContext &context = bench().context;
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<BrowseTreeModel>(context);
        model->BuildBrowseTree();
        QModelIndex node = categoryPath.isEmpty()
                               ? (key < 0 ? model->groupIndex(kind) : model->findNode(kind, key))
                               : QModelIndex();
        if (!categoryPath.isEmpty()) {
            node = model->groupIndex(BrowseKind::Categories);
            for (const QString &title : categoryPath.split(QLatin1Char('/')))
                for (int r = 0; r < model->rowCount(node); ++r)
                    if (model->text(model->index(r, 0, node)) == title) {
                        node = model->index(r, 0, node);
                        break;
                    }
        }
        state.ResumeTiming();
        added = model->ListArticles(node).added;
        benchmark::DoNotOptimize(added);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["articles"] = added;
    state.counters["peak_MB"] = PeakMemoryMb();
}

void BM_ListMagazineArticles(benchmark::State &state)
{
    listUnder(state, BrowseKind::Magazine, 1, QString());
}

void BM_ListCategoryArticles(benchmark::State &state)
{
    listUnder(state, BrowseKind::Category, -1, QStringLiteral("Sport/Football"));
}

void BM_ListAllArticles(benchmark::State &state)
{
    listUnder(state, BrowseKind::All, -1, QString());
}

// Two renames per iteration, there and back, each stored with the tree and
// rewriting 100,000 paths.
void BM_RenameLocationEverywhere(benchmark::State &state)
{
    AppContext &context = bench().context;
    NodeTree tree(TreeKind::Location);
    LoadTree(context, tree);
    const QByteArray icon =
        tree.data(tree.findPath(QStringLiteral("Europe")), NodeTree::IconRole).toByteArray();
    int rewritten = 0;
    for (auto _ : state) {
        RenameTreeNode(tree, tree.findPath(QStringLiteral("Europe")), QStringLiteral("Europa"), icon);
        rewritten = SaveTree(context, tree);
        RenameTreeNode(tree, tree.findPath(QStringLiteral("Europa")), QStringLiteral("Europe"), icon);
        SaveTree(context, tree);
    }
    state.counters["paths"] = rewritten;
    state.counters["peak_MB"] = PeakMemoryMb();
}

} // namespace

BENCHMARK(BM_BuildBrowseTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMagazineArticles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCategoryArticles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAllArticles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameLocationEverywhere)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!ParseBenchArguments(argc, argv))
        return 2;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
