/*
 * Tests the sort list helpers, which work on lines of the form "mark caption=column", where a
 * leading "*" marks a field to sort by. The order text is built from the marked lines in file
 * order and falls back to "Article.Id" when nothing usable is marked. Marking is capped at ten
 * fields, and captions come from the language table or from the open dossier's CUSTOMLAB row. A
 * line holding a statement never runs it, and a column that is not a plain name is refused. The
 * file is read and rewritten in Windows-1252 with CRLF line ends, and a bad hand-edited column
 * gives a warning naming its line.
 */
#include "TestSupport.h"

#include "app/LanguageText.h"
#include "main/SortList.h"
#include "storage/Database.h"
#include "storage/FileHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds twelve lines whose first `marked` lines carry the star; for example, twelveLines(2) gives
// "*Champ 0=Col0", "*Champ 1=Col1", then " Champ 2=Col2" and so on.
QStringList twelveLines(int marked)
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << (i < marked ? QStringLiteral("*") : QStringLiteral(" ")) +
                     QStringLiteral("Champ %1=Col%1").arg(i);
    return lines;
}

} // namespace

TEST(SortList, SortTextFollowsTheFileOrderOfTheMarkedLines)
{
    struct Case
    {
        QStringList lines;
        QString text;
    };
    const Case cases[] = {
        {{QStringLiteral(" Titre=Title"), QStringLiteral(" Code=Code")}, QStringLiteral("Article.Id")},
        // Code's line comes first: it leads, whatever was checked first.
        {{QStringLiteral("*Code=Code"), QStringLiteral(" Sujet=Subject"), QStringLiteral("*Titre=Title")},
         QStringLiteral("[Code], [Title]")},
        // Only "*" marks a line.
        {{QStringLiteral("xCode=Code"), QStringLiteral("*Titre=Title")}, QStringLiteral("[Title]")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SortOrderTextFromLines(c.lines), c.text) << c.lines.join(QLatin1Char('|')).toStdString();
}

TEST(SortList, AnEleventhMarkIsRefusedAndUnmarkingIsAlwaysAllowed)
{
    QStringList lines = twelveLines(10);
    const QStringList ten = lines;
    // Ten lines are already marked, so an eleventh mark is refused and the list stays as it was.
    EXPECT_FALSE(SetSortLineMark(lines, 10, true));
    EXPECT_EQ(lines, ten);
    // Marking a line already marked changes nothing and is no eleventh field.
    EXPECT_TRUE(SetSortLineMark(lines, 3, true));
    EXPECT_EQ(lines, ten);
    EXPECT_TRUE(SetSortLineMark(lines, 0, false));
    EXPECT_TRUE(SetSortLineMark(lines, 11, true));
    EXPECT_EQ(MarkedSortLineCount(lines), 10);
    EXPECT_EQ(lines.at(0), QStringLiteral(" Champ 0=Col0"));
    EXPECT_EQ(lines.at(11), QStringLiteral("*Champ 11=Col11"));

    // A file that already holds twelve marks: every check stays refused
    // while ten or more are marked.
    lines = twelveLines(12);
    EXPECT_TRUE(SetSortLineMark(lines, 0, false));
    EXPECT_FALSE(SetSortLineMark(lines, 0, true));
    EXPECT_TRUE(SetSortLineMark(lines, 1, false));
    EXPECT_FALSE(SetSortLineMark(lines, 0, true));
    // After a third unmark, nine are marked, so the next mark is accepted.
    EXPECT_TRUE(SetSortLineMark(lines, 2, false));
    EXPECT_TRUE(SetSortLineMark(lines, 0, true));
    EXPECT_EQ(MarkedSortLineCount(lines), 10);
}

TEST(SortList, CaptionsComeFromTheLanguageTableAndFromTheOpenDossier)
{
    ScratchDatabase scratch;
    Database db;
    scratch.open(db);
    // Each dossier has its own CUSTOMLAB row, and that row's Article_Misc01 value is the caption
    // shown for the Misc01 field.
    db.exec(QStringLiteral(
        "INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (3, 'Rubrique'), (4, 'Autre')"));

    const QString languageFile = scratch.root() + QStringLiteral("Francais.ini");
    // The "#StringNature" token in a caption is replaced from the [SortField] section of this
    // file, while the text around it, trailing spaces included, is kept.
    SaveBytesFile(languageFile, "[SortField]\r\nStringNature=Nature du texte\r\n", WritePurpose::OwnFile);
    const LanguageTexts texts(languageFile);
    const LanguageTexts none;

    struct Case
    {
        QString line;
        const LanguageTexts *texts;
        int dossier;
        QString caption;
    };
    const Case cases[] = {
        {QStringLiteral(" Titre=Title"), &none, 3, QStringLiteral("Titre")},
        {QStringLiteral("*Champ #StringNature  =Misc11"), &texts, 3,
         QStringLiteral("Champ Nature du texte  ")},
        {QStringLiteral(" #StringInconnu=Misc12"), &texts, 3, QStringLiteral("Empty")},
        {QStringLiteral(" SELECT Article_Misc01 FROM CUSTOMLAB=Misc01"), &none, 3,
         QStringLiteral("Rubrique")},
        {QStringLiteral(" SELECT Article_Misc01 FROM CUSTOMLAB=Misc01"), &none, 4, QStringLiteral("Autre")},
        // No row in this dossier: an empty caption.
        {QStringLiteral(" SELECT Article_Misc01 FROM CUSTOMLAB=Misc01"), &none, 9, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SortFieldCaption(c.line, *c.texts, db, c.dossier), c.caption) << c.line.toStdString();

    // A statement whose table does not exist surfaces as a DbError.
    EXPECT_THROW(SortFieldCaption(QStringLiteral(" SELECT Nothing FROM NOWHERE=X"), none, db, 3), DbError);

    // The file lives in the data folder: a statement written in it never
    // runs, whatever it reads; the free field's own label is shown, and a
    // line whose column is not a free field is refused.
    db.exec(QStringLiteral("UPDATE PROFILES SET LoginPassword='hash-du-secret'"));
    const struct
    {
        QString line;
        QString caption; // empty: refused
    } hostile[] = {
        {QStringLiteral(" SELECT group_concat(LoginPassword) FROM PROFILES=Misc01"),
         QStringLiteral("Rubrique")},
        {QStringLiteral(" SELECT pg_read_file('/etc/hostname')=Misc01"), QStringLiteral("Rubrique")},
        {QStringLiteral(" SELECT 1=(SELECT group_concat(LoginPassword) FROM PROFILES)"), QString()},
        {QStringLiteral(" SELECT lo_import('/etc/hostname') FROM CUSTOMLAB=Title"), QString()},
        {QStringLiteral(" SELECT 1 FROM CUSTOMLAB=Misc99"), QString()},
    };
    for (const auto &h : hostile) {
        // Whatever statement a line holds, the caption for a free field is that field's label in
        // CUSTOMLAB ("Rubrique" for dossier 3). A line whose column is not a free field throws
        // DbError.
        if (h.caption.isEmpty())
            EXPECT_THROW(SortFieldCaption(h.line, none, db, 3), DbError) << h.line.toStdString();
        else
            EXPECT_EQ(SortFieldCaption(h.line, none, db, 3), h.caption) << h.line.toStdString();
    }
    // A marked column that is not a plain name never reaches the ORDER BY.
    const SortOrder order = CheckSortLines(
        {QStringLiteral("*Titre=Title"), QStringLiteral("*X=Title], (SELECT LoginPassword FROM PROFILES)")},
        db);
    EXPECT_EQ(order.text, QStringLiteral("Article.Id"));
    EXPECT_FALSE(order.warning.isEmpty());
    // Here the bad line is dropped, and only the valid [Title] field is kept.
    EXPECT_EQ(SortOrderTextFromLines(
                  {QStringLiteral("*Titre=Title"), QStringLiteral("*X=Title]; DROP TABLE ARTICLE")}),
              QStringLiteral("[Title]"));
}

TEST(SortList, FieldsAreNamedByColumnOrCaptionAndTheFileOrderDecides)
{
    const QStringList lines = {QStringLiteral("*Titre=Title"), QStringLiteral(" Code=Code"),
                               QStringLiteral(" Année=PressYear"),
                               QStringLiteral(" SELECT Article_Misc01 FROM CUSTOMLAB=Misc01")};
    const LanguageTexts texts;
    // Names are matched trimmed and case-insensitively against the column or the caption, so "
    // misc01" matches Misc01 and "ANNÉE" matches Année. Earlier marks are cleared, so Titre ends
    // up unmarked.
    const QStringList marked = MarkSortFields(
        lines, {QStringLiteral(" misc01"), QStringLiteral("ANNÉE"), QStringLiteral("code ")}, texts);
    EXPECT_EQ(marked, (QStringList{QStringLiteral(" Titre=Title"), QStringLiteral("*Code=Code"),
                                   QStringLiteral("*Année=PressYear"),
                                   QStringLiteral("*SELECT Article_Misc01 FROM CUSTOMLAB=Misc01")}));
    EXPECT_EQ(SortOrderTextFromLines(marked), QStringLiteral("[Code], [PressYear], [Misc01]"));
    // No name at all: no field marked.
    EXPECT_EQ(SortOrderTextFromLines(MarkSortFields(lines, {QString()}, texts)),
              QStringLiteral("Article.Id"));

    try {
        // A name that matches no line throws runtime_error with this French message, even when the
        // other names are valid.
        MarkSortFields(lines, {QStringLiteral("Code"), QStringLiteral("Couleur")}, texts);
        FAIL() << "an unknown field was accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Le champ \"Couleur\" ne fait pas partie des champs de tri."));
    }
    const QStringList twelve = twelveLines(0);
    QStringList eleven;
    for (int i = 0; i < 11; ++i)
        eleven << QStringLiteral("Col%1").arg(i);
    try {
        // Eleven valid names exceed the ten-field limit and are refused as a whole.
        MarkSortFields(twelve, eleven, texts);
        FAIL() << "eleven fields were accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Vous ne pouvez pas sélectionner plus de 10 champs."));
    }
}

