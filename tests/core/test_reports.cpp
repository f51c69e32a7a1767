#include "TestSupport.h"

#include "app/IniFile.h"
#include "main/Picture.h"
#include "main/SortList.h"
#include "output/DataModuleReport.h"
#include "output/ReportDocument.h"
#include "output/ReportForms.h"
#include "search/CriteriaFile.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Keeps what the module hands over instead of showing it.
struct RecordingPresenter : ReportPresenter
{
    void ShowReport(ReportDocument &report) override
    {
        shown << report.title();
        pages << report.pageCount();
        texts << report.document().toPlainText();
    }
    void ShowEmptyList(const QString &message) override { empty << message; }

    QStringList shown;
    QList<int> pages;
    QStringList texts;
    QStringList empty;
};

// A scratch database with the shipped report files, and its report module.
class Reports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context().paths.reportsDir = QStringLiteral(GAZETA_PROGRAM_DIR "/Reports/");
        context().paths.programDir = QStringLiteral(GAZETA_PROGRAM_DIR "/");
        context().database = std::make_unique<Database>();
        scratch.open(db());
        db().exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (3, 'Presse'), (4, 'Autre')"));
        context().CurrentDossierId = 3;
        module = std::make_unique<TDataModuleReport>(context(), presenter);
        module->CurrencySymbol = QStringLiteral("€");
    }

    AppContext &context() { return scratch.context; }
    Database &db() { return *scratch.context.database; }
    qint64 addArticle(int dossier, const QString &title, const QString &code = QString())
    {
        db().exec(QStringLiteral("INSERT INTO ARTICLE (Id_File, Title, Code) VALUES (?, ?, ?)"),
                  {dossier, title, code});
        return db().scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toLongLong();
    }
    qint64 addAuthor(const QString &name)
    {
        db().exec(QStringLiteral("INSERT INTO AUTHOR (Name) VALUES (?)"), {name});
        return db().scalar(QStringLiteral("SELECT MAX(Id) FROM AUTHOR")).toLongLong();
    }
    void link(qint64 article, qint64 author, const QString &role)
    {
        db().exec(
            QStringLiteral("INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) VALUES (3, ?, ?, ?)"),
            {author, article, role});
    }
    // A thumbnail as the program stores it, or none.
    void addImage(qint64 owner, int doType, const QString &title, bool withThumbnail)
    {
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType, Title, ImgMini) "
                                 "VALUES (3, ?, ?, ?, ?)"),
                  {owner, doType, title, withThumbnail ? QVariant(PictureToBlob(picture)) : QVariant()});
    }

    ScratchDatabase scratch;
    RecordingPresenter presenter;
    std::unique_ptr<TDataModuleReport> module;
};

// Every picture of a text document, in reading order, with its table cell
// (row, column) when it sits in a table.
struct PlacedImage
{
    QString name;
    QTextTable *table = nullptr;
    int row = -1;
    int column = -1;
};

std::vector<PlacedImage> placedImages(QTextDocument &doc)
{
    std::vector<PlacedImage> images;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            PlacedImage image;
            image.name = fragment.charFormat().toImageFormat().name();
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            image.table = cursor.currentTable();
            if (image.table) {
                const QTextTableCell cell = image.table->cellAt(cursor);
                image.row = cell.row();
                image.column = cell.column();
            }
            images.push_back(image);
        }
    return images;
}

} // namespace

// The sheet's four bands say "none" for an article that has nothing in
// them, and list the rows of one that has.
TEST_F(Reports, RecordSheetShowsEachBandOrItsNoneLine)
{
    const qint64 bare = addArticle(3, QStringLiteral("Seul"));
    const qint64 full = addArticle(3, QStringLiteral("Complet"));
    link(full, addAuthor(QStringLiteral("Jeanne Durand")), QStringLiteral("Photographe"));
    addImage(full, 0, QStringLiteral("Une"), true);
    db().exec(QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType, FileName, FileType) "
                             "VALUES (3, ?, 0, 'scan.pdf', 'Document PDF')"),
              {full});
    db().exec(QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref, Id_File) "
                             "VALUES ('2008-03-07', 'Réimpression', ?, 3)"),
              {full});
    db().exec(QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc02) VALUES (3, 'Inventaire')"));
    db().exec(QStringLiteral("UPDATE ARTICLE SET Misc02='INV-7', Misc05='Sans libellé' WHERE Id=?"), {full});
    // Rows of another owner kind or article stay out of the sheet.
    addImage(bare, 1, QStringLiteral("Portrait d'auteur"), true);
    db().exec(
        QStringLiteral("INSERT INTO DOCUMENTFILE (Id_Ref, DoType, FileName) VALUES (?, 3, 'autre.txt')"),
        {bare});

    const QStringList noneLines{QStringLiteral("PAS D'AUTEUR"),
                                QStringLiteral("Pas de fichier(s) pour ce document"),
                                QStringLiteral("Pas d'image(s) pour ce document"),
                                QStringLiteral("Pas d'événement(s) pour ce document")};
    ASSERT_TRUE(module->PrintArticleSheet(bare));
    ASSERT_TRUE(module->PrintArticleSheet(full));
    ASSERT_EQ(presenter.shown,
              QStringList({QStringLiteral("Fiche d'un article"), QStringLiteral("Fiche d'un article")}));

    const QString bareText = presenter.texts.at(0);
    for (const QString &line : noneLines)
        EXPECT_TRUE(bareText.contains(line)) << line.toStdString();
    // A free field with a caption shows even empty; one with neither caption nor value does not.
    EXPECT_TRUE(bareText.contains(QStringLiteral("Inventaire")));
    EXPECT_FALSE(bareText.contains(QStringLiteral("Champ personnalisé n°5")));
    EXPECT_FALSE(bareText.contains(QStringLiteral("Portrait d'auteur")));
    EXPECT_FALSE(bareText.contains(QStringLiteral("autre.txt")));

    const QString fullText = presenter.texts.at(1);
    for (const QString &line : noneLines)
        EXPECT_FALSE(fullText.contains(line)) << line.toStdString();
    for (const char *value :
         {"Complet", "Jeanne Durand", "Photographe", "scan.pdf", "Document PDF", "07/03/2008", "Réimpression",
          "Une", "Inventaire", "INV-7", "Champ personnalisé n°5", "Sans libellé"})
        EXPECT_TRUE(fullText.contains(QString::fromUtf8(value))) << value;
}

