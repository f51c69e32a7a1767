/*
 * Checks that refused inputs are reported in French and name what the path actually is.
 * InputFileRefusal and the archive reader CabinetMembers must give word-for-word the same refusal.
 * The CLI "picture store" command must answer unreadable, cut or oversized pictures with exit code
 * 1, a single error line and no target file. EncodeJpeg must refuse widths beyond kJpegMaxSide
 * with JpegTooLargeText. The fulltext command must take a dash-led argument as the query wherever
 * it stands. Every file and database lives under a TempHome.
 */
#include "CliSupport.h"
#include "TestSupport.h"

#include "main/Cabinet.h"
#include "main/Jpeg.h"
#include "search/FullTextIndex.h"
#include "storage/InputLimits.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A failed open records a fatal failure, but ASSERT_TRUE returns only from this helper, so the
// calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Encodes in memory through a QBuffer, so a test can alter single bytes before writing them to
// disk.
QByteArray pngBytes(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "PNG"));
    return bytes;
}

} // namespace

// A name that exists but is no regular file is said to be what it is, never
// "introuvable"; the archive reader says the same.
TEST(InputMessages, AFileThatExistsButIsNoRegularFileIsSaidToBeSo)
{
    TempHome env;
    const QString regular = env.path() + QStringLiteral("/a.txt");
    writeBytes(regular, "x");
    // An empty expected text means no refusal; since any string contains "", the contains check
    // below also holds for the accepted file.
    const struct
    {
        QString path;
        const char *said;
    } cases[] = {
        {regular, ""},
        {env.path() + QStringLiteral("/none.bkp"), "est introuvable"},
        {env.path(), "est un dossier, pas un fichier"},
        {QStringLiteral("/dev/zero"), "n'est pas un fichier ordinaire"},
    };
    for (const auto &c : cases) {
        const QString problem = InputFileRefusal(c.path);
        // The refusal must be empty exactly when no refusal is expected.
        EXPECT_EQ(problem.isEmpty(), *c.said == 0) << c.path.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.said))) << problem.toStdString();
        if (*c.said == 0)
            continue;
        // Only refused paths reach the archive reader, which must throw the very text
        // InputFileRefusal gave; returning normally counts as a failure.
        try {
            CabinetMembers(c.path);
            ADD_FAILURE() << c.path.toStdString() << ": read as an archive";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), problem);
        }
    }
}

// What the command line says of pictures it cannot take: French, on its
// own, without the English of the libraries under it.
TEST(InputMessages, PicturesThatCannotBeStoredAreSaidInFrenchAlone)
{
    TempHome env;
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray badHeader = pngBytes(small);
    // In PNG the 8-byte signature, the chunk length (4), the type (4) and the 13 header bytes come
    // first, so offset 29 begins the checksum. XOR with 0x55 makes that checksum no longer match.
    badHeader[29] = char(badHeader[29] ^ 0x55); // the checksum of the header chunk
    const QString damaged = env.path() + QStringLiteral("/damaged.png");
    writeBytes(damaged, badHeader);
    const QString cut = env.path() + QStringLiteral("/cut.png");
    // Only the first 60 bytes are kept, so the file is cut short.
    writeBytes(cut, pngBytes(small).left(60));
    // 1000000 × 1 is a million points, far under the total limit, so only the per-side limit of
    // 20000 can refuse it, as the expected text says.
    QImage line(1000000, 1, QImage::Format_RGB32);
    line.fill(Qt::blue);
    const QString wide = env.path() + QStringLiteral("/wide.png");
    writeBytes(wide, pngBytes(line));
    // A folder named like a JPEG, so its suffix alone cannot pass it as a picture.
    const QString folder = env.path() + QStringLiteral("/dossier.jpg");
    QDir().mkpath(folder);

    const struct
    {
        QString source;
        const char *said;
    } cases[] = {
        {damaged, "Impossible de lire l'image"},
        {cut, "Impossible de lire l'image"},
        {wide, "déclare 1000000 × 1 points : au-delà de la limite de 20000 points de côté"},
        {QStringLiteral("/dev/zero"), "n'est pas un fichier ordinaire"},
        {folder, "est un dossier"},
    };
    for (const auto &c : cases) {
        // Every case shares one target; each must fail, so the target never exists between cases.
        const QString target = env.path() + QStringLiteral("/stored.jpg");
        const CliRun run = RunCli({QStringLiteral("picture"), QStringLiteral("store"), c.source, target});
        EXPECT_EQ(run.exitCode, 1) << c.source.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.said))) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("libpng"))) << run.errors.toStdString();
        // Exactly one newline: the French line alone, with nothing from the decoder added.
        EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// Beyond what the format holds, the JPEG encoder says so before it starts.
TEST(InputMessages, AJpegWiderThanTheFormatHoldsIsSaidToBeTooLarge)
{
    // Only the width passes the limit, by one point; the height of 2 stays well within it.
    QImage strip(kJpegMaxSide + 1, 2, QImage::Format_RGB888);
    strip.fill(Qt::white);
    try {
        EncodeJpeg(strip, 80);
        ADD_FAILURE() << "encoded";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), JpegTooLargeText(kJpegMaxSide + 1, 2));
    }
}

// A full-text query is a text, "-exclu" included: never an unknown option.
TEST(InputMessages, AFullTextQueryBeginningWithADashIsTheQuery)
{
    TempHome env;
    CliRun run = RunCli({QStringLiteral("init")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    Database db;
    // Takes the text after "database_file: " in the output of init, up to the end of that line.
    db.openFile(run.out.section(QStringLiteral("database_file: "), 1).section(QLatin1Char('\n'), 0, 0));
    db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse')"));
    // Both titles carry "grève" and only article 30 carries SNCF, so a query excluding "sncf" must
    // list 31 alone.
    db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Title) VALUES (30, 7, 'La grève de la SNCF'), "
                           "(31, 7, 'La grève des postes')"));
    IndexArticles(db, {30, 31});
    db.close();
    const QStringList dossier = {QStringLiteral("--dossier"), QStringLiteral("Presse")};
    // The query first, after the options, and after "--": all three must read as the same query.
    const QList<QStringList> forms = {
        QStringList{QStringLiteral("fulltext"), QStringLiteral("-sncf grève")} + dossier,
        QStringList{QStringLiteral("fulltext")} + dossier + QStringList{QStringLiteral("-sncf grève")},
        QStringList{QStringLiteral("fulltext")} + dossier +
            QStringList{QStringLiteral("--"), QStringLiteral("-sncf grève")},
    };
    for (const QStringList &args : forms) {
        run = RunCli(args);
        EXPECT_EQ(run.exitCode, 0) << args.join(QLatin1Char(' ')).toStdString() << ": "
                                   << run.errors.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("31\tLa grève des postes\tLa [grève] des postes\n"))
            << args.join(QLatin1Char(' ')).toStdString();
    }
    // A misspelt option is still one when a query is there too.
    run = RunCli({QStringLiteral("fulltext"), QStringLiteral("grève"), QStringLiteral("--limt"),
                  QStringLiteral("3"), QStringLiteral("--dossier"), QStringLiteral("Presse")});
    // Exit code 2 shows "--limt" is refused as an unknown option rather than joined to the query.
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
}
