/*
 * Deletes one magazine, publisher or author chosen by kind and Id on the command line. The kind's
 * dataset is opened and positioned on the key before DeleteRecord runs, so the deletion acts on
 * the located record. Database and other errors end in a failure message.
 */
#include "RecordCommands.h"

#include "DossierOption.h"

#include "app/AppContext.h"
#include "main/ReferenceRecords.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"

#include <cstdio>
#include <exception>

int RunDeleteRecordCommand(const QStringList &args)
{
    RecordKind kind;
    bool numeric = false;
    const qint64 key = args.value(1).toLongLong(&numeric);
    // args.value(1) gives an empty string when the Id is missing, so numeric is false and usage is
    // printed.
    if (args.size() != 2 || !RecordKindFromName(args.first(), kind) || !numeric) {
        std::fprintf(stderr, "Utilisation : gazeta-cli delete-record magazine|publisher|author ID\n");
        return 2;
    }
    AppContext context;
    if (!StartWithoutWindows(context))
        return 1;
    try {
        Dataset &list = RecordDataset(context, kind);
        list.open();
        if (!list.locateKey(key))
            return CommandFailure(
                QStringLiteral("Aucun enregistrement %1 n'a l'identifiant %2.").arg(args.first()).arg(key));
        DeleteRecord(context, kind);
        list.close();
    } catch (const DbError &e) {
        return CommandFailure(e.message());
    } catch (const std::exception &e) {
        return CommandFailure(QString::fromUtf8(e.what()));
    }
    std::printf("deleted %s %lld\n", args.first().toUtf8().constData(), static_cast<long long>(key));
    return 0;
}