// Five pictures: a first row of four, a second of one and three empty
// places; a picture without thumbnail shows the white 10 x 10 square.
TEST_F(Reports, RecordSheetPlacesPicturesFourToARow)
{
    const qint64 key = addArticle(3, QStringLiteral("Illustré"));
    for (const char *title : {"A", "B", "C", "D"})
        addImage(key, 0, QString::fromUtf8(title), true);
    addImage(key, 0, QStringLiteral("E sans vignette"), false);

    std::unique_ptr<ReportDocument> report = module->PrepareArticleSheet(key);
    const std::vector<ReportRecord> *rows = report->content().root.findList(QStringLiteral("ImageRows"));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), 2u);

    const std::vector<PlacedImage> images = placedImages(report->document());
    ASSERT_EQ(images.size(), 5u);
    QTextTable *table = images.front().table;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), 4);
    EXPECT_EQ(table->rows(), 4); // each row of places with its row of titles
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].table, table);
        EXPECT_EQ(images[i].row, int(i / 4) * 2) << i;
        EXPECT_EQ(images[i].column, int(i % 4)) << i;
    }
    // The second row: one picture, three empty places and their empty titles.
    for (int column = 1; column < 4; ++column) {
        EXPECT_TRUE(table->cellAt(2, column).firstCursorPosition().block().text().isEmpty()) << column;
        EXPECT_TRUE(table->cellAt(3, column).firstCursorPosition().block().text().isEmpty()) << column;
    }
    EXPECT_EQ(table->cellAt(3, 0).firstCursorPosition().block().text(), QStringLiteral("E sans vignette"));

    const QImage stored =
        report->document().resource(QTextDocument::ImageResource, QUrl(images[0].name)).value<QImage>();
    EXPECT_EQ(stored.size(), QSize(30, 20));
    EXPECT_EQ(images[4].name, ReportImages::BlankName());
    const QImage blank =
        report->document().resource(QTextDocument::ImageResource, QUrl(images[4].name)).value<QImage>();
    ASSERT_EQ(blank.size(), QSize(10, 10));
    EXPECT_EQ(blank.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(blank.pixel(9, 9), qRgb(255, 255, 255));
}

// Whatever a value holds, it prints as typed: the form's markup stays the
// only markup of the page.
TEST_F(Reports, ValuesArePrintedAsTypedNeverAsMarkup)
{
    const QString title = QStringLiteral("<script>alert('x')</script> & <b>gras</b> \"cité\"");
    const qint64 key = addArticle(3, title);
    db().exec(QStringLiteral("UPDATE ARTICLE SET Comment=? WHERE Id=?"),
              {QStringLiteral("ligne 1\r\nligne 2"), key});
    std::unique_ptr<ReportDocument> report = module->PrepareArticleSheet(key);

    EXPECT_FALSE(report->html().contains(QStringLiteral("<script>")));
    EXPECT_FALSE(report->html().contains(QStringLiteral("<b>gras")));
    const QString text = report->document().toPlainText();
    EXPECT_TRUE(text.contains(title)) << text.toStdString();
    // A memo keeps its lines.
    EXPECT_TRUE(text.contains(QStringLiteral("ligne 1\u2028ligne 2")) ||
                text.contains(QStringLiteral("ligne 1\nligne 2")))
        << text.toStdString();
}

// A list that selects nothing says so and shows no report.
TEST_F(Reports, EmptyListsShowTheMessageAndNoReport)
{
    addArticle(4, QStringLiteral("Dans un autre dossier"));
    EXPECT_FALSE(module->PrintArticleList(QString(), TDataModuleReport::ArticleLightList));
    EXPECT_FALSE(module->PrintArticleList(QStringLiteral("ARTICLE.Id_File=3 AND (Article.Title LIKE 'Z%')"),
                                          TDataModuleReport::ArticleList));
    EXPECT_FALSE(module->PrintMagazineList());
    EXPECT_TRUE(presenter.shown.isEmpty());
    EXPECT_EQ(presenter.empty,
              QStringList(3, QStringLiteral("Il n'y a pas d'enregistrements dans cette liste.")));
}

