/*
 * Checks each path the program writes and carries the write out, so that a Replace-mode failure
 * leaves the target as it was. checkTarget holds every refusal: an empty path, an output inside a
 * protected place, a link, anything but a regular file or a new name, and an existing output that
 * the installed replace question does not approve. The protected places, the replace question and
 * the approved paths live in one process-wide Installed record behind one mutex. GuardedFile calls
 * checkTarget with the question on open and again without it on commit, just before renaming its
 * exclusive temporary file over the target; the free helpers at the end are built on GuardedFile
 * or on checkTarget.
 */
#include "storage/WriteGuard.h"

#include "storage/FileErrorText.h"
#include "storage/InputLimits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

namespace {

// The state shared by every caller of the guard; each read or write of it in this file happens
// under installedMutex().
struct Installed
{
    // Compared by RemovePlaces, so that only the owner installed last can clear the places.
    const void *owner = nullptr;
    std::function<ProtectedPlaces()> places;
    ReplaceQuestion question;
    // Absolute paths the user agreed to replace; nothing here removes one, so a path once approved
    // is not asked about again in this run.
    QSet<QString> approved;
};

QMutex &installedMutex()
{
    // A function-local static, built on first use, so the mutex exists before any other static
    // needs it.
    static QMutex mutex;
    return mutex;
}

Installed &installed()
{
    static Installed value;
    return value;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Goes through UTF-8 into a char8_t path, so std::filesystem reaches the same name Qt shows,
// whatever the platform's narrow encoding.
std::filesystem::path fsPath(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(utf8.cbegin(), utf8.cend()));
}

// What stands at a path, the link itself and not what it points to.
enum class Entry { None, Regular, Link, Other };

Entry entryAt(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // lstat does not follow a link; any failure of it, not only a missing name, reads as None.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Entry::None;
    if (S_ISLNK(st.st_mode))
        return Entry::Link;
    return S_ISREG(st.st_mode) ? Entry::Regular : Entry::Other;
#else
    // isSymLink is asked before exists(), because exists() follows the link and a dangling link
    // would otherwise read as None.
    const QFileInfo info(path);
    if (info.isSymLink())
        return Entry::Link;
    if (!info.exists())
        return Entry::None;
    return info.isFile() ? Entry::Regular : Entry::Other;
#endif
}

// The path as the file system reaches it: links followed, also for a file
// still to be written (its folder's real path) and for a dangling link.
QString reachedPath(const QString &path, int depth = 0)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty when nothing exists at the end of the path, as for a file still
    // to be written.
    if (!canonical.isEmpty())
        return canonical;
    // A dangling link is followed by hand, its target taken relative to the link's folder, at most
    // 16 levels deep, so that a loop of links ends.
    if (info.isSymLink() && depth < 16)
        return reachedPath(QFileInfo(info.absolutePath(), info.symLinkTarget()).absoluteFilePath(),
                           depth + 1);
    // E.g. a new "/data/out.pdf" where /data is a link to /mnt/d gives "/mnt/d/out.pdf"; a folder
    // that does not exist either is only cleaned.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + QLatin1Char('/') +
           info.fileName();
}

QString reachedFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist keeps its cleaned absolute path, so comparisons still work on
    // it.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

bool isInside(const QString &path, const QString &folder)
{
    // Case-insensitive; the added slash keeps "/a/bc" from counting as inside "/a/b", while "/a/b"
    // itself counts.
    return path.compare(folder, Qt::CaseInsensitive) == 0 ||
           path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'),
                           Qt::CaseInsensitive);
}

bool matchesMask(const QString &name, const QStringList &masks)
{
    // No masks means every name in the folder is held.
    if (masks.isEmpty())
        return true;
    for (const QString &mask : masks) {
        // Each mask is compiled again on each call; the wildcard pattern must match the whole
        // name, so "*.db" holds "Base.DB" but not "Base.db.txt".
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(name).hasMatch())
            return true;
    }
    return false;
}

QString cannotWriteText(const QString &path, const QString &reason)
{
    return QStringLiteral("Impossible d'écrire le fichier « %1 » : %2").arg(shown(path), reason);
}

[[noreturn]] void refuse(const QString &text)
{
    // toStdString gives UTF-8, so the French text keeps its accents for whoever catches the
    // exception.
    throw WriteRefused(text.toStdString());
}

