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
#include <QStandardPaths>
#include <QUrl>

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
    // Neither QDir::Hidden nor QDir::System: hidden files, sockets and broken
    // links stay out; NoSymLinks: a link is never followed out of the folder.
    dir.setFilter(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

void CopyFiles(const QString &source, const QString &target, const QString &mask, WritePurpose purpose)
{
    const QString from = WithTrailingBackslash(source);
    const QString to = WithTrailingBackslash(target);
    for (const QString &name : ListFiles(source, mask)) {
        try {
            CopyGuardedFile(from + name, to + name, purpose);
        } catch (const std::exception &e) {
            throw std::runtime_error(QStringLiteral("Impossible de copier le fichier %1 vers %2 : %3")
                                         .arg(from + name, to, QString::fromUtf8(e.what()))
                                         .toStdString());
        }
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

void SaveTextFile(const QString &path, const QString &text, WritePurpose purpose)
{
    QByteArray bytes;
    for (const QString &line : SplitLines(text))
        bytes += line.toUtf8() + "\r\n";
    SaveBytesFile(path, bytes, purpose);
}

void SaveBytesFile(const QString &path, const QByteArray &bytes, WritePurpose purpose)
{
    WriteGuardedFile(path, bytes, purpose);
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

bool ReplaceFile(const QString &from, const QString &to, std::error_code &error, WritePurpose purpose)
{
    return MoveGuardedFile(from, to, purpose, error);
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
