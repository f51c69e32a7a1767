// GLib's headers use "signals" as a member name, which Qt defines as a macro:
// they come first.
#include <libgcab.h>

#include "main/Cabinet.h"

#include "storage/FileHelpers.h"
#include "storage/InputLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// GObject references released at the end of the scope.
template <typename T> class GRef
{
public:
    // Takes over one reference without adding one, and drops it once at scope end; copying is
    // deleted so that the same reference is never unreferenced twice.
    explicit GRef(T *object = nullptr)
        : m_object(object)
    {}
    ~GRef()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    T *get() const { return m_object; }
    // Drops the reference held so far before taking the new one. OpenCabinet uses this to fill its
    // stream after construction, and WriteCabinetEntries uses it to start each further folder.
    void reset(T *object)
    {
        if (m_object)
            g_object_unref(m_object);
        m_object = object;
    }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object;
};

// Owns the GError a GLib call may set through out(), and frees it at scope end. One holder is
// passed to several calls in a row, and the code reads it after the first call that reports
// failure.
class GErrorHolder
{
public:
    ~GErrorHolder()
    {
        if (m_error)
            g_error_free(m_error);
    }
    // Passed as the last argument of GLib and gcab calls, which set the error only when they fail.
    GError **out() { return &m_error; }
    QString text() const { return m_error ? QString::fromUtf8(m_error->message) : QString(); }
    // The cause in French when the system gave one this program can name.
    QString cause() const
    {
        // Only errors of the GIO I/O domain are translated, and only these four codes; anything
        // else gives an empty cause, and fail() then keeps its sentence unchanged.
        if (!m_error || m_error->domain != G_IO_ERROR)
            return QString();
        switch (m_error->code) {
        case G_IO_ERROR_NO_SPACE:
            return QStringLiteral("disque plein");
        case G_IO_ERROR_PERMISSION_DENIED:
            return QStringLiteral("accès refusé");
        case G_IO_ERROR_READ_ONLY:
            return QStringLiteral("le disque est en lecture seule");
        case G_IO_ERROR_FILENAME_TOO_LONG:
            return QStringLiteral("nom de fichier trop long");
        default:
            return QString();
        }
    }

private:
    GError *m_error = nullptr;
};

// The archive library's own texts are English only: the user gets the French
// sentence, and the library's detail goes to the log for whoever diagnoses it.
[[noreturn]] void fail(const QString &what, const QString &path, const GErrorHolder &error)
{
    // The sentence's %1 takes the path. For example, "Impossible de créer l'archive \"%1\"." with
    // cause "disque plein" becomes "… \"C:\\x.cab\" : disque plein." because the final period is
    // moved after the cause. A sentence without a final period never gets the cause.
    QString text = what.arg(QDir::toNativeSeparators(path));
    const QString cause = error.cause();
    if (!cause.isEmpty() && text.endsWith(QLatin1Char('.')))
        text = text.left(text.size() - 1) + QStringLiteral(" : ") + cause + QLatin1Char('.');
    const QString detail = error.text();
    if (!detail.isEmpty())
        qWarning("%s (%s)", qUtf8Printable(text), qUtf8Printable(detail));
    throw std::runtime_error(text.toStdString());
}

// Converts the path to the file system's local 8-bit encoding, which is the form
// g_file_new_for_path expects.
QByteArray localPath(const QString &path)
{
    return QFile::encodeName(path);
}

// A file to archive: a regular file that opens for reading, said before the
// archive is begun, so that a source that cannot be read is not told as an
// archive that cannot be written.
void checkReadable(const QString &path)
{
    QFile file(path);
    QString refusal;
    // The refusal text filled in by OpenInputFile is what the user sees.
    if (!OpenInputFile(file, -1, refusal))
        throw std::runtime_error(refusal.toStdString());
}

// A write that failed on reading one of its sources (a disk error, a file
// cut meanwhile): the archive library's text says which side failed.
QString archiveWriteFailure(const GErrorHolder &error)
{
    // Picks the French sentence by looking for "reading" in the library's English message, in any
    // case; any other failure is reported as a write failure of the archive.
    return error.text().contains(QLatin1String("reading"), Qt::CaseInsensitive)
               ? QStringLiteral("Impossible de lire un des fichiers à archiver dans \"%1\".")
               : QStringLiteral("Impossible d'écrire l'archive \"%1\".");
}