// The detailed list follows the sort order of the data folder, keeps to
// the selection (one row per article, however many of its authors match)
// and gives each article its own authors.
TEST_F(Reports, ArticleListFollowsSortOrderAndSelectionWithEachArticlesAuthors)
{
    const qint64 a = addArticle(3, QStringLiteral("Alpha"), QStringLiteral("C3"));
    const qint64 b = addArticle(3, QStringLiteral("Bravo"), QStringLiteral("C1"));
    const qint64 c = addArticle(3, QStringLiteral("Charlie"), QStringLiteral("C2"));
    addArticle(4, QStringLiteral("Delta"), QStringLiteral("C0"));
    const qint64 dupont = addAuthor(QStringLiteral("Dupont"));
    const qint64 dupond = addAuthor(QStringLiteral("Dupond"));
    link(a, dupont, QStringLiteral("Rédacteur"));
    link(a, dupond, QStringLiteral("Photographe"));
    link(b, dupond, QStringLiteral("Rédacteur"));
    Q_UNUSED(c);
    WriteSortLines(SortListPath(context()), {QStringLiteral(" Titre=Title"), QStringLiteral("*Code=Code")});

    const auto titles = [](const ReportDocument &report) {
        QStringList out;
        for (const ReportRecord &row : *report.content().root.findList(QStringLiteral("ReportQuery")))
            out << row.text(QStringLiteral("Title"));
        return out;
    };
    std::unique_ptr<ReportDocument> all = module->PrepareArticleList(QString());
    ASSERT_TRUE(all);
    EXPECT_EQ(titles(*all), QStringList({"Bravo", "Charlie", "Alpha"}));

    SelectionStore store;
    store.setRow(0, QStringLiteral("Nom de l'auteur"), QStringLiteral("Dup%"), QStringLiteral("="), QString(),
                 false);
    QString criteria = BuildSelectionWhere(store, 3);
    criteria.remove(0, 6); // "WHERE "
    std::unique_ptr<ReportDocument> selected = module->PrepareArticleList(criteria);
    ASSERT_TRUE(selected);
    EXPECT_EQ(titles(*selected), QStringList({"Bravo", "Alpha"}));
    const ReportRecord &alpha = selected->content().root.findList(QStringLiteral("ReportQuery"))->at(1);
    const std::vector<ReportRecord> *authors = alpha.findList(QStringLiteral("ReportQueryAuthor"));
    ASSERT_NE(authors, nullptr);
    ASSERT_EQ(authors->size(), 2u);
    EXPECT_EQ(authors->at(0).text(QStringLiteral("Name")), QStringLiteral("Dupond"));
    EXPECT_EQ(authors->at(0).text(QStringLiteral("Category")), QStringLiteral("Photographe"));
    const QString text = selected->document().toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Dupond (Photographe)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Liste des articles de gazeta")));
}

// The reference lists: every record whatever its dossier link, the price
// with two decimals and the currency symbol.
TEST_F(Reports, MagazineListPrintsSubscriptionPriceWithCurrency)
{
    db().exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Title) VALUES (5, 'Presses réunies')"));
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id_Publisher, Title, SubscriptionRef, SubscriptionPrice) "
                             "VALUES (5, 'Le Matin', 'AB-12', 12.5), (-1, 'Le Soir', NULL, NULL)"));
    ASSERT_TRUE(module->PrintMagazineList());
    const QString text = presenter.texts.at(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Le Matin"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Le Soir")));
    EXPECT_TRUE(text.contains(QStringLiteral("Presses réunies")));
    EXPECT_TRUE(text.contains(QStringLiteral("12,50 €"))) << text.toStdString();
}

// Forms: a report without a template prints its form alone; a form that
// is missing or not a valid template is an error in French.
TEST_F(Reports, FormsAndTemplatesFailInFrench)
{
    QTemporaryDir dir;
    context().paths.reportsDir = dir.path() + QLatin1Char('/');
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("Seul.html"), "<p>{{TITLE}} en {{CURRENCYSYMBOL}}</p>");
    ASSERT_TRUE(
        module->PrintList(QStringLiteral("Seul"), QStringLiteral("Sans requête"), QString(), QString()));
    EXPECT_EQ(presenter.texts.last(), QStringLiteral("Sans requête en €"));

    write(QStringLiteral("Casse.rpt"), "Entête\r\nSELECT Title FROM ARTICLE\r\nWHERE Id=-1\r\n");
    write(QStringLiteral("Casse.html"), "{{#ReportQuery}}{{Title}}");
    addArticle(3, QStringLiteral("Un"));
    try {
        module->PrintList(QStringLiteral("Casse"), QStringLiteral("T"), QString(), QStringLiteral("Id>0"));
        FAIL() << "an unclosed section must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Le modèle du rapport contient une erreur")))
            << e.what();
    }
    write(QStringLiteral("Absent.rpt"), "Entête\r\nSELECT Title FROM ARTICLE\r\nWHERE Id=-1\r\n");
    try {
        module->PrintList(QStringLiteral("Absent"), QStringLiteral("T"), QString(), QStringLiteral("Id>0"));
        FAIL() << "a missing form must fail";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).startsWith(QStringLiteral("Impossible de lire le modèle du rapport")))
            << e.what();
    }
}

// The user's copy of a form comes before the installed one, and is never
// written into the program folder, even when the data folder is the
// program folder (a portable installation).
TEST(ReportForms, UserCopyComesFirstAndNeverReplacesTheInstalledForm)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    const QString program = base + QStringLiteral("programme/");
    const QString installed = program + QStringLiteral("Reports/");
    ASSERT_TRUE(QDir().mkpath(installed));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("donnees")));
    {
        QFile file(installed + QStringLiteral("Liste.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<p>install\xE9</p>"); // a form written elsewhere, in Windows-1252
    }
    struct Case
    {
        const char *label;
        QString dataDir;
        QString userFolder;
    };
    const Case cases[] = {
        {"data folder of its own", base + QStringLiteral("donnees/"),
         base + QStringLiteral("donnees/Reports/")},
        {"data folder in the program folder", program, installed + QStringLiteral("Personnels/")},
        {"the same, spelled otherwise", base + QStringLiteral("donnees/../programme"),
         installed + QStringLiteral("Personnels/")},
    };
    const QString name = QStringLiteral("Liste");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        AppPaths paths;
        paths.programDir = program;
        paths.reportsDir = installed;
        paths.dataDir = c.dataDir;
        EXPECT_EQ(QDir::cleanPath(UserReportFolder(paths)) + QLatin1Char('/'), c.userFolder);
        EXPECT_EQ(ReportFormPath(paths, name), installed + QStringLiteral("Liste.html"));
        EXPECT_FALSE(HasUserReportForm(paths, name));
        EXPECT_FALSE(RemoveUserReportForm(paths, name));

        const QString saved = SaveUserReportForm(paths, name, QStringLiteral("<p>à moi</p>"));
        EXPECT_EQ(QDir::cleanPath(saved), c.userFolder + QStringLiteral("Liste.html"));
        EXPECT_EQ(ReportFormPath(paths, name), saved);
        EXPECT_EQ(ReportFormName(saved), name);
        EXPECT_EQ(ReadReportFormText(saved), QStringLiteral("<p>à moi</p>"));
        EXPECT_EQ(ReadReportFormText(installed + QStringLiteral("Liste.html")),
                  QStringLiteral("<p>installé</p>"));

        EXPECT_TRUE(RemoveUserReportForm(paths, name));
        EXPECT_FALSE(QFileInfo::exists(saved));
        EXPECT_EQ(ReportFormPath(paths, name), installed + QStringLiteral("Liste.html"));
    }
    EXPECT_EQ(QDir(installed).entryList(QDir::Files), QStringList{QStringLiteral("Liste.html")});

    // No data folder yet: only the installed form, and nothing to save into.
    AppPaths none;
    none.reportsDir = installed;
    EXPECT_EQ(ReportFormPath(none, name), installed + QStringLiteral("Liste.html"));
    EXPECT_THROW(SaveUserReportForm(none, name, QStringLiteral("x")), std::runtime_error);
}

