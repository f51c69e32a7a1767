#include "search/CriteriaFile.h"

#include "storage/InputLimits.h"

#include "search/SelectionCriteria.h"

#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void fail(const QString &text)
{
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
    const QByteArray record = file.read(SelectionStore::ByteSize);
    QString reason;
    SelectionStore candidate;
    if (!candidate.setBytes(record, reason) || !CheckSelectionRows(candidate, reason))
        fail(QStringLiteral("Le fichier \"%1\" ne peut pas être lu.\r%2")
                 .arg(QDir::toNativeSeparators(path), reason));
    store = candidate;
}

void WriteCriteriaFile(const QString &path, const SelectionStore &store)
{
    auto failure = [&](const QString &reason) {
        fail(QStringLiteral("Impossible d'enregistrer le fichier de requêtes \"%1\" : %2")
                 .arg(QDir::toNativeSeparators(path), reason));
    };
    // A temporary file beside the target, renamed over it once complete.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        failure(FileErrorText(file.error()));
    if (file.write(store.bytes()) != store.bytes().size() || !file.flush())
        failure(FileErrorText(file.error()));
    file.close();
    // A temporary file is private to its owner; a criteria file is an
    // ordinary document (or keeps the rights of the one it replaces).
    const QFileDevice::Permissions rights =
        QFile::exists(path) ? QFile::permissions(path)
                            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                  QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    file.setPermissions(rights);
    std::error_code error;
    if (!ReplaceFile(file.fileName(), path, error))
        failure(SystemErrorText(error));
    file.setAutoRemove(false); // renamed: nothing left to remove
}
