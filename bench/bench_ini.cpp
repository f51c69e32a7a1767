// Reading an ini file of many keys (a db.ini or .odbc.ini that other tools
// filled): the file is loaded, then every key is read back, as a window
// reading its settings would. 20,000, 100,000 and 200,000 keys in one
// section: the time per key stays flat when reading is linear in the size
// of the file.
#include "app/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString writeIni(const QTemporaryDir &dir, int keys)
{
    const QString path = dir.filePath(QStringLiteral("db.ini"));
    QByteArray bytes = "[DataBase]\r\nProvider=OLEDB\r\nPath=Data\\Access\\\r\n[Extra]\r\n";
    for (int i = 0; i < keys; ++i)
        bytes += "Key" + QByteArray::number(i) + "=Value " + QByteArray::number(i) + "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void BM_LoadIni(benchmark::State &state)
{
    QTemporaryDir dir;
    const int keys = static_cast<int>(state.range(0));
    const QString path = writeIni(dir, keys);
    for (auto _ : state) {
        const IniFile ini(path);
        benchmark::DoNotOptimize(ini.readString(QStringLiteral("DataBase"), QStringLiteral("Provider")));
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

void BM_LoadAndReadEveryKey(benchmark::State &state)
{
    QTemporaryDir dir;
    const int keys = static_cast<int>(state.range(0));
    const QString path = writeIni(dir, keys);
    QStringList names;
    for (int i = 0; i < keys; ++i)
        names << QStringLiteral("KEY%1").arg(i);
    for (auto _ : state) {
        const IniFile ini(path);
        qsizetype total = 0;
        for (const QString &name : names)
            total += ini.readString(QStringLiteral("extra"), name).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * keys);
}

} // namespace

BENCHMARK(BM_LoadIni)->Arg(20000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndReadEveryKey)->Arg(20000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