TEST(ReportPages, PrintDialogChoicesNameThePages)
{
    struct Case
    {
        bool selection;
        int current;
        bool range;
        int from;
        int to;
        QList<int> pages;
    };
    const Case cases[] = {
        {false, 1, false, 0, 0, {1, 2, 3, 4, 5}}, // every page
        {false, 1, true, 2, 3, {2, 3}},           // a range
        {false, 1, true, 4, 9, {4, 5}},           // clamped to the report
        {false, 1, true, 0, 0, {1, 2, 3, 4, 5}},  // no range given
        {false, 1, true, 6, 8, {}},               // beyond the last page
        {true, 4, false, 0, 0, {4}},              // the page shown
        {true, 9, true, 1, 2, {5}},               // the selection wins over a range
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReportPagesToPrint(5, c.selection, c.current, c.range, c.from, c.to), c.pages)
            << c.from << ".." << c.to << " selection " << c.selection;
}

// The designer key is a setting, "vuko" unless the settings file says otherwise.
TEST_F(Reports, DesignerKeyComesFromTheSettings)
{
    context().setSettingsFileName(QStringLiteral("gazeta.ini"));
    EXPECT_EQ(TDataModuleReport::DesignerKey(context()), QStringLiteral("vuko"));
    IniFile ini(context().settingsFile());
    ini.writeString(QStringLiteral("Reports"), QStringLiteral("DesignerKey"), QStringLiteral("clef"));
    ini.save();
    EXPECT_EQ(TDataModuleReport::DesignerKey(context()), QStringLiteral("clef"));
}

namespace {

// The text of each page of a PDF file, as pdftotext reads it.
QStringList pdfPages(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    EXPECT_FALSE(tool.isEmpty()) << "pdftotext (poppler-utils) is needed to read the PDF files";
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A report of five pages: each page's body starts with its own line.
std::unique_ptr<ReportDocument> fivePages()
{
    ReportContent content;
    auto report = std::make_unique<ReportDocument>(QStringLiteral("Cinq pages"), std::move(content));
    QString form;
    for (int page = 1; page <= 5; ++page)
        form += QStringLiteral("<p%1>Corps %2</p>")
                    .arg(page < 5 ? QStringLiteral(" style=\"page-break-after: always\"") : QString())
                    .arg(page);
    report->setFormText(form);
    return report;
}

} // namespace

// Each page carries the title and "Page N / M"; printing pages 2 to 3
// gives those two pages and no other.
TEST(ReportPdf, PagesCarryTheirNumberAndARangePrintsOnlyItsPages)
{
    QTemporaryDir dir;
    std::unique_ptr<ReportDocument> report = fivePages();
    ASSERT_EQ(report->pageCount(), 5);

    const QString whole = dir.path() + QStringLiteral("/tout.pdf");
    WriteReportPdf(*report, whole);
    const QStringList pages = pdfPages(whole);
    ASSERT_EQ(pages.size(), 5);
    for (int page = 1; page <= 5; ++page) {
        const QString &text = pages.at(page - 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Cinq pages"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Corps %1").arg(page))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / 5").arg(page))) << text.toStdString();
    }

    const QString part = dir.path() + QStringLiteral("/partie.pdf");
    {
        QPdfWriter writer(part);
        writer.setPageLayout(report->pageLayout());
        ASSERT_TRUE(report->print(writer, ReportPagesToPrint(5, false, 1, true, 2, 3)));
    }
    const QStringList printed = pdfPages(part);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed.at(0).contains(QStringLiteral("Page 2 / 5")));
    EXPECT_TRUE(printed.at(1).contains(QStringLiteral("Page 3 / 5")));
}

// A PDF that cannot be written is a failure, and leaves no file behind.
TEST(ReportPdf, UnwritableTargetIsAFailure)
{
    QTemporaryDir dir;
    std::unique_ptr<ReportDocument> report = fivePages();
    const QString missingFolder = dir.path() + QStringLiteral("/absent/rapport.pdf");
    EXPECT_THROW(WriteReportPdf(*report, missingFolder), std::runtime_error);
    EXPECT_FALSE(QFile::exists(missingFolder));
}

