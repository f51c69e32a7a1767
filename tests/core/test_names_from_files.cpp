#include "TestSupport.h"

#include "exchange/ExportScript.h"
#include "exchange/TextExport.h"
#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"
#include "storage/WriteGuard.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

// The files whose names and values reach a statement (export scripts,
// criteria files: the selection of the exports, lists, reports and pages),
// read with hostile lines. Each is refused naming its line, or taken as a
// plain value: never another dossier's rows, never a password hash.
// (Definitions: SqlCatalogueTest; SortList.def: SortList.)

namespace {

const char *const kHostile[] = {
    "(SELECT group_concat(Title) FROM ARTICLE WHERE Id_File=2)",
    "(SELECT group_concat(LoginPassword) FROM PROFILES)",
    "1=1) OR (1=1",
    "pg_read_file('/etc/hostname')",
    "lo_import('/etc/hostname')",
    "'",
    ";",
};

// Dossier 1 "Public" and dossier 2 "Secret"; the password hash in PROFILES.
class NamesFromFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.open(db);
        db.exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName, LoginPassword) VALUES "
                               "(1, 'Public', ''), (2, 'Secret', 'hash-du-secret')"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title) VALUES "
                               "(1, 1, -1, 'Titre public'), (2, 2, -1, 'Titre secret')"));
        CatchUpKeyCounters(db);
    }

    QString path(const QString &name) const { return scratch.root() + name; }

    // Exports dossier 1 (or its selection) and gives the file's text.
    QString exported(const QStringList &captions, const QString &where, ExportOutcome &outcome)
    {
        ExportRequest request;
        request.captions = captions;
        request.whereLine = where;
        request.utf8 = true;
        QFile::remove(path(QStringLiteral("out.txt")));
        outcome = ExportArticles(db, request, path(QStringLiteral("out.txt")));
        QFile file(path(QStringLiteral("out.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static void expectNothingOfTheSecretDossier(const QString &text, const QString &shown)
    {
        EXPECT_FALSE(text.contains(QLatin1String("Titre secret"))) << qPrintable(shown);
        EXPECT_FALSE(text.contains(QLatin1String("hash-du-secret"))) << qPrintable(shown);
    }

    ScratchDatabase scratch;
    Database db;
};

} // namespace

// A script line is a caption of the export's catalogue or no field at all:
// an unknown one is named and left out, a free field's label is only text.
TEST_F(NamesFromFiles, ExportScriptLinesNameCatalogueEntriesOnly)
{
    for (const char *h : kHostile) {
        const QString hostile = QString::fromUtf8(h);
        const struct
        {
            QString line;
            bool known; // a free field whose label is the hostile text
        } placements[] = {
            {hostile, false},
            {QStringLiteral("Titre") + hostile, false},
            {QStringLiteral("Champ paramètrable n°") + hostile, false},
            {QStringLiteral("Champ paramètrable n°1 (") + hostile + QLatin1Char(')'), true},
        };
        for (const auto &p : placements) {
            WriteExportScript(path(QStringLiteral("hostile.xpt")), {QStringLiteral("Titre"), p.line});
            const QStringList captions = ReadExportScript(path(QStringLiteral("hostile.xpt")));
            ASSERT_EQ(captions, (QStringList{QStringLiteral("Titre"), p.line})) << qPrintable(p.line);
            ExportOutcome outcome;
            const QString text = exported(captions, ExportWhereLine(1), outcome);
            EXPECT_EQ(outcome.articles, 1) << qPrintable(p.line);
            EXPECT_TRUE(text.contains(QLatin1String("Titre public"))) << qPrintable(p.line);
            EXPECT_EQ(outcome.unknownCaptions, p.known ? QStringList() : QStringList{p.line})
                << qPrintable(p.line);
            if (!p.known) {
                EXPECT_TRUE(
                    ExportDoneText(outcome).contains(QStringLiteral("Champs inconnus, non exportés")));
            }
            expectNothingOfTheSecretDossier(text, p.line);
        }
    }
}

// A criteria file (--where-file of export, report and html, the search's
// files): a field, an operator or a link that is not the window's refuses
// the file naming its row, nothing taken; a value is only ever compared.
TEST_F(NamesFromFiles, CriteriaFileRowsAreRefusedOrComparedAsValues)
{
    const QString file = path(QStringLiteral("hostile.req"));
    for (const char *h : kHostile) {
        const QString hostile = QString::fromUtf8(h);
        const QString titre = QStringLiteral("Titre");
        // Row 2 carries the hostile text where the format puts a name.
        const struct
        {
            QString caption, op, link;
        } refused[] = {
            {hostile, QStringLiteral("="), QStringLiteral("ET")},
            {titre, hostile, QStringLiteral("ET")},
            {titre, QStringLiteral("="), hostile},
        };
        for (const auto &r : refused) {
            SelectionStore written;
            written.setRow(0, titre, QStringLiteral("Titre public"), QStringLiteral("="), QString(), false);
            written.setRow(1, r.caption, QStringLiteral("x"), r.op, r.link, false);
            WriteGuard::ApproveReplace(file); // the save dialog's yes
            WriteCriteriaFile(file, written);
            SelectionStore store;
            store.setRow(0, titre, QStringLiteral("inchangé"), QStringLiteral("="), QString(), false);
            const SelectionStore before = store;
            try {
                ReadCriteriaFile(file, store);
                ADD_FAILURE() << "read: " << h;
            } catch (const std::runtime_error &e) {
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.contains(QStringLiteral("la ligne 2 porte un"))) << qPrintable(message);
            }
            EXPECT_EQ(store, before) << h;
        }

        // Where the format puts a value, the text (cut to its field) is
        // compared as it stands, inside dossier 1: it finds the article of
        // dossier 1 titled so, never dossier 2's, even joined by OU.
        const QString value = hostile.left(SelectionStore::TextSize);
        db.exec(QStringLiteral("DELETE FROM ARTICLE WHERE Id=3"));
        db.exec(QStringLiteral("INSERT INTO ARTICLE (Id, Id_File, Id_Magazine, Title, Misc01) VALUES "
                               "(3, 1, -1, ?, ?)"),
                {value, value});
        const QString freeField = QStringLiteral("Champ paramètrable n°1 (") + hostile + QLatin1Char(')');
        for (const QString &caption : {titre, freeField}) {
            SelectionStore written;
            written.setRow(0, titre, QStringLiteral("Titre secret"), QStringLiteral("="), QString(), false);
            written.setRow(1, caption, hostile, QStringLiteral("="), QStringLiteral("OU"), false);
            WriteGuard::ApproveReplace(file); // the save dialog's yes
            WriteCriteriaFile(file, written);
            SelectionStore store;
            ASSERT_NO_THROW(ReadCriteriaFile(file, store)) << h;
            ExportOutcome outcome;
            const QString text = exported({titre}, ExportWhereLine(store, 1), outcome);
            EXPECT_EQ(outcome.articles, 1) << h << " " << qPrintable(caption);
            EXPECT_TRUE(text.contains(value)) << qPrintable(text);
            EXPECT_FALSE(text.contains(QLatin1String("Titre public"))) << qPrintable(text);
            expectNothingOfTheSecretDossier(text, caption);
        }
    }
}
