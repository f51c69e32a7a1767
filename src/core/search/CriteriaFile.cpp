/*
 * Loads and saves one selection store as a criteria file. Reading opens the file within the
 * definition size limit, reads one record's bytes into a scratch store and validates it, then
 * copies it over the caller's store. Each failure becomes a std::runtime_error with a French
 * message naming the path. Writing goes through the guarded file writer and rewraps its errors,
 * except a refused write.
 */
#include "search/CriteriaFile.h"

#include "storage/InputLimits.h"

#include "search/SelectionCriteria.h"

#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFile>

#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void fail(const QString &text)
{
    // Being [[noreturn]] lets callers end a branch with it and lets the lambda in
    // WriteCriteriaFile use it.
    throw std::runtime_error(text.toStdString());
}

} // namespace

void ReadCriteriaFile(const QString &path, SelectionStore &store)
{
    QFile file(path);
    QString refusal;
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        fail(QStringLiteral("Impossible d'ouvrir le fichier de requêtes \"%1\" : %2")
                 .arg(QDir::toNativeSeparators(path), refusal));
    // Reads at most one record; any bytes after it are ignored.
    const QByteArray record = file.read(SelectionStore::ByteSize);
    QString reason;
    SelectionStore candidate;
    if (!candidate.setBytes(record, reason) || !CheckSelectionRows(candidate, reason))
        fail(QStringLiteral("Le fichier \"%1\" ne peut pas être lu.\r%2")
                 .arg(QDir::toNativeSeparators(path), reason));
    // Assigned only after both checks pass, so a failure leaves the caller's store as it was.
    store = candidate;
}

void WriteCriteriaFile(const QString &path, const SelectionStore &store)
{
    auto failure = [&](const QString &reason) {
        fail(QStringLiteral("Impossible d'enregistrer le fichier de requêtes \"%1\" : %2")
                 .arg(QDir::toNativeSeparators(path), reason));
    };
    // The user's document, through the write guard: a temporary file beside
    // the target, renamed over it once complete.
    try {
        WriteGuardedFile(path, store.bytes(), WritePurpose::Output);
    } catch (const WriteRefused &) {
        // Caught before the general handler, so a refused write propagates unchanged instead of
        // being rewrapped in the French message.
        throw;
    } catch (const std::exception &e) {
        failure(QString::fromUtf8(e.what()));
    }
}