// The refusals of the guard; `ask` is false when the answer was given already.
void checkTarget(const QString &path, WritePurpose purpose, bool ask)
{
    // Refused before the file system is looked at.
    if (path.isEmpty())
        refuse(QStringLiteral("Aucun fichier n'est indiqué : rien n'a été écrit."));
    // Only outputs are checked against the protected places; OwnFile and WorkFile may write there.
    if (purpose == WritePurpose::Output) {
        if (const auto place = WriteGuard::ProtectedPlaceOf(path, WriteGuard::CurrentPlaces()))
            refuse(
                QStringLiteral("Le fichier « %1 » est %2 : choisissez un autre fichier. Rien n'a été écrit.")
                    .arg(shown(path), place->what));
    }
    Entry entry = entryAt(path);
    if (entry == Entry::Link) {
        // For a work file the link is deleted and the name then treated as a new one; when the
        // removal fails, or for any other purpose, the link is refused.
        if (purpose == WritePurpose::WorkFile && QFile::remove(path))
            entry = Entry::None;
        else
            refuse(QStringLiteral("Le fichier « %1 » est un lien symbolique : le programme n'écrit jamais "
                                  "à travers un lien. Choisissez un autre fichier. Rien n'a été écrit.")
                       .arg(shown(path)));
    }
    if (entry == Entry::Other)
        refuse(QStringLiteral("« %1 » n'est pas un fichier ordinaire (un dossier, un périphérique ou un "
                              "tube) : choisissez un autre fichier. Rien n'a été écrit.")
                   .arg(shown(path)));
    // A new name is never asked about; an existing regular output is asked only when ask is true
    // and the path is not approved yet.
    if (entry == Entry::Regular && purpose == WritePurpose::Output && ask &&
        !WriteGuard::IsReplaceApproved(path)) {
        // The question is copied under the lock and called after the lock is released, so that
        // ask, refusal and ApproveReplace, which takes the same mutex again, run unlocked.
        ReplaceQuestion question;
        {
            QMutexLocker lock(&installedMutex());
            question = installed().question;
        }
        // With no ask installed the answer is always no.
        if (!question.ask || !question.ask(path))
            refuse(question.refusal ? question.refusal(path) : WriteGuard::ReplaceRefusedText(path));
        // Recorded so that the recheck at commit and later writes to the same path in this run
        // pass without asking.
        WriteGuard::ApproveReplace(path);
    }
}

} // namespace

namespace WriteGuard {

void InstallPlaces(const void *owner, std::function<ProtectedPlaces()> places)
{
    QMutexLocker lock(&installedMutex());
    // Replaces whatever owner and places were installed before.
    installed().owner = owner;
    installed().places = std::move(places);
}

void RemovePlaces(const void *owner)
{
    QMutexLocker lock(&installedMutex());
    // An owner replaced meanwhile by another leaves the newer one in place.
    if (installed().owner != owner)
        return;
    installed().owner = nullptr;
    installed().places = nullptr;
}

ProtectedPlaces CurrentPlaces()
{
    std::function<ProtectedPlaces()> places;
    {
        QMutexLocker lock(&installedMutex());
        // Copied under the lock and called outside it, so the owner's function runs without the
        // mutex; with none installed, nothing is protected.
        places = installed().places;
    }
    return places ? places() : ProtectedPlaces();
}

void SetReplaceQuestion(ReplaceQuestion question)
{
    QMutexLocker lock(&installedMutex());
    installed().question = std::move(question);
}

QString ReplaceRefusedText(const QString &path)
{
    return QStringLiteral("Le fichier « %1 » existe déjà : ajoutez --replace pour le remplacer. Rien n'a été "
                          "écrit.")
        .arg(shown(path));
}

void ApproveReplace(const QString &path)
{
    QMutexLocker lock(&installedMutex());
    // Keyed on the absolute path without resolving links, so two names reaching one file are
    // approved separately.
    installed().approved.insert(QFileInfo(path).absoluteFilePath());
}

bool IsReplaceApproved(const QString &path)
{
    QMutexLocker lock(&installedMutex());
    return installed().approved.contains(QFileInfo(path).absoluteFilePath());
}

std::unique_ptr<ProtectedPlace> ProtectedPlaceOf(const QString &path, const ProtectedPlaces &places)
{
    // The path as named (its folder's real path) and, for a link, where it leads.
    const QFileInfo info(path);
    // The folder is resolved but the last name kept, so that a link standing at the path is itself
    // tested.
    const QString asNamed = reachedFolder(info.absolutePath()) + QLatin1Char('/') + info.fileName();
    QStringList candidates{asNamed};
    const QString reached = reachedPath(path);
    // The reached path is tested too only when it differs, case aside.
    if (reached.compare(asNamed, Qt::CaseInsensitive) != 0)
        candidates << reached;
    QStringList open;
    for (const QString &folder : places.openFolders)
        open << reachedFolder(folder);
    for (const ProtectedPlace &place : places.places) {
        // A place with an empty path holds nothing.
        if (place.path.isEmpty())
            continue;
        for (const QString &candidate : std::as_const(candidates)) {
            bool held = false;
            if (!place.folder) {
                // A single file is held when the candidate equals the reached path of the place.
                held = candidate.compare(reachedPath(place.path), Qt::CaseInsensitive) == 0;
            } else {
                const QString folder = reachedFolder(place.path);
                // E.g. protected "/d" with open folder "/d/Backup": "/d/Backup/x.zip" is let in,
                // "/d/base.db" stays held; an open folder equal to the protected one exempts
                // nothing.
                held =
                    isInside(candidate, folder) && matchesMask(QFileInfo(candidate).fileName(), place.masks);
                // An open folder inside this one lets outputs in.
                for (const QString &exempt : std::as_const(open))
                    if (held && isInside(exempt, folder) &&
                        exempt.compare(folder, Qt::CaseInsensitive) != 0 && isInside(candidate, exempt))
                        held = false;
            }
            // Places are tried in list order and the first that holds the path is returned, as a
            // copy.
            if (held)
                return std::make_unique<ProtectedPlace>(place);
        }
    }
    return nullptr;
}

void Check(const QString &path, WritePurpose purpose)
{
    checkTarget(path, purpose, true);
}

void CheckWithoutQuestion(const QString &path, WritePurpose purpose)
{
    checkTarget(path, purpose, false);
}

} // namespace WriteGuard