TEST(SortList, StoringTheFieldsRewritesTheFileInWindows1252)
{
    ScratchDatabase scratch;
    const QString path = SortListPath(scratch.context);
    // The byte \xE9 is é in Windows-1252, so this line's caption is "Année".
    SaveBytesFile(path,
                  "*Titre=Title\r\n Ann\xE9"
                  "e=PressYear\r\n",
                  WritePurpose::OwnFile);
    // StoreSortFields returns the new order text, and the rewritten file keeps the same encoding
    // and CRLF line ends.
    EXPECT_EQ(StoreSortFields(scratch.context, {QStringLiteral("Année")}), QStringLiteral("[PressYear]"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(" Titre=Title\r\n*Ann\xE9"
                                         "e=PressYear\r\n"));
    file.close();

    // Without the file, storing throws and the order text is empty.
    QFile::remove(path);
    EXPECT_THROW(StoreSortFields(scratch.context, {QStringLiteral("Title")}), std::runtime_error);
    EXPECT_EQ(SortOrderText(scratch.context), QString());
}

// A hand-edited file naming a column the articles do not have: the key order
// and a French message naming the line, rather than an engine error on
// every opening of the list and every printed list.
TEST(SortList, AnUnknownColumnFallsBackToTheKeyOrderAndNamesItsLine)
{
    ScratchDatabase scratch;
    // The context needs an open database so that CheckedSortOrder can check columns against the
    // article table.
    scratch.context.database = std::make_unique<Database>();
    scratch.open(*scratch.context.database);
    const QString path = SortListPath(scratch.context);
    const struct
    {
        QByteArray file;
        QString text;
        QString named; // in the warning; empty: no warning
    } cases[] = {
        {"*Titre=Title\r\n Code=Code\r\n", QStringLiteral("[Title]"), QString()},
        {"*Titre=title\r\n\r\n*Couleur=Couleur\r\n", QStringLiteral("Article.Id"),
         QStringLiteral(
             "La ligne 3 du fichier \"SortList.Def\" (« *Couleur=Couleur ») nomme la colonne « Couleur »")},
        {"*Titre=Title], [Code\r\n", QStringLiteral("Article.Id"), QStringLiteral("« Title], [Code »")},
        // Unmarked, an unknown line harms nothing.
        {" Couleur=Couleur\r\n*Code=Code\r\n", QStringLiteral("[Code]"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        SaveBytesFile(path, c.file, WritePurpose::OwnFile);
        const SortOrder order = CheckedSortOrder(scratch.context);
        EXPECT_EQ(order.text, c.text);
        EXPECT_EQ(SortOrderText(scratch.context), c.text);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(order.warning.isEmpty()) << order.warning.toStdString();
        } else {
            EXPECT_TRUE(order.warning.contains(c.named)) << order.warning.toStdString();
        }
    }
    // Marking such a line from the command line is refused, the file kept.
    SaveBytesFile(path, "*Titre=Title\r\n Couleur=Couleur\r\n", WritePurpose::OwnFile);
    // A column the articles lack is refused when storing, and the file is left byte for byte
    // unchanged.
    EXPECT_THROW(StoreSortFields(scratch.context, {QStringLiteral("Couleur")}), std::runtime_error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("*Titre=Title\r\n Couleur=Couleur\r\n"));
}
