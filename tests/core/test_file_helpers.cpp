/*
 * Checks the storage helpers that shape paths, turn typed addresses into links for the desktop,
 * find named objects in an object tree, and list, copy, delete, measure and write files. Path and
 * address cases are tables run through one loop each. Folder tests use a fixture that builds a
 * fresh temporary directory with source and target folders before each test, and fillSource seeds
 * names that probe case, hidden files, a name without a point and a folder matching the mask.
 */
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(FileHelpersTest, WithTrailingBackslash)
{
    // A separator is added only when the path lacks one; a trailing backslash already counts, and
    // an empty path throws std::invalid_argument.
    EXPECT_EQ(WithTrailingBackslash("/data"), QString("/data/"));
    EXPECT_EQ(WithTrailingBackslash("/data/"), QString("/data/"));
    EXPECT_EQ(WithTrailingBackslash("C:\\Data\\"), QString("C:\\Data\\"));
    EXPECT_THROW(WithTrailingBackslash(""), std::invalid_argument);
}

// Only the file name is searched for its first point: dots in folders such as v1.2 or Data.old are
// skipped, Doc.tar.gz becomes Doc_s.tar.gz, and a name without a point takes the suffix at its
// end.
TEST(FileHelpersTest, InsertBeforeExtensionUsesTheFirstPointOfTheFileName)
{
    const struct
    {
        QString path;
        QString expected;
    } cases[] = {
        {"/data/Images/Doc17.jpg", "/data/Images/Doc17_s.jpg"},
        {"/data/v1.2/Doc.tar.gz", "/data/v1.2/Doc_s.tar.gz"},
        {"/data/v1.2/Doc", "/data/v1.2/Doc_s"},
        {"C:\\Data.old\\Doc.jpg", "C:\\Data.old\\Doc_s.jpg"},
        {"Doc.jpg", "Doc_s.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InsertBeforeExtension(c.path, "_s"), c.expected);
}

TEST(FileHelpersTest, UrlForOpening)
{
    const struct
    {
        QString address;
        QString expected;
    } cases[] = {
        {"www.example.fr", "http://www.example.fr"},
        {"http://www.example.fr", "http://www.example.fr"},
        {"HTTP://www.example.fr", "HTTP://www.example.fr"},
        {"Https://www.example.fr", "Https://www.example.fr"},
        {"https://www.example.fr", "https://www.example.fr"},
        {"ftp://ftp.example.fr", "ftp://ftp.example.fr"},
        {"FTP://ftp.example.fr", "FTP://ftp.example.fr"},
        {"mailto:redaction@example.fr", "mailto:redaction@example.fr"},
        {"MailTo:redaction@example.fr", "MailTo:redaction@example.fr"},
        // No other scheme reaches the desktop: local files and programs stay shut.
        {"file:///etc/passwd", "http://file:///etc/passwd"},
        {"FILE:/home/user/.ssh/id_rsa", "http://FILE:/home/user/.ssh/id_rsa"},
        {"smb://serveur/partage", "http://smb://serveur/partage"},
        {"javascript:alert(1)", "http://javascript:alert(1)"},
        {"httpx://www.example.fr", "http://httpx://www.example.fr"},
        // Blanks around a pasted link are not part of it.
        {" http://www.example.fr\t", "http://www.example.fr"},
        {"  www.example.fr ", "http://www.example.fr"},
        {"//www.example.fr/page", "http://www.example.fr/page"},
        // A mail link may fill in a message, never join a local file to it.
        {"mailto:a@example.fr?attach=/home/user/.ssh/id_rsa", "mailto:a@example.fr"},
        {"MAILTO:a@example.fr?subject=Revue&Attachment=%2Fetc%2Fpasswd&body=Bonjour",
         "MAILTO:a@example.fr?subject=Revue&body=Bonjour"},
        {"mailto:a@example.fr?%61ttach=/etc/passwd&cc=b@example.fr", "mailto:a@example.fr?cc=b@example.fr"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UrlForOpening(c.address), c.expected) << c.address.toStdString();
        // What the desktop is handed is a web, file transfer or mail address.
        const QString scheme = QUrl(UrlForOpening(c.address), QUrl::TolerantMode).scheme();
        EXPECT_TRUE(QStringList({"http", "https", "ftp", "mailto"}).contains(scheme))
            << c.address.toStdString() << " -> " << scheme.toStdString();
    }
}

TEST(FileHelpersTest, NothingToOpen)
{
    // The help path lies in a new temporary folder, so it cannot exist and OpenHelp must return
    // false.
    EXPECT_FALSE(OpenUrl(""));
    EXPECT_FALSE(OpenUrl("   "));
    QTemporaryDir dir;
    EXPECT_FALSE(OpenHelp(dir.filePath("doc.chm")));
    EXPECT_EQ(kHelpFileMissingText, QString("Le fichier d'aide est introuvable !"));
}

TEST(FileHelpersTest, SystemFoldersEndWithASeparator)
{
    // Each folder must end with a forward slash so a file name can be appended directly; only the
    // temporary folder must also exist.
    for (const QString &folder : {TempFolder(), DocumentsFolder(), ProgramFilesFolder()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(folder.endsWith(u'/'));
    }
    EXPECT_TRUE(QFileInfo(TempFolder()).isDir());
}

// A later exact, case-sensitive match replaces an earlier one: from window, whose own name matches
// first, the child direct added after panel wins; from panel only inPanel is seen.
TEST(FileHelpersTest, FindComponentByNameReturnsTheLastExactMatch)
{
    QObject window;
    window.setObjectName("Btn_Add");
    auto *panel = new QObject(&window);
    auto *inPanel = new QObject(panel);
    inPanel->setObjectName("Btn_Add");
    auto *direct = new QObject(&window);
    direct->setObjectName("Btn_Add");

    EXPECT_EQ(FindComponentByName(&window, "Btn_Add"), direct);
    EXPECT_EQ(FindComponentByName(panel, "Btn_Add"), inPanel);
    EXPECT_EQ(FindComponentByName(&window, "btn_add"), nullptr);
    EXPECT_EQ(FindComponentByName(nullptr, "Btn_Add"), nullptr);
}

class FileHelpersFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_source = m_dir.filePath("source");
        m_target = m_dir.filePath("target");
        ASSERT_TRUE(QDir().mkpath(m_source));
        ASSERT_TRUE(QDir().mkpath(m_target));
    }

    // ASSERT_TRUE here returns only from this helper, so a failed open does not stop the calling
    // test; WriteOnly drops any earlier content.
    static void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Pictures in both cases, one other file, a hidden file and a folder that matches the mask.
    void fillSource()
    {
        write(m_source + "/Doc1.jpg", "un");
        write(m_source + "/Doc2.JPG", "deux");
        write(m_source + "/File3.f", "trois");
        write(m_source + "/.Doc4.jpg", "cache");
        write(m_source + "/LISEZMOI", "sans extension");
        // Dossier.jpg matches *.jpg, so listing and deleting are seen to skip folders.
        ASSERT_TRUE(QDir(m_source).mkdir("Dossier.jpg"));
    }

    QTemporaryDir m_dir;
    QString m_source;
    QString m_target;
};

TEST_F(FileHelpersFolderTest, ListFilesMatchesPlainVisibleFilesWithoutRegardToCase)
{
    fillSource();
    // Names come in name order with the mask case ignored; the hidden .Doc4.jpg and the folder are
    // left out, and *.* below also lists LISEZMOI, which has no point.
    EXPECT_EQ(ListFiles(m_source, "*.jpg"), QStringList({"Doc1.jpg", "Doc2.JPG"}));
    EXPECT_EQ(ListFiles(m_source + "/", "*.F"), QStringList({"File3.f"}));
    EXPECT_EQ(ListFiles(m_source, "*.*"), QStringList({"Doc1.jpg", "Doc2.JPG", "File3.f", "LISEZMOI"}));
    EXPECT_EQ(ListFiles(m_source, "Doc?.jpg"), QStringList({"Doc1.jpg", "Doc2.JPG"}));
    EXPECT_TRUE(ListFiles(m_dir.filePath("missing"), "*.*").isEmpty());
}

TEST_F(FileHelpersFolderTest, CopyFilesOverwritesAndCopiesOnlyMatchingFiles)
{
    fillSource();
    // The longer old content shows the copy replaces the file rather than writing over its start.
    write(m_target + "/Doc1.jpg", "ancienne version, plus longue");
    CopyFiles(m_source, m_target, "*.jpg", WritePurpose::OwnFile);
    EXPECT_EQ(read(m_target + "/Doc1.jpg"), QByteArray("un"));
    EXPECT_EQ(read(m_target + "/Doc2.JPG"), QByteArray("deux"));
    EXPECT_FALSE(QFile::exists(m_target + "/File3.f"));
    EXPECT_FALSE(QFile::exists(m_target + "/.Doc4.jpg"));
}

TEST_F(FileHelpersFolderTest, CopyFilesReportsAFailedCopy)
{
    fillSource();
    // try/catch rather than EXPECT_THROW lets the message be checked; copying into a missing
    // folder must throw std::runtime_error.
    try {
        CopyFiles(m_source, m_dir.filePath("missing"), "*.jpg", WritePurpose::OwnFile);
        ADD_FAILURE() << "the copy into a missing folder was reported as done";
    } catch (const std::runtime_error &e) {
        // The reason reaches the user in French, not as the system's English text.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("fichier ou dossier introuvable"));
    }
}

TEST_F(FileHelpersFolderTest, DeleteFilesRemovesOnlyMatchingFiles)
{
    fillSource();
    EXPECT_TRUE(DeleteFiles(m_source, "*.jpg"));
    // Hidden entries and folders are listed too, so the hidden picture and Dossier.jpg are seen to
    // survive; sets make the order irrelevant.
    const QStringList left = QDir(m_source).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
              QSet<QString>({"File3.f", ".Doc4.jpg", "LISEZMOI", "Dossier.jpg"}));
}

