#pragma once

#include <vector>

#include <QString>

// The benchmark database: by default 100,000 articles over 10 dossiers of
// 10,000, 2,000 magazines, 500 publishers, 5,000 authors and two authors per
// article; each article's keyword text names five of forty subjects. Another
// size (`--articles N`, e.g. 1,000,000) scales every list with it: N / 10,000
// dossiers of 10,000, N / 50 magazines, N / 200 publishers, N / 20 authors.
// Made once from the template and kept beside the benchmarks, one file per size.

// Takes `--articles N` (or `--articles=N`) out of the arguments; call before
// benchmark::Initialize. False, with a message on stderr, for a bad size.
bool ParseBenchArguments(int &argc, char **argv);
// The number of articles chosen (100,000 unless given).
int BenchArticles();
// The number of authors generated with it: one per 20 articles.
int BenchAuthors();
// "100,000" or "1,000,000": the size as labels show it.
QString BenchArticlesText();
QString BenchDatabasePath();
// Creates the file when it is missing (or when force is set); returns its path.
QString EnsureBenchDatabase(bool force = false);
// Peak resident memory of this process so far, in megabytes.
double PeakMemoryMb();
// Processor time (user and system) in ms of this process (RUSAGE_SELF) or of
// its finished children (RUSAGE_CHILDREN).
double CpuMs(int who);
// The middle value of the samples (the upper one of the two middles).
double MedianMs(std::vector<double> samples);

class Database;

// The data source the benchmarks run on instead of the file when
// GAZETA_BENCH_ODBC names one (a data-source name or an ODBC connection
// string); empty otherwise.
QString BenchDataSource();
// Opens the benchmark database on the engine asked for: the file, or the data
// source, filled from the file (CopyDatabase, timed on the error output) when
// it is still empty.
void OpenBenchDatabase(Database &db);
