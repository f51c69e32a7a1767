/*
 * Checks the cabinet archive functions inside a temporary folder. WriteCabinet packs one file;
 * CabinetMembers lists the stored names; ExtractCabinet writes the single member to a path the
 * caller chooses. The external cabextract tool reads the written archive, which tests the format
 * independently. Failures must throw std::runtime_error and leave no partial files.
 */
#include "main/Cabinet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file simply fails the
// comparison that follows.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE here ends only this helper, not the calling test.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Text that compresses well, followed by noise that does not.
QByteArray SampleContent()
{
    QByteArray bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += "Article de presse n°" + QByteArray::number(i % 37) + "\r\n";
    // The fixed seed gives the same noise on every run.
    QRandomGenerator random(5);
    for (int i = 0; i < 70000; ++i) // spans more than one 32 KB data block
        bytes += char(random.bounded(256));
    return bytes;
}

// Both output channels are merged so a failing check can print everything the tool said; the exit
// code is reported only when asked for, and the wait is bounded at 30 seconds.
QString RunCabextract(const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("cabextract"), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAll());
}

class CabinetTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(CabinetTest, OneMemberMszipArchiveThatCabextractReads)
{
    const QByteArray content = SampleContent();
    WriteAll(path(QStringLiteral("report.pdf")), content);
    WriteCabinet(path(QStringLiteral("File7.f")), path(QStringLiteral("report.pdf")));

    const QByteArray archive = ReadAll(path(QStringLiteral("File7.f")));
    ASSERT_TRUE(archive.startsWith("MSCF"));
    // CFHEADER (36 bytes, no reserve) then CFFOLDER: typeCompress at 36 + 6; 1 is MSZIP.
    EXPECT_EQ(quint8(archive.at(42)) | (quint8(archive.at(43)) << 8), 1);
    EXPECT_EQ(quint8(archive.at(26)) | (quint8(archive.at(27)) << 8), 1); // one folder
    EXPECT_EQ(quint8(archive.at(28)) | (quint8(archive.at(29)) << 8), 1); // one file
    // The repeated text part makes the archive smaller than its input, which shows that
    // compression took place.
    EXPECT_LT(archive.size(), content.size());

    EXPECT_EQ(CabinetMembers(path(QStringLiteral("File7.f"))), QStringList{kCabinetMemberName});

    int code = -1;
    const QString listing = RunCabextract({QStringLiteral("-l"), path(QStringLiteral("File7.f"))}, &code);
    EXPECT_EQ(code, 0) << listing.toStdString();
    EXPECT_TRUE(listing.contains(kCabinetMemberName)) << listing.toStdString();
    // The listing shows the uncompressed size.
    EXPECT_TRUE(listing.contains(QString::number(content.size()))) << listing.toStdString();

    QTemporaryDir out;
    RunCabextract({QStringLiteral("-q"), QStringLiteral("-d"), out.path(), path(QStringLiteral("File7.f"))},
                  &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(out.filePath(kCabinetMemberName)), content);

    // Our own extraction names the result itself, whatever the stored name.
    ExtractCabinet(path(QStringLiteral("File7.f")), path(QStringLiteral("copy.pdf")));
    EXPECT_EQ(ReadAll(path(QStringLiteral("copy.pdf"))), content);
}

TEST_F(CabinetTest, ExtractionReplacesAReadOnlyTargetAndLeavesNothingElse)
{
    WriteAll(path(QStringLiteral("a.txt")), "new content");
    WriteCabinet(path(QStringLiteral("a.f")), path(QStringLiteral("a.txt")));
    QDir().mkpath(path(QStringLiteral("out")));
    const QString target = path(QStringLiteral("out/a.txt"));
    WriteAll(target, "old");
    // The existing target is made read-only before extraction.
    QFile::setPermissions(target, QFileDevice::ReadOwner);
    ExtractCabinet(path(QStringLiteral("a.f")), target);
    EXPECT_EQ(ReadAll(target), QByteArray("new content"));
    // Only the target is left in the folder, so extraction leaves no temporary files behind.
    EXPECT_EQ(
        QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("a.txt")});
}

TEST_F(CabinetTest, StoredMemberNamesNeverChooseWhereExtractionWrites)
{
    // An archive made elsewhere whose member climbs out of the folder.
    WriteAll(path(QStringLiteral("payload")), "payload");
    QDir().mkpath(path(QStringLiteral("deep/inside")));
    // The third argument sets the stored member name, here one that climbs two folders up.
    WriteCabinet(path(QStringLiteral("evil.f")), path(QStringLiteral("payload")),
                 QStringLiteral("../../escaped.txt"));
    ExtractCabinet(path(QStringLiteral("evil.f")), path(QStringLiteral("deep/inside/safe.txt")));
    EXPECT_EQ(ReadAll(path(QStringLiteral("deep/inside/safe.txt"))), QByteArray("payload"));
    // Neither place that the stored name would reach holds a file.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("deep/escaped.txt"))));
}

TEST_F(CabinetTest, FailuresAreReported)
{
    WriteAll(path(QStringLiteral("plain.txt")), "not a cabinet");
    EXPECT_THROW(ExtractCabinet(path(QStringLiteral("plain.txt")), path(QStringLiteral("x"))),
                 std::runtime_error);
    EXPECT_THROW(CabinetMembers(path(QStringLiteral("none.f"))), std::runtime_error);
    EXPECT_THROW(WriteCabinet(path(QStringLiteral("n.f")), path(QStringLiteral("none.txt"))),
                 std::runtime_error);
    // A failed write leaves no archive behind.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("n.f"))));
    EXPECT_THROW(WriteCabinet(path(QStringLiteral("missing/n.f")), path(QStringLiteral("plain.txt"))),
                 std::runtime_error);
    // The failed extraction created no target.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));
}