// An archive opened for reading; the cabinet keeps reading from the stream
// while extracting, so both live together.
struct OpenCabinet
{
    // The order of these members matters: they are destroyed in reverse, so the cabinet is
    // released before the stream it reads from, and the stream before the file.
    GRef<GFile> file;
    GRef<GFileInputStream> in;
    GRef<GCabCabinet> cabinet;

    // If the constructor throws, the members built so far still release their references.
    explicit OpenCabinet(const QString &path)
        : file(g_file_new_for_path(localPath(path).constData()))
        , cabinet(gcab_cabinet_new())
    {
        // The input-file rules are applied before GIO opens anything; a refusal is thrown as is.
        if (const QString problem = InputFileRefusal(path); !problem.isEmpty())
            throw std::runtime_error(problem.toStdString());
        GErrorHolder readError;
        // Every failure to open is reported as "introuvable". A known cause, such as denied
        // access, is appended by fail().
        in.reset(g_file_read(file.get(), nullptr, readError.out()));
        if (!in)
            fail(QStringLiteral("Le fichier \"%1\" est introuvable."), path, readError);
        GErrorHolder loadError;
        // Reads the archive's headers from the stream. A stream that is not a cabinet, or is
        // damaged, ends here.
        if (!gcab_cabinet_load(cabinet.get(), G_INPUT_STREAM(in.get()), nullptr, loadError.out()))
            fail(QStringLiteral("Le fichier \"%1\" n'est pas une archive lisible."), path, loadError);
    }
};

// The partial archive is written under its own name, created afresh: a
// replacing stream would write a GIO temporary file of its own beside it,
// which a crash would leave behind under a name nobody knows.
GFileOutputStream *createPartial(GFile *target, const QString &partial, GErrorHolder &error)
{
    // A work file of ours: a link in its place is removed; then created
    // exclusively, which never goes through a link.
    WriteGuard::Check(partial, WritePurpose::WorkFile);
    // g_file_create fails when the file exists, so a .part left by an earlier run is removed
    // first.
    QFile::remove(partial);
    // Returns null on failure, with the reason left in error; callers test the stream and call
    // fail().
    return g_file_create(target, G_FILE_CREATE_NONE, nullptr, error.out());
}

// Each member of the archive with the size it declares, in archive order.
QList<std::pair<GCabFile *, qint64>> declaredMembers(GCabCabinet *cabinet)
{
    QList<std::pair<GCabFile *, qint64>> members;
    // The GCabFile pointers returned stay owned by the cabinet, so they are only valid while the
    // cabinet lives; only the list of each folder is freed here.
    GPtrArray *folders = gcab_cabinet_get_folders(cabinet);
    for (guint i = 0; folders && i < folders->len; ++i) {
        auto *folder = static_cast<GCabFolder *>(g_ptr_array_index(folders, i));
        GSList *files = gcab_folder_get_files(folder);
        for (GSList *item = files; item; item = item->next) {
            auto *file = static_cast<GCabFile *>(item->data);
            members.append({file, qint64(gcab_file_get_size(file))});
        }
        g_slist_free(files);
    }
    return members;
}

// Checked before a byte is unpacked: the sizes the members declare, each
// against its bound and all together against the free space of the folder.
void checkRoom(const QString &folder, qint64 needed)
{
    QStorageInfo storage(folder);
    // Refreshes the figures so that the free space is measured now, not when a volume was first
    // looked at.
    storage.refresh();
    // An invalid volume gives -1, which skips the check. For example, needing 5 000 000 bytes with
    // 3 000 000 free throws InputLimitError.
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    if (available >= 0 && needed > available)
        throw InputLimitError(CabinetNoRoomText(folder, needed, available));
}

// State shared with takeFirstMember across the calls gcab makes for each member; extractName must
// outlive the extraction, because gcab keeps its pointer.
struct FirstMember
{
    bool taken = false;
    QByteArray extractName;
};