TEST_F(FileHelpersFolderTest, FileSizeOf)
{
    write(m_source + "/a.txt", "12345");
    EXPECT_EQ(FileSizeOf(m_source + "/a.txt"), 5);
    // Missing files and folders both give 0 rather than an error.
    EXPECT_EQ(FileSizeOf(m_source + "/missing.txt"), 0);
    EXPECT_EQ(FileSizeOf(m_source), 0);
}

TEST_F(FileHelpersFolderTest, SaveTextFileEndsEveryLineWithCrLf)
{
    const QString path = m_target + "/Avertissement.txt";
    write(path, "ancien contenu bien plus long que le nouveau");
    // Lone CR, lone LF and CRLF all become CRLF, a CRLF follows the last line, and the longer old
    // content leaves no tail: \r\r yields two line ends.
    SaveTextFile(path, "ATTENTION\r\rCe répertoire\nContact\r\nfin", WritePurpose::OwnFile);
    EXPECT_EQ(read(path), QString("ATTENTION\r\n\r\nCe répertoire\r\nContact\r\nfin\r\n").toUtf8());

    SaveTextFile(path, "admin", WritePurpose::OwnFile);
    EXPECT_EQ(read(path), QByteArray("admin\r\n"));

    EXPECT_THROW(SaveTextFile(m_dir.filePath("missing/write.tmp"), "admin", WritePurpose::OwnFile),
                 std::runtime_error);
}
