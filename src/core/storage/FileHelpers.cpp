#include "storage/FileHelpers.h"

#include "storage/FileErrorText.h"
#include "storage/TextHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMimeDatabase>
#include <QObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

QString WithTrailingBackslash(const QString &path)
{
    if (path.isEmpty())
        throw std::invalid_argument("WithTrailingBackslash: empty path");
    if (path.endsWith(u'/') || path.endsWith(u'\\'))
        return path;
    return path + u'/';
}

QStringList ListFiles(const QString &folder, const QString &mask)
{
    // Windows reads "*.*" as every file, extension or not.
    const QString filter = (mask.isEmpty() || mask == QLatin1String("*.*")) ? QStringLiteral("*") : mask;
    QDir dir(folder);
    dir.setNameFilters({filter});
    // Neither QDir::Hidden nor QDir::System: hidden files, sockets and broken links stay out.
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

void CopyFiles(const QString &source, const QString &target, const QString &mask)
{
    const QString from = WithTrailingBackslash(source);
    const QString to = WithTrailingBackslash(target);
    for (const QString &name : ListFiles(source, mask)) {
        std::error_code error;
        std::filesystem::copy_file(QFile::encodeName(from + name).toStdString(),
                                   QFile::encodeName(to + name).toStdString(),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            throw std::runtime_error(QStringLiteral("Impossible de copier le fichier %1 vers %2 : %3")
                                         .arg(from + name, to, SystemErrorText(error))
                                         .toStdString());
    }
}

bool DeleteFiles(const QString &folder, const QString &mask)
{
    const QString dir = WithTrailingBackslash(folder);
    bool allDeleted = true;
    for (const QString &name : ListFiles(folder, mask)) {
        if (!QFile::remove(dir + name))
            allDeleted = false;
    }
    return allDeleted;
}

qint64 FileSizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString InsertBeforeExtension(const QString &path, const QString &text)
{
    const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString folder = path.left(slash + 1);
    QString name = path.mid(slash + 1);
    const qsizetype point = name.indexOf(u'.');
    name.insert(point < 0 ? name.size() : point, text);
    return folder + name;
}

void SaveTextFile(const QString &path, const QString &text)
{
    QByteArray bytes;
    for (const QString &line : SplitLines(text))
        bytes += line.toUtf8() + "\r\n";
    SaveBytesFile(path, bytes);
}

void SaveBytesFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Impossible d'écrire le fichier %1 : %2")
                                     .arg(path, FileErrorText(file))
                                     .toStdString());
}

QString ExeFileName()
{
    return QCoreApplication::applicationFilePath().toLower();
}

QString TempFolder()
{
    return WithTrailingBackslash(QDir::tempPath());
}

QString DocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return WithTrailingBackslash(documents);
}

QString ProgramFilesFolder()
{
#ifdef Q_OS_WIN
    const QString folder = qEnvironmentVariable("ProgramFiles");
    if (!folder.isEmpty())
        return WithTrailingBackslash(QDir::fromNativeSeparators(folder));
#endif
    return QStringLiteral("/usr/");
}

QString WindowsFolder()
{
#ifdef Q_OS_WIN
    const QString folder = qEnvironmentVariable("WINDIR");
    if (!folder.isEmpty())
        return WithTrailingBackslash(QDir::fromNativeSeparators(folder));
#endif
    // The system's own configuration folder stands for it elsewhere.
    return QStringLiteral("/etc/");
}

namespace {

// Mail programs honour fields such as "attach=" or "attachment=" in a mail
// address and join the named local file to the new message: a hostile link
// would send the user's files away. Only the fields of a message are kept.
QString mailOnly(const QString &link)
{
    const qsizetype question = link.indexOf(QLatin1Char('?'));
    if (question < 0)
        return link;
    static const QStringList fields = {QStringLiteral("to"),   QStringLiteral("cc"),
                                       QStringLiteral("bcc"),  QStringLiteral("subject"),
                                       QStringLiteral("body"), QStringLiteral("in-reply-to")};
    QStringList kept;
    for (const QString &pair : link.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString name =
            QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 0, 0).toUtf8()).trimmed().toLower();
        if (fields.contains(name))
            kept << pair;
    }
    return kept.isEmpty() ? link.left(question) : link.left(question + 1) + kept.join(QLatin1Char('&'));
}

} // namespace