namespace {

// What a reader sees of a document: each block's text, margins, indent and
// first character format, and the pages.
QStringList documentShape(ReportDocument &report)
{
    QStringList shape;
    for (QTextBlock block = report.document().begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        const QTextCharFormat c =
            block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
        shape << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                     .arg(block.text().trimmed()) // blanks at a block's end print as nothing
                     .arg(f.topMargin())
                     .arg(f.bottomMargin())
                     .arg(f.leftMargin())
                     .arg(c.fontWeight())
                     .arg(c.fontPointSize())
                     .arg(c.foreground().color().name());
    }
    shape << QStringLiteral("pages %1").arg(report.pageCount());
    return shape;
}

} // namespace

// A long list is read into the document in pieces (to keep the memory of a
// list of thousands of articles low); the pieces give the document the whole
// page gives, styles included.
TEST_F(Reports, AnEngineErrorOfATemplateQueryNamesTheTemplate)
{
    QTemporaryDir dir;
    context().paths.reportsDir = dir.path() + QLatin1Char('/');
    QFile file(dir.path() + QStringLiteral("/Faute.rpt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Entête\r\nSELECT Titre_Inconnu FROM ARTICLE\r\nWHERE Id=-1\r\n");
    file.close();
    addArticle(3, QStringLiteral("Un"));
    try {
        module->PrintList(QStringLiteral("Faute"), QStringLiteral("T"), QString(), QStringLiteral("Id>0"));
        FAIL() << "a failing query must fail";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("La requête du modèle de rapport \"")) &&
                    e.message().contains(QStringLiteral("Faute.rpt")))
            << e.message().toStdString();
    }
}

TEST_F(Reports, LongPagesReadInPiecesGiveTheSameDocument)
{
    const qint64 author = addAuthor(QStringLiteral("Colette"));
    for (int i = 0; i < 40; ++i) {
        const qint64 key = addArticle(3, QStringLiteral("Article %1").arg(i, 2, 10, QLatin1Char('0')));
        db().exec(QStringLiteral("UPDATE ARTICLE SET Subject='Sport', Comment=? WHERE Id=?"),
                  {QStringLiteral("Commentaire\r\nsur deux lignes %1").arg(i), key});
        link(key, author, QStringLiteral("Rédactrice"));
    }
    for (const QString &name : {TDataModuleReport::ArticleList, TDataModuleReport::ArticleLightList}) {
        const qsizetype chunk = ReportDocument::s_chunkSize;
        std::unique_ptr<ReportDocument> whole = module->PrepareArticleList(QString(), name);
        ReportDocument::s_chunkSize = 500;
        std::unique_ptr<ReportDocument> pieces = module->PrepareArticleList(QString(), name);
        ReportDocument::s_chunkSize = chunk;
        ASSERT_TRUE(whole && pieces);
        EXPECT_GT(whole->document().blockCount(), 80);
        const QStringList expected = documentShape(*whole);
        const QStringList got = documentShape(*pieces);
        ASSERT_EQ(got.size(), expected.size()) << name.toStdString();
        for (int i = 0; i < got.size(); ++i)
            ASSERT_EQ(got.at(i).toStdString(), expected.at(i).toStdString())
                << name.toStdString() << " block " << i;
    }
}

// Each value a magazine holds prints, whatever its neighbours hold: no
// subscription reference or street hides the price, dates, contacts or city.
TEST_F(Reports, MagazineListPrintsEveryStoredValue)
{
    db().exec(QStringLiteral(
        "INSERT INTO MAGAZINE (Title, Name, City, CP, SubscriptionBegin, SubscriptionEnd, SubscriptionPrice, "
        "SubscriptionName) VALUES ('Le Matin', 'Mme Laure', 'Lyon', '69001', '2024-01-01', '2024-12-31', 30, "
        "'M. Dupont')"));
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Title, Address, Country, SubscriptionRef) "
                             "VALUES ('Le Soir', '3 rue Haute', 'Belgique', 'AB-9')"));
    ASSERT_TRUE(module->PrintMagazineList());
    const QString text = presenter.texts.at(0);
    for (const char *value : {"Mme Laure", "Lyon", "69001", "01/01/2024", "31/12/2024", "30,00 €",
                              "M. Dupont", "3 rue Haute", "Belgique", "AB-9"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(value))) << value << "\n" << text.toStdString();
}

// The server hands columns over with names in lower case: the report reads
// them under the statement's own spelling, as the embedded engine gives them.
TEST(ReportRows, ColumnsTakeTheStatementsSpelling)
{
    const QString sql = QStringLiteral("SELECT ARTICLE.Id as [ID], ARTICLE.Title as [Title], ARTICLE.Misc01, "
                                       "MAGAZINE.Title AS MagazineTitle, 'as [Faux]' FROM ARTICLE");
    const QHash<QString, QString> spellings = ReportColumnSpellings(sql);
    EXPECT_EQ(spellings.value(QStringLiteral("id")), QStringLiteral("ID"));
    EXPECT_EQ(spellings.value(QStringLiteral("title")), QStringLiteral("Title"));
    EXPECT_EQ(spellings.value(QStringLiteral("misc01")), QStringLiteral("Misc01"));
    EXPECT_EQ(spellings.value(QStringLiteral("magazinetitle")), QStringLiteral("MagazineTitle"));
    EXPECT_FALSE(spellings.contains(QStringLiteral("faux")));

    QSqlRecord row;
    for (const char *name : {"id", "title", "misc01", "magazinetitle", "Other"}) {
        QSqlField field(QString::fromLatin1(name), QMetaType(QMetaType::QString));
        field.setValue(QStringLiteral("v-") + QLatin1String(name));
        row.append(field);
    }
    ReportImages images;
    const ReportRecord record = ReportRecordFromRow(row, images, spellings);
    EXPECT_EQ(record.text(QStringLiteral("ID")), QStringLiteral("v-id"));
    EXPECT_EQ(record.text(QStringLiteral("Title")), QStringLiteral("v-title"));
    EXPECT_EQ(record.text(QStringLiteral("Misc01")), QStringLiteral("v-misc01"));
    EXPECT_EQ(record.text(QStringLiteral("MagazineTitle")), QStringLiteral("v-magazinetitle"));
    EXPECT_EQ(record.text(QStringLiteral("Other")), QStringLiteral("v-Other"));
}

