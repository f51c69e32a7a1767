/*
 * Runs the command-line program's picture subcommands as a separate process and checks the files
 * they write and the exit codes they return. RunPicture starts the binary with "picture" put
 * before the given arguments, waits for it, and keeps the exit code and standard error. Each test
 * works in a TempHome folder. Outputs are compared against in-process helpers such as Resampled,
 * ThumbnailOnWhite and JpegSize. The tests cover bitmap output, the settings read from gazeta.ini
 * in the data folder, and exit code 0 for success, 1 for a failed command and 2 for bad usage.
 */
#include "PictureTestSupport.h"
#include "TestSupport.h"

#include "main/Jpeg.h"
#include "main/Picture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Result of one run; exitCode stays -1 when the process does not finish in time, so a hung run
// fails the checks against 0 instead of blocking the suite.
struct CliRun
{
    int exitCode = -1;
    QString errors;
};

// Prepends the "picture" subcommand to the arguments. It waits at most 60000 ms, and on a timeout
// returns the default CliRun with exitCode -1 and no errors. Only standard error is kept, and the
// tests print it when a run fails.
CliRun RunPicture(const QStringList &args)
{
    QProcess cli;
    cli.start(QStringLiteral(GAZETA_CLI), QStringList{QStringLiteral("picture")} + args);
    CliRun run;
    if (!cli.waitForFinished(60000))
        return run;
    run.exitCode = cli.exitCode();
    run.errors = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

} // namespace

TEST(PictureCommands, ResampleAndThumbnailWriteTheCoreResultsAsBitmaps)
{
    TempHome env;
    const QString src = env.path() + QStringLiteral("/src.png");
    const QImage source = TestPicture(120, 60, 21);
    ASSERT_TRUE(source.save(src, "PNG"));

    const QString resampled = env.path() + QStringLiteral("/r.bmp");
    CliRun run =
        RunPicture({QStringLiteral("resample"), src, QStringLiteral("50"), QStringLiteral("33"), resampled});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QFile bmp(resampled);
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // Thirty bytes cover the 14-byte BMP file header and the start of the info header; byte 28 is
    // the bits-per-pixel field, so 24 means no alpha channel was written.
    const QByteArray header = bmp.read(30);
    EXPECT_TRUE(header.startsWith("BM"));
    EXPECT_EQ(quint8(header.at(28)), 24);
    // To24Bit brings the reloaded file to one pixel format, so SamePixels compares colours only
    // against the in-process 50x33 resample of the same source.
    EXPECT_TRUE(SamePixels(To24Bit(QImage(resampled)), Resampled(source, 50, 33)));

    const QString thumb = env.path() + QStringLiteral("/t.bmp");
    run = RunPicture({QStringLiteral("thumbnail"), src, QStringLiteral("90"), QStringLiteral("90"), thumb});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(SamePixels(To24Bit(QImage(thumb)), ThumbnailOnWhite(source, 90, 90)));
}

TEST(PictureCommands, StoreUsesTheSettingsOfTheDataFolderOrTheDefaults)
{
    TempHome env;
    const QString src = env.path() + QStringLiteral("/wide.bmp");
    // A 3:1 source, so the 150-pixel width limit set later halves both sides to 150x50.
    ASSERT_TRUE(TestPicture(300, 100, 2).save(src, "BMP"));
    const QString target = env.path() + QStringLiteral("/stored.jpg");

    // No data folder yet: MaxWidth 5000 keeps the size.
    CliRun run = RunPicture({QStringLiteral("store"), src, target});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(JpegSize(target), QSize(300, 100));

    // The data folder under the temporary home's Documents; writing gazeta.ini there switches the
    // CLI from its defaults to these settings.
    const QString data =
        env.home + QStringLiteral("/Documents/Halbrook Software Development/Brightfen Gazeta/");
    ASSERT_TRUE(QDir().mkpath(data));
    QFile ini(data + QStringLiteral("gazeta.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Scan]\r\nMaxWidth=150\r\nJpegQuality=20\r\n");
    ini.close();
    // The target already exists from the first run, so this store passes --replace; MaxWidth 150
    // turns 300x100 into 150x50.
    run = RunPicture({QStringLiteral("store"), src, target, QStringLiteral("--replace")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(JpegSize(target), QSize(150, 50));
}

TEST(PictureCommands, ErrorsAreFrenchAndUsageFailsWithTwo)
{
    TempHome env;
    // No subcommand at all is a usage error.
    EXPECT_EQ(RunPicture({}).exitCode, 2);
    // "x" is not a number where a size is expected, which is also a usage error (2) rather than a
    // failed command (1).
    EXPECT_EQ(RunPicture({QStringLiteral("resample"), QStringLiteral("a"), QStringLiteral("x"),
                          QStringLiteral("3"), QStringLiteral("b")})
                  .exitCode,
              2);
    // A missing source is a failed command: exit code 1 and a French message containing
    // "introuvable".
    const CliRun run = RunPicture({QStringLiteral("store"), env.path() + QStringLiteral("/none.bmp"),
                                   env.path() + QStringLiteral("/x.jpg")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("introuvable"))) << run.errors.toStdString();

    // Any bytes named .jpg are not a picture: nothing is stored.
    const QString fake = env.path() + QStringLiteral("/notes.jpg");
    QFile text(fake);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Ceci n'est pas une image.");
    text.close();
    const QString target = env.path() + QStringLiteral("/stored.jpg");
    const CliRun refused = RunPicture({QStringLiteral("store"), fake, target});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("n'est pas une image JPEG lisible")))
        << refused.errors.toStdString();
    // A refused source leaves no target file behind.
    EXPECT_FALSE(QFileInfo::exists(target));
}