// Returning TRUE extracts the member and FALSE skips it, so only the first member in archive order
// is written, and it is written as extractName.
gboolean takeFirstMember(GCabFile *file, gpointer data)
{
    auto *first = static_cast<FirstMember *>(data);
    if (first->taken)
        return FALSE;
    first->taken = true;
    // The member's stored name may hold folders or ".." (the archive is
    // outside input): it is always written under a name of ours.
    gcab_file_set_extract_name(file, first->extractName.constData());
    return TRUE;
}

} // namespace

// Refusals (write guard, unreadable source, size) come before any archive file exists. The archive
// is then written to "<archive>.part" and renamed over the target, so a failed write leaves an
// older archive whole.
void WriteCabinet(const QString &archivePath, const QString &sourceFile, const QString &memberName,
                  WritePurpose purpose)
{
    WriteGuard::Check(archivePath, purpose);
    // Only a regular file is packed (a FIFO or a device would never end),
    // and one that opens, said before the archive is begun.
    checkReadable(sourceFile);
    // The size is read from the file system before packing, against the same bound per member that
    // ExtractCabinet and WriteCabinetEntries use.
    if (QFileInfo(sourceFile).size() > kMaxCabinetMemberSize)
        throw std::runtime_error(
            QStringLiteral("Le fichier \"%1\" est trop volumineux pour être archivé (plus de %2 octets).")
                .arg(QDir::toNativeSeparators(sourceFile))
                .arg(kMaxCabinetMemberSize)
                .toStdString());
    const QString partial = archivePath + QStringLiteral(".part");
    {
        // The inner scope releases every GObject, the output stream included, before the .part
        // file is renamed.
        GRef<GCabCabinet> cabinet(gcab_cabinet_new());
        GRef<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
        GRef<GFile> source(g_file_new_for_path(localPath(sourceFile).constData()));
        GRef<GCabFile> member(gcab_file_new_with_file(memberName.toUtf8().constData(), source.get()));
        // Plain archive attribute, as a copied file with cleared attributes has.
        gcab_file_set_attributes(member.get(), GCAB_FILE_ATTRIBUTE_ARCH);
        GErrorHolder error;
        if (!gcab_folder_add_file(folder.get(), member.get(), FALSE, nullptr, error.out()) ||
            !gcab_cabinet_add_folder(cabinet.get(), folder.get(), error.out()))
            fail(QStringLiteral("Impossible de préparer l'archive \"%1\"."), archivePath, error);
        GRef<GFile> target(g_file_new_for_path(localPath(partial).constData()));
        GRef<GFileOutputStream> out(createPartial(target.get(), partial, error));
        if (!out)
            fail(QStringLiteral("Impossible de créer l'archive \"%1\"."), archivePath, error);
        // The archive has one MSZIP folder holding the single member, whose name inside the
        // archive is memberName.
        const bool written = gcab_cabinet_write_simple(cabinet.get(), G_OUTPUT_STREAM(out.get()), nullptr,
                                                       nullptr, nullptr, error.out());
        // The close is tried only after a successful write, so on a write failure the error still
        // holds the write's own message.
        const bool closed =
            written && g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out());
        if (!closed) {
            // The incomplete .part is removed before throwing, so no half archive stays behind.
            QFile::remove(partial);
            fail(archiveWriteFailure(error), archivePath, error);
        }
    }
    std::error_code code;
    // On failure the .part is removed and the existing archive, if any, is left as it was.
    if (!ReplaceFile(partial, archivePath, code, purpose)) {
        QFile::remove(partial);
        throw std::runtime_error(QStringLiteral("Impossible d'écrire l'archive \"%1\".")
                                     .arg(QDir::toNativeSeparators(archivePath))
                                     .toStdString());
    }
}