GuardedFile::GuardedFile(const QString &path, WritePurpose purpose, Mode mode)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_purpose(purpose)
    , m_mode(mode)
{
    // An empty name stays empty instead of becoming an absolute path, so that checkTarget still
    // refuses it as unnamed.
    if (path.isEmpty())
        m_path.clear();
}

GuardedFile::~GuardedFile()
{
    // Uncommitted, the temporary file is removed; in Append mode only the file is closed and the
    // bytes already written stay.
    if (!m_committed)
        cancel();
}

void GuardedFile::open()
{
    checkTarget(m_path, m_purpose, true);
    m_file = std::make_unique<QFile>();
    const QFileInfo target(m_path);
#ifdef Q_OS_UNIX
    int fd = -1;
    if (m_mode == Mode::Append) {
        // Non-blocking, so that a pipe put there meanwhile cannot hold the open.
        fd = ::open(QFile::encodeName(m_path).constData(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        // fstat checks what the descriptor actually opened, not what the name shows now.
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            refuse(QStringLiteral("« %1 » n'est pas un fichier ordinaire : rien n'a été écrit.")
                       .arg(shown(m_path)));
        }
        // Once the file is known to be regular, blocking is restored so later writes wait
        // normally.
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        // The temporary name is ".<name>.<random in base 36>.tmp" in the target's folder, so the
        // rename stays within one file system; O_EXCL fails on a name taken, which is tried again
        // up to 100 times, while any other error stops at once.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            m_temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                          QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate(), 36) +
                          QStringLiteral(".tmp");
            fd = ::open(QFile::encodeName(m_temporary).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        struct stat st;
        // A file replaced keeps its permissions.
        if (fd >= 0 && ::stat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, st.st_mode & 07777);
    }
    // m_temporary is cleared so that cancel() never removes a name this object did not create.
    if (fd < 0) {
        const std::error_code error(errno, std::generic_category());
        m_temporary.clear();
        throw std::runtime_error(cannotWriteText(m_path, SystemErrorText(error)).toStdString());
    }
    // With AutoCloseHandle the QFile owns the descriptor from here; when open fails it is closed
    // by hand.
    if (!m_file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error(cannotWriteText(m_path, FileErrorText(*m_file)).toStdString());
    }
#else
    // Without O_NOFOLLOW the target was checked just above (no link, a regular
    // file or a new name); these are the guard's own opens, the only ones.
    if (m_mode == Mode::Append) {
        m_file->setFileName(m_path);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error(cannotWriteText(m_path, FileErrorText(*m_file)).toStdString());
    } else {
        bool opened = false;
        for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
            m_temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                          QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate(), 36) +
                          QStringLiteral(".tmp");
            m_file->setFileName(m_temporary);
            // NewOnly creates the file exclusively, the same role O_EXCL has on Unix; here every
            // failure is tried again, up to 100 names.
            opened = m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        if (!opened) {
            // Cleared so that cancel() does not remove a file this object did not create.
            m_temporary.clear();
            throw std::runtime_error(cannotWriteText(m_path, FileErrorText(*m_file)).toStdString());
        }
    }
#endif
}

QIODevice &GuardedFile::device()
{
    if (!m_file)
        throw std::logic_error("GuardedFile::device before open");
    return *m_file;
}

void GuardedFile::write(const QByteArray &bytes)
{
    // A short write counts as a failure.
    if (device().write(bytes) != bytes.size())
        throw std::runtime_error(cannotWriteText(m_path, FileErrorText(*m_file)).toStdString());
}

void GuardedFile::closeForLibrary()
{
    // After this, commit() skips the flush and goes straight to the recheck and the rename of
    // whatever the library wrote into temporaryPath().
    if (m_file && m_file->isOpen())
        m_file->close();
}

void GuardedFile::commit()
{
    if (!m_file)
        throw std::logic_error("GuardedFile::commit before open");
    if (m_file->isOpen()) {
        bool ok = m_file->flush();
#ifdef Q_OS_UNIX
        // Scratch files of a work folder need not reach the disk first.
        if (m_purpose != WritePurpose::WorkFile)
            ok = ok && ::fsync(m_file->handle()) == 0;
#endif
        // The error text is taken before close(), from the state the flush left.
        const QString reason = FileErrorText(*m_file);
        m_file->close();
        // Any failure removes the temporary file before throwing, so the target is untouched.
        if (!ok || m_file->error() != QFileDevice::NoError) {
            cancel();
            throw std::runtime_error(cannotWriteText(m_path, reason).toStdString());
        }
    }
    // In Append mode the target itself was written: nothing is renamed.
    if (m_mode == Mode::Append) {
        m_committed = true;
        return;
    }
    // What stands there may have changed since the open: checked again,
    // without asking again.
    try {
        checkTarget(m_path, m_purpose, false);
    } catch (...) {
        cancel();
        throw;
    }
    std::error_code error;
    // The rename replaces an existing target in one step; on failure the temporary file is removed
    // and the target stays.
    std::filesystem::rename(fsPath(m_temporary), fsPath(m_path), error);
    if (error) {
        cancel();
        throw std::runtime_error(cannotWriteText(m_path, SystemErrorText(error)).toStdString());
    }
    // Cleared so that the destructor's cancel() has nothing left to remove.
    m_temporary.clear();
    m_committed = true;
}

void GuardedFile::cancel()
{
    // Can run more than once: the temporary name is cleared after the removal, and errors of the
    // removal are ignored.
    if (m_file && m_file->isOpen())
        m_file->close();
    if (!m_temporary.isEmpty()) {
        std::error_code ignored;
        std::filesystem::remove(fsPath(m_temporary), ignored);
        m_temporary.clear();
    }
}

void WriteGuardedFile(const QString &path, const QByteArray &bytes, WritePurpose purpose)
{
    // Any throw before commit leaves the file to its destructor, which removes the temporary file.
    GuardedFile file(path, purpose);
    file.open();
    file.write(bytes);
    file.commit();
}

void CopyGuardedFile(const QString &source, const QString &target, WritePurpose purpose)
{
    // entryAt does not follow links, so a link as the source is refused here.
    if (entryAt(source) != Entry::Regular)
        refuse(
            QStringLiteral("« %1 » n'est pas un fichier ordinaire : il n'est pas copié.").arg(shown(source)));
    QFile in(source);
    QString refusal;
    if (!OpenInputFile(in, -1, refusal))
        throw std::runtime_error(refusal.toStdString());
    GuardedFile out(target, purpose);
    out.open();
    while (!in.atEnd()) {
        // Read by chunks of 1 << 20 = 1,048,576 bytes; an empty chunk without error just lets
        // atEnd() end the loop.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw std::runtime_error(QStringLiteral("Impossible de lire le fichier « %1 » : %2")
                                         .arg(shown(source), FileErrorText(in))
                                         .toStdString());
        out.write(chunk);
    }
    out.commit();
}

void WriteGuardedImage(const QImage &picture, const QString &path, const char *format, WritePurpose purpose,
                       int quality)
{
    // Checked before the picture is encoded, which may take a while.
    GuardedFile file(path, purpose);
    file.open();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null picture is refused before save is tried; the throw leaves the opened temporary file
    // to the destructor.
    if (picture.isNull() || !picture.save(&buffer, format, quality))
        throw std::runtime_error(QStringLiteral("Impossible d'écrire l'image dans le fichier « %1 ».")
                                     .arg(shown(path))
                                     .toStdString());
    buffer.close();
    file.write(bytes);
    file.commit();
}

bool MoveGuardedFile(const QString &from, const QString &to, WritePurpose purpose, std::error_code &error)
{
    error.clear();
    // Asks the replace question for an existing output, then renames with no temporary file: the
    // target is replaced in one step or not at all.
    checkTarget(to, purpose, true);
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return !error;
}