QString UrlForOpening(const QString &address)
{
    // Only the web, file transfer and mail schemes are handed to the desktop
    // as they are, whatever the case of their letters ("HTTPS://"). Anything
    // else is read as a web address: a link taken from an article or an
    // import must never open a local file ("file:") or start a program
    // through another scheme's handler.
    const QString link = address.trimmed();
    static const char *const schemes[] = {"http://", "https://", "ftp://"};
    for (const char *scheme : schemes) {
        if (link.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return link;
    }
    if (link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return mailOnly(link);
    // "//host/path" names its host already.
    if (link.startsWith(QLatin1String("//")))
        return QStringLiteral("http:") + link;
    return QStringLiteral("http://") + link;
}

bool OpenUrl(const QString &address)
{
    if (address.trimmed().isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl(UrlForOpening(address), QUrl::TolerantMode));
}

bool HasProgramToOpen(const QString &filePath)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString mime = QMimeDatabase().mimeTypeForFile(filePath).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mime});
    if (!query.waitForStarted(3000))
        return true;
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    if (query.exitStatus() != QProcess::NormalExit)
        return true;
    return !query.readAllStandardOutput().trimmed().isEmpty();
#else
    Q_UNUSED(filePath);
    return true;
#endif
}

QString NoProgramToOpenText(const QString &filePath)
{
    return QStringLiteral("Aucun programme ne peut ouvrir le fichier \"") +
           QDir::toNativeSeparators(filePath) + QStringLiteral("\".");
}

bool OpenMail(const QString &address)
{
    return QDesktopServices::openUrl(
        QUrl(mailOnly(QStringLiteral("mailto:") + address.trimmed()), QUrl::TolerantMode));
}

bool OpenHelp(const QString &helpFilePath)
{
    if (!QFileInfo(helpFilePath).isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(helpFilePath));
}

QObject *FindComponentByName(QObject *window, const QString &name)
{
    if (!window)
        return nullptr;
    const QList<QObject *> found = window->findChildren<QObject *>(name, Qt::FindChildrenRecursively);
    return found.isEmpty() ? nullptr : found.last();
}

bool ReplaceFile(const QString &from, const QString &to, std::error_code &error)
{
    auto fsPath = [](const QString &path) {
        const QByteArray utf8 = path.toUtf8();
        return std::filesystem::path(std::u8string(utf8.cbegin(), utf8.cend()));
    };
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return !error;
}

bool OpenForWritingNoFollow(QFile &file, std::error_code &error)
{
    error.clear();
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(file.fileName());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = std::make_error_code(std::errc::io_error);
        return false;
    }
    return true;
#else
    // Elsewhere a link in the way is refused before the open.
    if (QFileInfo(file.fileName()).isSymbolicLink()) {
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return false;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = std::make_error_code(std::errc::io_error);
        return false;
    }
    return true;
#endif
}

bool RemoveSymbolicLinks(const QString &folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (QFileInfo(path).isSymbolicLink())
        return QFile::remove(path);
    bool removed = true;
    const QDir dir(path);
    // Hidden and System too: a dangling link is a "system" entry to QDir.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        if (entry.isSymbolicLink() && !QFile::remove(entry.absoluteFilePath()))
            removed = false;
    return removed;
}

namespace {

// An empty lock file that has not changed for a while: its program was
// ended between creating the file and writing its details into it, which
// takes a moment. Nobody would ever remove it. (A file we merely cannot
// read, another user's, is not empty and stays respected.)
bool isAbandonedLock(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() == 0 &&
           qAbs(info.lastModified().secsTo(QDateTime::currentDateTime())) > 10;
}

} // namespace

bool TakeFileLock(QLockFile &lock)
{
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return true;
    const QString path = lock.fileName();
    if (lock.error() != QLockFile::LockFailedError || !isAbandonedLock(path))
        return false;
    // Taken over under a lock of its own, as QLockFile does for a dead
    // process: two programs starting together never remove each other's.
    QLockFile removal(path + QStringLiteral(".rmlock"));
    return removal.tryLock(0) && isAbandonedLock(path) && QFile::remove(path) && lock.tryLock(0);
}