// Gives the stored names of every member across all folders, in archive order, without unpacking
// anything.
QStringList CabinetMembers(const QString &archivePath)
{
    OpenCabinet archive(archivePath);
    GCabCabinet *const cabinet = archive.cabinet.get();
    QStringList names;
    GPtrArray *folders = gcab_cabinet_get_folders(cabinet);
    for (guint i = 0; folders && i < folders->len; ++i) {
        auto *folder = static_cast<GCabFolder *>(g_ptr_array_index(folders, i));
        GSList *files = gcab_folder_get_files(folder);
        for (GSList *item = files; item; item = item->next)
            names << QString::fromUtf8(gcab_file_get_name(static_cast<GCabFile *>(item->data)));
        g_slist_free(files);
    }
    return names;
}

// ByteSizeText formats both sizes; name is the member's stored name.
QString CabinetMemberTooLargeText(const QString &name, qint64 declared, qint64 limit)
{
    return QStringLiteral(
               "Le fichier « %1 » de l'archive déclare %2 : au-delà de la limite de %3 par fichier.")
        .arg(name, ByteSizeText(declared), ByteSizeText(limit));
}

QString CabinetNoRoomText(const QString &folder, qint64 needed, qint64 available)
{
    return QStringLiteral(
               "L'archive déclare %1 à extraire : au-delà de la place libre (%2) du dossier « %3 ».")
        .arg(ByteSizeText(needed), ByteSizeText(available), QDir::toNativeSeparators(folder));
}