namespace {

// A root with a list of `rows` rows, each holding a title and a list of
// `rows` authors.
ReportRecord listRoot(int rows)
{
    ReportRecord root;
    root.setText(QStringLiteral("TITLE"), QStringLiteral("Liste"));
    std::vector<ReportRecord> &list = root.list(QStringLiteral("ReportQuery"));
    for (int i = 0; i < rows; ++i) {
        ReportRecord row;
        row.setText(QStringLiteral("Title"), QStringLiteral("{{#ReportQuery}}%1{{/ReportQuery}}").arg(i));
        std::vector<ReportRecord> &authors = row.list(QStringLiteral("ReportQueryAuthor"));
        for (int a = 0; a < rows; ++a) {
            ReportRecord author;
            author.setText(QStringLiteral("Name"), QStringLiteral("Auteur %1").arg(a));
            authors.push_back(author);
        }
        list.push_back(std::move(row));
    }
    return root;
}

QString renderError(const QString &form, const ReportRecord &root)
{
    try {
        RenderReportForm(form, root);
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// A form that would take the machine is refused before it does, in French;
// the forms a person writes render as before.
TEST(ReportForms, FormsBeyondTheirLimitsAreRefusedInFrench)
{
    const ReportRecord root = listRoot(30);
    QString deep;
    for (int i = 0; i < 30; ++i)
        deep += QStringLiteral("{{#S%1}}").arg(i);
    for (int i = 29; i >= 0; --i)
        deep += QStringLiteral("{{/S%1}}").arg(i);
    struct Case
    {
        QString form;
        QString why;
    };
    const Case cases[] = {
        {QStringLiteral("{{#ReportQuery}}{{#ReportQuery}}{{Title}}{{/ReportQuery}}{{/ReportQuery}}"),
         QStringLiteral("la section « ReportQuery » est placée dans elle-même (ligne 1).")},
        {QStringLiteral("{{#ReportQuery}}\n{{#ReportQueryAuthor}}\n{{#reportquery}}x{{/reportquery}}"
                        "{{/ReportQueryAuthor}}{{/ReportQuery}}"),
         QStringLiteral("la section « reportquery » est placée dans elle-même (ligne 3).")},
        {deep, QStringLiteral("plus de 24 sections sont imbriquées (ligne 1).")},
        {QStringLiteral("{{#ReportQuery}}<table><tr><td>{{Title}}{{/ReportQuery}}"),
         QStringLiteral("plus de 8 tableaux sont imbriqués.")},
        {QStringLiteral("<p>\n{{#ReportQuery}}"),
         QStringLiteral("la section « ReportQuery » n'est pas fermée (ligne 2).")},
        {QStringLiteral("{{/ReportQuery}}"),
         QStringLiteral("la section « ReportQuery » est fermée sans avoir été ouverte (ligne 1).")},
        {QStringLiteral("{{#A}}{{/B}}"), QStringLiteral("la section « A » est fermée par « B » (ligne 1).")},
        {QStringLiteral("<p>{{Title</p>"), QStringLiteral("une balise n'est pas fermée (ligne 1).")},
        {QStringLiteral("{{=<% =}}"),
         QStringLiteral("le changement de délimiteurs est incorrect (ligne 1).")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(renderError(c.form, root),
                  QStringLiteral("Le modèle du rapport contient une erreur : ") + c.why)
            << c.form.toStdString();

    // Output and repetitions are counted before anything is built.
    const qint64 output = ReportFormLimits::MaxOutput;
    const qint64 steps = ReportFormLimits::MaxSteps;
    ReportFormLimits::MaxOutput = 64 * 1024;
    const QString wide = QStringLiteral("{{#ReportQuery}}{{#ReportQueryAuthor}}<p>%1 {{Name}}</p>"
                                        "{{/ReportQueryAuthor}}{{/ReportQuery}}")
                             .arg(QString(100, u'x'));
    EXPECT_EQ(
        renderError(wide, root),
        QStringLiteral("Le modèle du rapport contient une erreur : il produirait plus de 64 Ko de texte."));
    ReportFormLimits::MaxOutput = output;
    ReportFormLimits::MaxSteps = 500;
    EXPECT_EQ(renderError(QStringLiteral("{{#ReportQuery}}{{#ReportQueryAuthor}}{{/ReportQueryAuthor}}"
                                         "{{/ReportQuery}}"),
                          root),
              QStringLiteral(
                  "Le modèle du rapport contient une erreur : ses sections se répètent plus de 500 fois."));
    ReportFormLimits::MaxSteps = steps;

    // Within the limits: nested lists, new delimiters, and a value is never
    // read as a template ({{>Title}} prints nothing).
    const QString fine = RenderReportForm(
        QStringLiteral(
            "{{#ReportQuery}}[{{#ReportQueryAuthor}}{{Name}};{{/ReportQueryAuthor}}]{{/ReportQuery}}"
            "{{=<% %>=}}<%TITLE%>{{>Title}}<%={{ }}=%>{{TITLE}}"),
        listRoot(2));
    EXPECT_EQ(fine, QStringLiteral("[Auteur 0;Auteur 1;][Auteur 0;Auteur 1;]Liste{{>Title}}Liste"));
    EXPECT_EQ(RenderReportForm(QStringLiteral("{{#ReportQuery}}{{>Title}}{{/ReportQuery}}"), listRoot(2)),
              QString());
}

namespace {

QTextBlock blockWith(QTextDocument &doc, const QString &text)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.text().contains(text))
            return block;
    return QTextBlock();
}

} // namespace

// Printed pages: headings at the size of their style, and a word never cut
// in two.
TEST(ReportPages, HeadingSizesAndWholeWords)
{
    // A heading prints at the size its form's style gives it.
    ReportDocument sized(QStringLiteral("Taille"), ReportContent());
    sized.setFormText(QStringLiteral("<html><head><style>h2 { font-size: 10pt; }</style></head><body>"
                                     "<h2>Titre</h2></body></html>"));
    const QTextBlock heading = blockWith(sized.document(), QStringLiteral("Titre"));
    ASSERT_TRUE(heading.isValid());
    EXPECT_DOUBLE_EQ(heading.begin().fragment().charFormat().font().pointSizeF(), 10.0);

    // A long word in a narrow column widens it rather than being cut.
    ReportDocument words(QStringLiteral("Mots"), ReportContent());
    words.setFormText(
        QStringLiteral("<table width=\"100%\"><tr><th width=\"3%\">Anticonstitutionnellement</th>"
                       "<th width=\"97%\">x</th></tr><tr><td>Incompréhensiblement</td>"
                       "<td>y</td></tr></table>"));
    for (const char *word : {"Anticonstitutionnellement", "Incompréhensiblement"}) {
        const QTextBlock block = blockWith(words.document(), QString::fromUtf8(word));
        ASSERT_TRUE(block.isValid()) << word;
        EXPECT_EQ(block.layout()->lineCount(), 1) << word;
    }
}

// A layout stopped between two of its steps leaves the report as it was.
TEST(ReportPages, StoppedLayoutKeepsThePreviousPages)
{
    ReportContent content;
    content.root.setText(QStringLiteral("TITLE"), QStringLiteral("Essai"));
    ReportDocument report(QStringLiteral("Essai"), std::move(content));
    report.setFormText(QStringLiteral("<p>{{TITLE}}</p>"));
    QString form = QStringLiteral("<h1>{{TITLE}}</h1>");
    for (int i = 0; i < 1600; ++i)
        form += QStringLiteral("<h2>Titre %1</h2><p>Ligne %1</p>").arg(i);
    int asked = 0;
    EXPECT_THROW(report.setFormText(form, [&asked] { return ++asked < 3; }), ReportLayoutCancelled);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(report.formText(), QStringLiteral("<p>{{TITLE}}</p>"));
    EXPECT_EQ(report.document().toPlainText(), QStringLiteral("Essai"));
    report.setFormText(form, [] { return true; });
    EXPECT_GT(report.pageCount(), 5);
}

namespace {

// The y range of every line of a block, in the document's coordinates.
std::vector<std::pair<qreal, qreal>> linesOf(QTextDocument &doc, const QTextBlock &block)
{
    std::vector<std::pair<qreal, qreal>> lines;
    const QRectF box = doc.documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    const qreal origin = box.top() - layout->boundingRect().top();
    for (int i = 0; i < layout->lineCount(); ++i)
        lines.emplace_back(origin + layout->lineAt(i).y(),
                           origin + layout->lineAt(i).y() + layout->lineAt(i).height());
    return lines;
}

// How many times a whole word appears in a text.
int timesIn(const QString &text, const QString &word)
{
    return int(text.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(word))));
}

} // namespace

// Pages end between rows and lines: a table row (its cells of one to several
// lines) never straddles a page end, a heading is never the last thing on a
// page, a table's header row is printed again on the pages it continues on,
// and every row is printed exactly once. A row taller than a page is cut
// between its lines, and nothing of it is lost.
TEST(ReportPages, PagesEndBetweenRowsAndHeadingsStayWithTheirFirstRow)
{
    QString form =
        QStringLiteral("<html><head><style>h2 { font-size: 12pt; margin-top: 10px; }</style></head>"
                       "<body><h1>Essai</h1>");
    int headerTables = 0;
    for (int group = 1; group <= 24; ++group) {
        form += QStringLiteral("<h2>Groupe%1</h2>").arg(group);
        if (group % 5 == 0) {
            form += QStringLiteral("<p>Paragraphe%1 suivi de texte.</p>").arg(group);
            continue;
        }
        // Some tables with a header row, some without.
        form += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
        if (group % 3 != 0) {
            form += QStringLiteral("<thead><tr><th width=\"30%\">Intitule</th><th>Texte</th></tr></thead>");
            ++headerTables;
        }
        for (int row = 1; row <= 3 + (group * 7) % 11; ++row) {
            QString text;
            for (int word = 0; word < (group * 13 + row * 7) % 45; ++word)
                text += QStringLiteral("mot ");
            for (int br = 0; br < (group + row) % 4; ++br)
                text += QStringLiteral("<br>suite");
            form += QStringLiteral("<tr><td>R%1x%2</td><td>%3</td></tr>").arg(group).arg(row).arg(text);
        }
        form += QStringLiteral("</table>");
    }
    // Pictures floating beside their heading and text.
    ReportContent content;
    QImage picture(60, 150, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    const QString pictureName = content.images.add(PictureToBlob(picture));
    for (int k = 1; k <= 12; ++k)
        form += QStringLiteral(
                    "<h2><img src=\"%1\" width=\"60\" height=\"%2\" style=\"float: right\">Flottant%3</h2>"
                    "<p>Texte%3</p>")
                    .arg(pictureName)
                    .arg(60 + (k * 37) % 100)
                    .arg(k);
    // One row taller than a page.
    form += QStringLiteral("<h2>Groupe99</h2><table border=\"1\"><tr><td>");
    for (int line = 1; line <= 160; ++line)
        form += QStringLiteral("Long%1<br>").arg(line);
    form += QStringLiteral("</td></tr></table></body></html>");

    ReportDocument report(QStringLiteral("Coupures"), std::move(content));
    report.setFormText(form);
    QTextDocument &doc = report.document();
    const std::vector<ReportPageSlice> &pages = report.pageSlices();
    ASSERT_EQ(int(pages.size()), report.pageCount());
    ASSERT_GE(pages.size(), 5u);

    // The pages follow each other with no gap and no overlap, each within
    // its page, and together hold the whole document.
    EXPECT_DOUBLE_EQ(pages.front().top, 0);
    EXPECT_NEAR(pages.back().bottom, doc.documentLayout()->documentSize().height(), 0.01);
    std::vector<qreal> cuts;
    int repeatedHeaders = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const ReportPageSlice &page = pages[i];
        EXPECT_GT(page.bottom, page.top) << i;
        EXPECT_LE(page.bottom - page.top + page.headerBottom - page.headerTop, report.bodyHeight() + 0.01)
            << i;
        if (page.headerBottom > page.headerTop)
            ++repeatedHeaders;
        if (i > 0) {
            EXPECT_DOUBLE_EQ(page.top, pages[i - 1].bottom) << i;
            cuts.push_back(page.top);
        }
    }
    EXPECT_GT(repeatedHeaders, 0);
    const auto straddles = [&cuts](qreal top, qreal bottom) {
        for (qreal cut : cuts)
            if (top < cut - 0.01 && bottom > cut + 0.01)
                return true;
        return false;
    };

    // No line of text is cut; no row of a table fitting a page straddles a
    // page end.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (const auto &[top, bottom] : linesOf(doc, block))
            EXPECT_FALSE(straddles(top, bottom)) << block.text().left(40).toStdString();
    int tables = 0;
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        ++tables;
        for (int row = 0; row < table->rows(); ++row) {
            qreal top = std::numeric_limits<qreal>::max();
            qreal bottom = std::numeric_limits<qreal>::lowest();
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                top = qMin(top, linesOf(doc, cell.firstCursorPosition().block()).front().first);
                bottom = qMax(bottom, linesOf(doc, cell.lastCursorPosition().block()).back().second);
            }
            if (bottom - top < report.bodyHeight() / 2) {
                EXPECT_FALSE(straddles(top, bottom))
                    << table->cellAt(row, 0).firstCursorPosition().block().text().toStdString();
            }
        }
    }
    EXPECT_EQ(tables, 21);
    // A floating picture is printed whole.
    int floats = 0;
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        if (qobject_cast<QTextTable *>(frame) || frame->frameFormat().position() == QTextFrameFormat::InFlow)
            continue;
        ++floats;
        const QRectF box = doc.documentLayout()->frameBoundingRect(frame);
        EXPECT_FALSE(straddles(box.top(), box.bottom())) << box.top();
    }
    EXPECT_EQ(floats, 12);

    // Each heading is on the page of the first line or row after it.
    int headings = 0;
    int movedHeadings = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (!block.text().startsWith(QStringLiteral("Groupe")))
            continue;
        ++headings;
        const qreal headingTop = linesOf(doc, block).front().first;
        QTextBlock next = block.next();
        qreal bottom = linesOf(doc, next).front().second;
        if (QTextTable *table = QTextCursor(next).currentTable(); table && table->rows() > 1) {
            // the first row, below the header row when there is one
            const QTextTableCell cell = table->cellAt(table->format().headerRowCount(), 1);
            bottom = qMax(bottom, linesOf(doc, cell.lastCursorPosition().block()).back().second);
            if (bottom - headingTop > report.bodyHeight())
                bottom = linesOf(doc, next).front().second;
        }
        EXPECT_FALSE(straddles(headingTop, bottom)) << block.text().toStdString();
        for (qreal cut : cuts)
            if (qAbs(cut - doc.documentLayout()->blockBoundingRect(block).top()) < 0.01)
                ++movedHeadings;
    }
    EXPECT_EQ(headings, 25);

    // The PDF holds every row once, the header row again on continued pages.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/coupures.pdf");
    WriteReportPdf(report, path);
    const QStringList printed = pdfPages(path);
    ASSERT_EQ(printed.size(), report.pageCount());
    const QString all = printed.join(QLatin1Char('\n'));

    for (int group = 1; group <= 24; ++group) {
        EXPECT_EQ(timesIn(all, QStringLiteral("Groupe%1").arg(group)), 1) << group;
        if (group % 5 == 0) {
            EXPECT_EQ(timesIn(all, QStringLiteral("Paragraphe%1").arg(group)), 1) << group;
            continue;
        }
        for (int row = 1; row <= 3 + (group * 7) % 11; ++row)
            EXPECT_EQ(timesIn(all, QStringLiteral("R%1x%2").arg(group).arg(row)), 1) << group << " " << row;
    }
    // Inside a row taller than a page the text layout also writes the line
    // just above a cut into the next page, hidden by the clip: nothing is
    // lost, and no line is shown twice (the cuts above run between lines).
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(timesIn(all, QStringLiteral("Flottant%1").arg(k)), 1) << k;
        EXPECT_EQ(timesIn(all, QStringLiteral("Texte%1").arg(k)), 1) << k;
    }
    for (int line = 1; line <= 160; ++line) {
        EXPECT_GE(timesIn(all, QStringLiteral("Long%1").arg(line)), 1) << line;
        EXPECT_LE(timesIn(all, QStringLiteral("Long%1").arg(line)), 2) << line;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].headerBottom > pages[i].headerTop) {
            EXPECT_GE(timesIn(printed.at(int(i)), QStringLiteral("Intitule")), 1) << i;
        }
    }
    EXPECT_EQ(timesIn(all, QStringLiteral("Intitule")), headerTables + repeatedHeaders);
    // The fixture moves a heading to the next page at least once.
    EXPECT_GT(movedHeadings, 0);
}
