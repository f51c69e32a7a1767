#include "FuzzInputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Every input the fuzzer found failing (tests/fixtures/fuzz/TARGET/) runs
// through the same reader as its fuzz target: a crash, a hang or a sanitizer
// report there is back if one of them fails here.
TEST(FuzzFindings, EveryFindingRunsThroughItsReader)
{
    const QDir root(QStringLiteral(GAZETA_FIXTURES_DIR "/fuzz"));
    QStringList names;
    for (const fuzz::Target &target : fuzz::Targets())
        names << QString::fromLatin1(target.name);
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder of findings names a target: none left without its reader.
        EXPECT_TRUE(names.contains(folder)) << folder.toStdString();
        const QDir inputs(root.filePath(folder));
        for (const QFileInfo &input : inputs.entryInfoList(QDir::Files)) {
            SCOPED_TRACE(input.filePath().toStdString());
            QFile file(input.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(fuzz::Run(folder.toLatin1().constData(),
                                reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())),
                      0);
        }
    }
}

// Each fuzz target of fuzz/ is a reader of the table, and each reader has
// its target: a reader added on one side only is caught here.
TEST(FuzzFindings, EveryFuzzTargetIsAReaderOfTheTable)
{
    const QDir sources(QStringLiteral(GAZETA_SOURCE_DIR "/fuzz"));
    QStringList files;
    for (const QString &file : sources.entryList({QStringLiteral("fuzz_*.cpp")}, QDir::Files))
        files << file.mid(5, file.size() - 9);
    QStringList names;
    for (const fuzz::Target &target : fuzz::Targets())
        names << QString::fromLatin1(target.name);
    files.sort();
    names.sort();
    EXPECT_EQ(files, names);
    EXPECT_GE(names.size(), 11);
}
