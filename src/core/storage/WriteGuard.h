#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>

class QFile;
class QImage;
class QIODevice;

// Every file the program writes is opened here, and nowhere else (the test
// architecture.write_guard fails on a write elsewhere in src/). The guard
// refuses what the program lives on (the database and its companions, the
// settings, the stored pictures and files, the user's forms and scripts),
// anything that is not a regular file or a new name (a folder, a device, a
// pipe), and never writes through a symbolic link.

// Why a file is written: decides which refusals apply.
enum class WritePurpose {
    // A file the user named (an export, a PDF, a backup archive...): refused
    // among the protected places; an existing file is replaced only when the
    // replace question says yes.
    Output,
    // One of the program's own files, written by the routine that owns it
    // (the database's copy, the settings, a stored picture, the sort list):
    // the protected places are its to write, but never through a link, and
    // never over something that is not a regular file.
    OwnFile,
    // A file of a folder the program empties itself (Html/Temp, its
    // temporary folders): a link in its place is removed, not followed.
    WorkFile,
};

// A place no output may replace: one file, or everything in a folder (only
// the names matching `masks`, wildcards without regard to case, when given).
struct ProtectedPlace
{
    QString path;
    bool folder = false;
    QStringList masks;
    // What it is, to name it in the refusal: "la base de données en service".
    QString what;
};

// What the guard must know of the program's folders, handed down by the
// program's context (AppContext builds it from its paths).
struct ProtectedPlaces
{
    // Searched in order: the first place that holds the file names it.
    QList<ProtectedPlace> places;
    // Folders open to outputs although a protected folder holds them (the
    // data folder's Backup/ inside the database folder).
    QStringList openFolders;
};

// Raised when the guard refuses a file; the text is French and names the file.
class WriteRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The question asked before an output replaces an existing file: the window
// asks through its dialogs, the command line answers with --replace. `refusal`
// is the message raised when the answer is no.
struct ReplaceQuestion
{
    std::function<bool(const QString &path)> ask;
    std::function<QString(const QString &path)> refusal;
};

namespace WriteGuard {

// The protected places come from their owner (the program's context) each
// time a file is checked, so that they follow its folders. The last owner
// installed is the one asked; removing an owner that is no longer the
// installed one does nothing.
void InstallPlaces(const void *owner, std::function<ProtectedPlaces()> places);
void RemovePlaces(const void *owner);
ProtectedPlaces CurrentPlaces();

// Installed once by the window program and by the command line; without
// one, an existing file is never replaced by an output.
void SetReplaceQuestion(ReplaceQuestion question);
// "Le fichier « … » existe déjà : ajoutez --replace pour le remplacer."
QString ReplaceRefusedText(const QString &path);
// The user agreed to replace this file (asked by a save dialog or by the
// routine that chose it): not asked again in this run.
void ApproveReplace(const QString &path);
bool IsReplaceApproved(const QString &path);

// Throws WriteRefused when `path` may not be written for this purpose. For
// an output already there, asks the replace question. A link standing at a
// work file's place is removed.
void Check(const QString &path, WritePurpose purpose);
// The same refusals, but an existing output is not asked about (the caller
// asks its own question).
void CheckWithoutQuestion(const QString &path, WritePurpose purpose);

// The protected place holding `path`, as named and as reached through a
// link, or nullptr.
std::unique_ptr<ProtectedPlace> ProtectedPlaceOf(const QString &path, const ProtectedPlaces &places);

} // namespace WriteGuard

// A file being written. Opened, it writes into a new temporary file of the
// target's folder (created exclusively, never through a link); commit()
// checks the target again and renames the temporary file over it (a rename
// replaces a link, it never writes through it), so that a failure leaves the
// target as it was. Destroyed without commit(), the temporary file goes.
// In Append mode the target itself is opened, at its end (a log).
class GuardedFile
{
public:
    enum class Mode { Replace, Append };
    GuardedFile(const QString &path, WritePurpose purpose, Mode mode = Mode::Replace);
    ~GuardedFile();
    GuardedFile(const GuardedFile &) = delete;
    GuardedFile &operator=(const GuardedFile &) = delete;

    // Checks the target (WriteGuard::Check) and opens the temporary file.
    // Throws WriteRefused, or std::runtime_error (French) when the system
    // refuses.
    void open();
    QIODevice &device();
    // Writes all the bytes; throws std::runtime_error (French) on failure.
    void write(const QByteArray &bytes);
    // Puts the file in place; throws WriteRefused or std::runtime_error.
    void commit();
    // Removes the temporary file; the target stays as it was.
    void cancel();

    QString path() const { return m_path; }
    // The temporary file, for a library that writes by name into a file the
    // guard created and checked (closed by closeForLibrary() first).
    QString temporaryPath() const { return m_temporary; }
    void closeForLibrary();

private:
    QString m_path;
    WritePurpose m_purpose;
    Mode m_mode;
    QString m_temporary;
    std::unique_ptr<QFile> m_file;
    bool m_committed = false;
};

// The whole file at once through a GuardedFile. Throws as GuardedFile does.
void WriteGuardedFile(const QString &path, const QByteArray &bytes, WritePurpose purpose);
// Copies a regular file (never a link: refused) to `target` through a
// GuardedFile. Throws as GuardedFile does.
void CopyGuardedFile(const QString &source, const QString &target, WritePurpose purpose);
// Encodes the picture in memory, then writes it as WriteGuardedFile does.
// Throws as GuardedFile does, or std::runtime_error (French) when the
// picture cannot be encoded.
void WriteGuardedImage(const QImage &picture, const QString &path, const char *format, WritePurpose purpose,
                       int quality = -1);
// Renames `from` over `to` once the guard accepts `to` (a link at `to` is
// replaced, never followed). False with the reason in `error` when the
// system refuses; throws WriteRefused when the guard does.
bool MoveGuardedFile(const QString &from, const QString &to, WritePurpose purpose, std::error_code &error);