// Unpacks only the archive's first member into targetPath. Its declared size is checked against
// maxBytes (a negative value means no bound) and against the free space before anything is
// written.
void ExtractCabinet(const QString &archivePath, const QString &targetPath, qint64 maxBytes,
                    WritePurpose purpose)
{
    WriteGuard::Check(targetPath, purpose);
    OpenCabinet archive(archivePath);
    GCabCabinet *const cabinet = archive.cabinet.get();
    const auto members = declaredMembers(cabinet);
    // An empty archive gives 0 and skips both checks; it is then refused as "vide" after
    // extraction.
    const qint64 declared = members.isEmpty() ? 0 : members.first().second;
    if (!members.isEmpty()) {
        if (maxBytes >= 0 && declared > maxBytes)
            throw InputLimitError(CabinetMemberTooLargeText(
                QString::fromUtf8(gcab_file_get_name(members.first().first)), declared, maxBytes));
        // Only the first member's size is needed, since no other member is written.
        checkRoom(QFileInfo(targetPath).absolutePath(), declared);
    }

    // Extracted into a private folder beside the target, then moved into place.
    const QString targetFolder = QFileInfo(targetPath).absolutePath();
    // The work folder sits inside the target's folder, and QTemporaryDir deletes it with its
    // contents when it goes out of scope, so every throw below removes what was unpacked.
    QTemporaryDir work(targetFolder + QStringLiteral("/.extract-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error(QStringLiteral("Impossible d'écrire dans le dossier \"%1\".")
                                     .arg(QDir::toNativeSeparators(targetFolder))
                                     .toStdString());
    // The fixed name "member" is what the extracted file is looked up by below.
    FirstMember first;
    first.extractName = QByteArrayLiteral("member");
    GRef<GFile> folder(g_file_new_for_path(localPath(work.path()).constData()));
    GErrorHolder error;
    if (!gcab_cabinet_extract_simple(cabinet, folder.get(), takeFirstMember, &first, nullptr, error.out()))
        fail(QStringLiteral("Impossible d'extraire l'archive \"%1\"."), archivePath, error);
    const QString extracted = work.path() + QStringLiteral("/member");
    // Catches both an archive with no member and an extraction that produced no file.
    if (!first.taken || !QFileInfo::exists(extracted))
        throw std::runtime_error(QStringLiteral("L'archive \"%1\" est vide.")
                                     .arg(QDir::toNativeSeparators(archivePath))
                                     .toStdString());
    // A link or a non-regular file under the fixed name is refused rather than moved into place.
    if (QFileInfo(extracted).isSymLink() || !QFileInfo(extracted).isFile())
        throw std::runtime_error(QStringLiteral("L'archive \"%1\" ne contient pas un fichier ordinaire.")
                                     .arg(QDir::toNativeSeparators(archivePath))
                                     .toStdString());
    // The bytes actually unpacked must equal the size the header declared and was checked for; a
    // mismatch means the archive's data disagrees with its headers.
    if (QFileInfo(extracted).size() != declared)
        throw std::runtime_error(
            QStringLiteral(
                "L'archive \"%1\" est endommagée : le fichier extrait ne fait pas la taille déclarée.")
                .arg(QDir::toNativeSeparators(archivePath))
                .toStdString());
    std::error_code code;
    if (!ReplaceFile(extracted, targetPath, code, purpose))
        throw std::runtime_error(QStringLiteral("Impossible d'écrire le fichier \"%1\".")
                                     .arg(QDir::toNativeSeparators(targetPath))
                                     .toStdString());
    // Gives the file owner read and write, and read to everyone else, whatever permissions the
    // work file had.
    QFile(targetPath)
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
}

namespace {

// gcab passes callbacks only a void pointer, so the std::function is reached through this struct.
struct WriteProgress
{
    const std::function<void(const QString &)> *onEntry;
};

// Called by gcab for each member as it writes; an empty onEntry is skipped, and TRUE lets the
// write go on.
gboolean announceEntry(GCabFile *file, gpointer data)
{
    const auto *progress = static_cast<WriteProgress *>(data);
    if (*progress->onEntry)
        (*progress->onEntry)(QString::fromUtf8(gcab_file_get_name(file)));
    return TRUE;
}

// Carries both callbacks into chooseEntry, plus the bytes of each chosen extract name.
struct ExtractChoice
{
    const std::function<QString(const QString &)> *plainName;
    const std::function<void(const QString &)> *onEntry;
    // A QList that grows moves its QByteArray objects but not their shared data, so pointers
    // already handed to gcab stay valid.
    QList<QByteArray> names; // kept alive while the cabinet uses them
};

// Asks plainName for the name under which to write each member. An empty answer skips the member;
// otherwise onEntry is told the stored name.
gboolean chooseEntry(GCabFile *file, gpointer data)
{
    auto *choice = static_cast<ExtractChoice *>(data);
    const QString stored = QString::fromUtf8(gcab_file_get_name(file));
    const QString name = (*choice->plainName)(stored);
    if (name.isEmpty())
        return FALSE;
    // The encoded name is kept in the choice before its pointer is given to gcab.
    choice->names.append(QFile::encodeName(name));
    gcab_file_set_extract_name(file, choice->names.last().constData());
    if (*choice->onEntry)
        (*choice->onEntry)(stored);
    return TRUE;
}

} // namespace

// Packs several files, each under its own entry name, through the same .part-then-rename path as
// WriteCabinet. Every source is checked as it is added, before the .part file is created, so a
// refused source leaves no file behind.
void WriteCabinetEntries(const QString &archivePath, const QList<CabinetEntry> &entries,
                         const std::function<void(const QString &name)> &onEntry, WritePurpose purpose)
{
    WriteGuard::Check(archivePath, purpose);
    const QString partial = archivePath + QStringLiteral(".part");
    {
        GRef<GCabCabinet> cabinet(gcab_cabinet_new());
        GErrorHolder error;
        GRef<GCabFolder> folder;
        qint64 folderSize = 0;
        // Entries go into the archive in list order.
        for (const CabinetEntry &entry : entries) {
            const QFileInfo info(entry.sourceFile);
            checkReadable(entry.sourceFile);
            if (info.size() > kMaxCabinetMemberSize)
                throw std::runtime_error(
                    QStringLiteral("Le fichier \"%1\" est trop volumineux pour être archivé (plus de %2 "
                                   "octets).")
                        .arg(QDir::toNativeSeparators(entry.sourceFile))
                        .arg(kMaxCabinetMemberSize)
                        .toStdString());
            // A folder counts its 32 KB blocks in 16 bits: the next one takes over before.
            if (!folder || folderSize + info.size() > kMaxCabinetMemberSize) {
                // The first entry always opens a folder. A later one opens a new folder when it
                // would push the running total past the bound; for example, files of 0.6 and 0.5
                // times the bound land in two folders.
                folder.reset(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
                if (!gcab_cabinet_add_folder(cabinet.get(), folder.get(), error.out()))
                    fail(QStringLiteral("Impossible de préparer l'archive \"%1\"."), archivePath, error);
                folderSize = 0;
            }
            // The size counted is the file system's size at the time it was checked.
            folderSize += info.size();
            GRef<GFile> source(g_file_new_for_path(localPath(entry.sourceFile).constData()));
            GRef<GCabFile> member(gcab_file_new_with_file(entry.name.toUtf8().constData(), source.get()));
            gcab_file_set_attributes(member.get(), GCAB_FILE_ATTRIBUTE_ARCH);
            if (!gcab_folder_add_file(folder.get(), member.get(), FALSE, nullptr, error.out()))
                fail(QStringLiteral("Impossible de préparer l'archive \"%1\"."), archivePath, error);
        }
        // With no entries no folder was made, and the archive is refused before any file is
        // created.
        if (!folder) {
            throw std::runtime_error(QStringLiteral("L'archive \"%1\" n'aurait aucun fichier.")
                                         .arg(QDir::toNativeSeparators(archivePath))
                                         .toStdString());
        }
        GRef<GFile> target(g_file_new_for_path(localPath(partial).constData()));
        GRef<GFileOutputStream> out(createPartial(target.get(), partial, error));
        if (!out)
            fail(QStringLiteral("Impossible de créer l'archive \"%1\"."), archivePath, error);
        // onEntry receives each member's entry name as gcab writes it.
        WriteProgress progress{&onEntry};
        const bool written = gcab_cabinet_write_simple(cabinet.get(), G_OUTPUT_STREAM(out.get()),
                                                       announceEntry, &progress, nullptr, error.out());
        const bool closed =
            written && g_output_stream_close(G_OUTPUT_STREAM(out.get()), nullptr, error.out());
        if (!closed) {
            QFile::remove(partial);
            fail(archiveWriteFailure(error), archivePath, error);
        }
    }
    // One rename over the chosen name: an older archive stays whole until then.
    std::error_code code;
    if (!ReplaceFile(partial, archivePath, code, purpose)) {
        QFile::remove(partial);
        throw std::runtime_error(QStringLiteral("Impossible d'écrire l'archive \"%1\".")
                                     .arg(QDir::toNativeSeparators(archivePath))
                                     .toStdString());
    }
}

// A first pass over the members accepted by plainName checks each declared size against maxBytes
// (no function, or a negative answer, means no bound) and sums them for the free-space check.
// Extraction then asks plainName again for each member and writes straight into folder.
void ExtractCabinetEntries(const QString &archivePath, const QString &folder,
                           const std::function<QString(const QString &name)> &plainName,
                           const std::function<void(const QString &name)> &onEntry,
                           const std::function<qint64(const QString &name)> &maxBytes)
{
    OpenCabinet archive(archivePath);
    qint64 needed = 0;
    for (const auto &[file, declared] : declaredMembers(archive.cabinet.get())) {
        const QString stored = QString::fromUtf8(gcab_file_get_name(file));
        // Members that plainName rejects are neither counted nor extracted, as long as plainName
        // answers the same way in both passes.
        if (plainName(stored).isEmpty())
            continue;
        const qint64 limit = maxBytes ? maxBytes(stored) : -1;
        if (limit >= 0 && declared > limit)
            throw InputLimitError(CabinetMemberTooLargeText(stored, declared, limit));
        needed += declared;
    }
    // The sum covers only the accepted members, so rejected members never count against the free
    // space.
    checkRoom(folder, needed);
    // The choice holds pointers to the caller's functions, which live until this function returns.
    ExtractChoice choice{&plainName, &onEntry, {}};
    GRef<GFile> target(g_file_new_for_path(localPath(folder).constData()));
    GErrorHolder error;
    if (!gcab_cabinet_extract_simple(archive.cabinet.get(), target.get(), chooseEntry, &choice, nullptr,
                                     error.out()))
        fail(QStringLiteral("Impossible d'extraire l'archive \"%1\"."), archivePath, error);
}
