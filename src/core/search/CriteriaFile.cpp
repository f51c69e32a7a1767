#include "search/CriteriaFile.h"

#include "app/FileErrorText.h"
#include "storage/FileHelpers.h"

#include <QDir>
#include <QFile>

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
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Impossible d'ouvrir le fichier de requêtes \"%1\" : %2")
                 .arg(QDir::toNativeSeparators(path), FileErrorText(file.error())));
    const QByteArray record = file.read(SelectionStore::ByteSize);
    QString reason;
    if (!store.setBytes(record, reason))
        fail(QStringLiteral("Le fichier \"%1\" ne peut pas être lu.\r%2")
                 .arg(QDir::toNativeSeparators(path), reason));
}

void WriteCriteriaFile(const QString &path, const SelectionStore &store)
{
    const QString temporary = path + QStringLiteral(".tmp");
    auto failure = [&](const QString &reason) {
        QFile::remove(temporary);
        fail(QStringLiteral("Impossible d'enregistrer le fichier de requêtes \"%1\" : %2")
                 .arg(QDir::toNativeSeparators(path), reason));
    };
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            failure(FileErrorText(file.error()));
        if (file.write(store.bytes()) != store.bytes().size() || !file.flush())
            failure(FileErrorText(file.error()));
        file.close();
        if (file.error() != QFileDevice::NoError)
            failure(FileErrorText(file.error()));
    }
    std::error_code error;
    if (!ReplaceFile(temporary, path, error))
        failure(SystemErrorText(error));
}
