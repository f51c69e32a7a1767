#include "RecordCommands.h"

#include "CliFeedback.h"

#include "app/AppContext.h"
#include "app/Startup.h"
#include "reference/ReferenceRecords.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

int failure(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return 1;
}

} // namespace

int RunDeleteRecordCommand(const QStringList &args)
{
    RecordKind kind;
    bool numeric = false;
    const qint64 key = args.value(1).toLongLong(&numeric);
    if (args.size() != 2 || !RecordKindFromName(args.first(), kind) || !numeric) {
        std::fprintf(stderr, "Utilisation : gazeta-cli delete-record magazine|publisher|author ID\n");
        return 2;
    }
    AppContext context;
    CliFeedback feedback;
    Startup startup(context, feedback);
    startup.setProgramFolder(Startup::LocateProgramFolder(QCoreApplication::applicationDirPath()));
    if (!startup.Run())
        return 1;
    if (!context.dataModule || !context.database->isOpen())
        return failure(QStringLiteral("La base de données n'est pas ouverte."));
    try {
        Dataset &list = RecordDataset(context, kind);
        list.open();
        if (!list.locateKey(key))
            return failure(
                QStringLiteral("Aucun enregistrement %1 n'a l'identifiant %2.").arg(args.first()).arg(key));
        DeleteRecord(context, kind);
        list.close();
    } catch (const DbError &e) {
        return failure(e.message());
    } catch (const std::exception &e) {
        return failure(QString::fromUtf8(e.what()));
    }
    std::printf("deleted %s %lld\n", args.first().toUtf8().constData(), static_cast<long long>(key));
    return 0;
}
