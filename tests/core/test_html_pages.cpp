/*
 * Tests the HTML page writer directly, plus its escaping helpers, the saving of a page set and the
 * guarded file writes. HtmlPagesTest gives each test a scratch database with dossiers 7 and 8,
 * with 7 current. Its helpers insert articles and pictures by SQL and return the new ids. Pages
 * are read back either as Latin-1 text, to check the markup as written, or rendered through
 * QTextDocument, to check what a reader sees. Writers built without a folder write into
 * HtmlPages::WorkingFolder, which each list write empties of its own file types first.
 */
#include "TestSupport.h"

#include "app/Feedback.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "output/HtmlPages.h"
#include "storage/Database.h"
#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Latin-1 is enough because the pages are ASCII; accents are checked as the entities written.
QString readPage(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a reader sees of a page.
QString renderedText(const QString &page)
{
    // QTextDocument turns entities back into characters and <br> into line breaks, so a value can
    // be compared as it was typed.
    QTextDocument document;
    document.setHtml(page);
    return document.toPlainText();
}

QImage solid(int width, int height, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

// A database with one dossier (7), open in the context.
class HtmlPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Database must sit in the context before scratch.open opens it in the scratch folder.
        context().database = std::make_unique<Database>();
        scratch.open(db());
        db().exec(QStringLiteral("INSERT INTO PROFILES (ID, LoginName) VALUES (7, 'Presse'), (8, 'Autre')"));
        context().CurrentDossierId = 7;
    }

    AppContext &context() { return scratch.context; }
    Database &db() { return *scratch.context.database; }
    // The default output folder. It ends with a separator, since file names are appended to it
    // directly.
    QString working() const { return HtmlPages::WorkingFolder(scratch.context); }

    // extraColumns must start with a comma. One "?" is added per extra value, so the column and
    // value counts must match. Example: ", Subject, PressDate" with two values gives "(Id_File,
    // Title, Subject, PressDate) VALUES (?, ?, ?, ?)". The new row's id is taken as MAX(Id).
    qint64 addArticle(int dossier, const QString &title, const QString &extraColumns = QString(),
                      const QVariantList &extraValues = {})
    {
        QVariantList values{dossier, title};
        values << extraValues;
        QString marks;
        for (qsizetype i = 0; i < extraValues.size(); ++i)
            marks += QStringLiteral(", ?");
        db().exec(
            QStringLiteral("INSERT INTO ARTICLE (Id_File, Title%1) VALUES (?, ?%2)").arg(extraColumns, marks),
            values);
        return db().scalar(QStringLiteral("SELECT MAX(Id) FROM ARTICLE")).toLongLong();
    }
    // The picture always goes to dossier 7. A null image stores an empty blob, not NULL. withFile
    // writes a 200 x 100 Images/Doc<id>.jpg as the full-size picture beside the database.
    qint64 addImage(qint64 article, const QString &title, const QImage &thumbnail, bool withFile)
    {
        db().exec(QStringLiteral("INSERT INTO DOCUMENTIMG (Id_File, Id_Ref, DoType, Title, ImgMini) VALUES "
                                 "(7, ?, 0, ?, ?)"),
                  {article, title,
                   thumbnail.isNull() ? QVariant(QByteArray()) : QVariant(PictureToBlob(thumbnail))});
        const qint64 id = db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTIMG")).toLongLong();
        if (withFile)
            WriteJpeg(solid(200, 100, Qt::darkGreen),
                      scratch.dbDir + QStringLiteral("Images/Doc%1.jpg").arg(id), 90);
        return id;
    }

    ScratchDatabase scratch;
    RecordingFeedback feedback;
};

} // namespace

// Values can neither add markup nor break out of an attribute, and file
// names reach links percent-encoded.
TEST(HtmlBlocks, ValuesAreEscapedAndFileNamesEncoded)
{
    // Markup characters, both quote marks, and an accented letter that HtmlEscape must leave as it
    // is.
    struct Case
    {
        QString in, escaped;
    } cases[] = {{QStringLiteral("<b>&"), QStringLiteral("&lt;b&gt;&amp;")},
                 {QStringLiteral("\"'"), QStringLiteral("&quot;&#39;")},
                 {QStringLiteral("Café"), QStringLiteral("Café")}};
    for (const Case &c : cases)
        EXPECT_EQ(HtmlEscape(c.in), c.escaped) << c.in.toStdString();

    // Space, quote, '<' and non-ASCII characters are percent-encoded, the last as UTF-8 bytes ("é"
    // gives %C3%A9); letters and the dot stay.
    EXPECT_EQ(Html::EncodeFileName(QStringLiteral("a b\"é<.htm")), QStringLiteral("a%20b%22%C3%A9%3C.htm"));
    // The encoded name sits in a JavaScript call inside href, with its quotes written as &quot;.
    // The name's quote and ")" become %22 and %29, so they can close neither the call nor the
    // attribute.
    const QString link = Html::WindowLink(QStringLiteral("fich 1\").htm"), 700, 500);
    EXPECT_TRUE(link.startsWith(
        QStringLiteral("<a href=\"javascript:centerwindow(&quot;fich%201%22%29.htm&quot;,700,500,")))
        << link.toStdString();
    // The title is escaped inside <title>, and the picture's file name is encoded in src.
    const QString picture = Html::PicturePage(QStringLiteral("</title><script>"), QStringLiteral("x y.jpg"));
    EXPECT_TRUE(picture.contains(QStringLiteral("<title>&lt;/title&gt;&lt;script&gt;</title>")));
    EXPECT_TRUE(picture.contains(QStringLiteral("src=\"x%20y.jpg\"")));

    // An empty value gives a cell holding &nbsp;.
    EXPECT_EQ(Html::ValueCell(QString(), QStringLiteral("2"), QString()),
              QStringLiteral("<td  bgcolor=\"#F4F4F4\" valign=\"top\"><font face=\"Arial\" size=\"2\" "
                             "color=\"#000000\">&nbsp;</font></td>"));
    // Each non-ASCII character becomes its decimal code point. A character beyond 16 bits gives
    // one entity for the whole pair, 128512, not two.
    EXPECT_EQ(HtmlAsciiEntities(QStringLiteral("é€\U0001F600")), QStringLiteral("&#233;&#8364;&#128512;"));
}

// An article with nothing attached: the four lines that say so, its values
// escaped and shown as typed, a page of ASCII only.
TEST_F(HtmlPagesTest, BareArticleSheetSaysWhatItLacks)
{
    const qint64 id =
        addArticle(7, QStringLiteral("<script>alert(1)</script>"), QStringLiteral(", Subject, PressDate"),
                   {QStringLiteral("<b>&"), QStringLiteral("2024-03-07")});
    // A caption of dossier 7, with the apostrophe doubled for SQL and an accented letter.
    db().exec(
        QStringLiteral("INSERT INTO CUSTOMLAB (Id_File, Article_Misc01) VALUES (7, 'Numéro d''inventaire')"));
    HtmlPages pages(context(), feedback);
    const QString index = pages.WriteArticleSheet(id);
    EXPECT_EQ(index, working() + QStringLiteral("index.htm"));

    const QByteArray bytes = readBytes(index);
    // Every byte must be below 128, so accents can only arrive as entities.
    for (const char c : bytes)
        ASSERT_LT(static_cast<unsigned char>(c), 128) << "non-ASCII byte";
    ASSERT_FALSE(bytes.isEmpty());
    const QString page = QString::fromLatin1(bytes);
    EXPECT_FALSE(page.contains(QStringLiteral("<script>alert")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    // The four "nothing attached" lines are compared as literal markup, accents as entities
    // included.
    for (const char *line :
         {"<center><font face=\"Arial\" size=\"2\">PAS D'AUTEUR</center>",
          "<center><font face=\"Arial\" size=\"1\" color=\"#000000\"><b>Pas de fichier(s) pour ce "
          "document</center>",
          "<center><font face=\"Arial\" size=\"1\" color=\"#000000\"><b>Pas d'image(s) pour ce "
          "document</center>",
          "<center><font face=\"Arial\" size=\"1\" color=\"#000000\"><b>Pas d'&#233;v&#233;nement(s) pour ce "
          "document</center>"})
        EXPECT_TRUE(page.contains(QLatin1String(line))) << line;

    const QString shown = renderedText(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("<script>alert(1)</script>")));
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>&")));
    // The date stored as 2024-03-07 is shown as day/month/year.
    EXPECT_TRUE(shown.contains(QStringLiteral("07/03/2024")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Numéro d'inventaire")));
    // A caption the test never stored, so it comes from the sheet itself.
    EXPECT_TRUE(shown.contains(QStringLiteral("Référence")));
}

// Five pictures: two rows of four places; a picture whose thumbnail is
// empty gets the white 10 x 10 picture and no link; only a picture whose
// full file exists gets its page.
TEST_F(HtmlPagesTest, SheetPicturesFollowThePictureRule)
{
    // Five pictures. One has a thumbnail and a full file, one an empty thumbnail and a full file,
    // and three have thumbnails only; the fifth title holds markup.
    const qint64 id = addArticle(7, QStringLiteral("Images"));
    const qint64 linked = addImage(id, QStringLiteral("Une"), solid(90, 60, Qt::red), true);
    const qint64 empty = addImage(id, QStringLiteral("Vide"), QImage(), true);
    const qint64 noFile = addImage(id, QStringLiteral("Sans fichier"), solid(90, 90, Qt::blue), false);
    addImage(id, QStringLiteral("Quatre"), solid(90, 90, Qt::blue), false);
    const qint64 fifth = addImage(id, QStringLiteral("Cinq <5>"), solid(90, 90, Qt::blue), false);
    db().exec(QStringLiteral("INSERT INTO AUTHOR (Id, Name, ImgMini1) VALUES (3, 'Zola', ?)"),
              {PictureToBlob(solid(30, 30, Qt::gray))});
    WriteJpeg(solid(50, 80, Qt::gray), scratch.dbDir + QStringLiteral("Images/Author3.jpg"), 90);
    db().exec(QStringLiteral(
                  "INSERT INTO L_AUTHOR (Id_File, Id_Author, Id_Ref, Category) VALUES (7, 3, ?, 'Plume')"),
              {id});
    db().exec(
        QStringLiteral("INSERT INTO DOCUMENTFILE (Id_File, Id_Ref, DoType, FileName, FileType, FileSize, "
                       "FileIcon) VALUES (7, ?, 0, 'notes.txt', 'Texte', '2 Ko', ?)"),
        {id, PictureToBlob(solid(16, 16, Qt::yellow))});
    const qint64 fileId = db().scalar(QStringLiteral("SELECT MAX(Id) FROM DOCUMENTFILE")).toLongLong();
    db().exec(
        QStringLiteral("INSERT INTO EVENT (Date_Event, Description, Id_Ref, Id_File) VALUES ('2020-01-02', "
                       "'Parution', ?, 7)"),
        {id});

    HtmlPages pages(context(), feedback);
    const QString page = readPage(pages.WriteArticleSheet(id));
    const QString w = working();

    // Five pictures fill two rows of the four-place table. The second row holds 1 picture and 3
    // empty cells, checked next.
    EXPECT_EQ(page.count(QStringLiteral("<table border=\"0\" width=\"100%\">\r\n<tr>\r\n<td width=\"25%\"")),
              2);
    EXPECT_EQ(page.count(QStringLiteral("<td width=\"25%\" align=\"center\"></td>")), 3);
    EXPECT_TRUE(page.contains(QStringLiteral("Cinq &lt;5&gt;</font></td>")));

    QImage white;
    // The empty-thumbnail picture still gets its doc<id>.jpg, a 10 x 10 picture near white at its
    // centre. It gets no page, although its full file exists.
    ASSERT_TRUE(white.load(w + QStringLiteral("doc%1.jpg").arg(empty)));
    EXPECT_EQ(white.size(), QSize(10, 10));
    EXPECT_GT(qGray(white.pixel(5, 5)), 250);
    EXPECT_FALSE(QFileInfo::exists(w + QStringLiteral("doc%1.htm").arg(empty)));
    EXPECT_FALSE(page.contains(QStringLiteral("doc%1.htm").arg(empty)));

    // Without a full file there is no page, and the thumbnail is written at its stored size of 90
    // x 90.
    EXPECT_FALSE(QFileInfo::exists(w + QStringLiteral("doc%1.htm").arg(noFile)));
    EXPECT_FALSE(page.contains(QStringLiteral("doc%1.htm").arg(noFile)));
    EXPECT_EQ(QImage(w + QStringLiteral("doc%1.jpg").arg(fifth)).size(), QSize(90, 90));

    // The linked picture opens a 600 x 500 window. Its full file is copied byte for byte as
    // docfullsize<id>.jpg and shown on its page.
    EXPECT_TRUE(page.contains(QStringLiteral("centerwindow(&quot;doc%1.htm&quot;,600,500,").arg(linked)));
    EXPECT_EQ(readBytes(w + QStringLiteral("docfullsize%1.jpg").arg(linked)),
              readBytes(scratch.dbDir + QStringLiteral("Images/Doc%1.jpg").arg(linked)));
    EXPECT_TRUE(readPage(w + QStringLiteral("doc%1.htm").arg(linked))
                    .contains(QStringLiteral("<img border=\"1\" src=\"docfullsize%1.jpg\">").arg(linked)));

    // The author gets the same treatment: a page, a full-size copy, and the file's icon kept at 16
    // x 16.
    EXPECT_TRUE(page.contains(QStringLiteral("centerwindow(&quot;author3.htm&quot;,600,500,")));
    EXPECT_TRUE(QFileInfo::exists(w + QStringLiteral("authorfullsize3.jpg")));
    EXPECT_EQ(QImage(w + QStringLiteral("FileIcon%1.jpg").arg(fileId)).size(), QSize(16, 16));
    // With an author present, "PAS D'AUTEUR" must not appear.
    const QString shown = renderedText(page);
    for (const char *text : {"Zola", "Plume", "notes.txt", "02/01/2020", "Parution"})
        EXPECT_TRUE(shown.contains(QLatin1String(text))) << text;
    EXPECT_FALSE(shown.contains(QStringLiteral("PAS D'AUTEUR")));
}

// The list empties the program's working folder (its pages and pictures
// only), writes one sheet per article of the dossier, by title, each row
// linking to its sheet; an empty list says so and writes nothing.
TEST_F(HtmlPagesTest, ArticleListLinksEverySheetOfTheDossier)
{
    // Beta is inserted before Alpha, so finding Alpha first proves the order is by title, not by
    // id.
    const qint64 b = addArticle(7, QStringLiteral("Beta"), QStringLiteral(", PressMonth, PressYear"),
                                {QStringLiteral("Mai"), 1999});
    const qint64 a = addArticle(7, QStringLiteral("Alpha"), QStringLiteral(", PressYear"), {2001});
    const qint64 other = addArticle(8, QStringLiteral("Ailleurs"));
    db().exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Title) VALUES (4, 'Hachette')"));
    db().exec(QStringLiteral("INSERT INTO MAGAZINE (Id, Id_Publisher, Title) VALUES (5, 4, 'Le Matin')"));
    db().exec(QStringLiteral("UPDATE ARTICLE SET Id_Magazine=5 WHERE Id=?"), {b});

    ASSERT_TRUE(QDir().mkpath(working()));
    // Stale .htm, .jpg and .bmp files must go; a file of any other type stays.
    for (const char *name : {"old.htm", "old.jpg", "old.bmp", "keep.txt"}) {
        QFile stale(working() + QLatin1String(name));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }

    HtmlPages pages(context(), feedback);
    const QString page = readPage(pages.WriteArticleList());
    for (const char *name : {"old.htm", "old.jpg", "old.bmp"})
        EXPECT_FALSE(QFileInfo::exists(working() + QLatin1String(name))) << name;
    EXPECT_TRUE(QFileInfo::exists(working() + QStringLiteral("keep.txt")));

    const qsizetype alpha = page.indexOf(QStringLiteral("fich%1.htm").arg(a));
    const qsizetype beta = page.indexOf(QStringLiteral("fich%1.htm").arg(b));
    // alpha > 0 also proves that the link was found, since indexOf gives -1 otherwise.
    EXPECT_TRUE(alpha > 0 && beta > alpha);
    // One 700 x 500 window link per article of dossier 7, and none for dossier 8's article.
    EXPECT_EQ(page.count(QStringLiteral(",700,500,")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral(">>></a>")));
    EXPECT_FALSE(page.contains(QStringLiteral("fich%1.htm").arg(other)));
    EXPECT_FALSE(QFileInfo::exists(working() + QStringLiteral("fich%1.htm").arg(other)));
    EXPECT_TRUE(readPage(working() + QStringLiteral("fich%1.htm").arg(b)).contains(QStringLiteral("Beta")));
    const QString shown = renderedText(page);
    // Magazine and publisher are joined by " - ". Beta shows month and year; Alpha, without a
    // month, shows its year alone.
    EXPECT_TRUE(shown.contains(QStringLiteral("Le Matin - Hachette")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Mai 1999")));
    EXPECT_TRUE(shown.contains(QStringLiteral("2001")));
    EXPECT_TRUE(feedback.waitSteps.contains(QStringLiteral("Création de la liste des articles de gazeta")));

    // A selection that finds nothing: the message, and the pages stay.
    RecordingFeedback quiet;
    // A second writer with its own feedback. The clause selects nothing, so the result is empty
    // with exactly one message, and the pages already written stay in the folder.
    HtmlPages again(context(), quiet);
    EXPECT_TRUE(again.WriteArticleList(QStringLiteral("WHERE ARTICLE.Id_File=7 AND Article.Title='Gamma'"))
                    .isEmpty());
    ASSERT_EQ(quiet.messages.size(), 1);
    EXPECT_EQ(quiet.messages.first().text,
              QStringLiteral("Il n'y a pas d'enregistrements dans cette liste."));
    EXPECT_TRUE(QFileInfo::exists(working() + QStringLiteral("fich%1.htm").arg(a)));
}

// Written into a folder of the user's, the pages replace only their own
// files: nothing else there is deleted.
TEST_F(HtmlPagesTest, OutsideFolderIsNeverEmptied)
{
    addArticle(7, QStringLiteral("Alpha"));
    const QString out = scratch.root() + QStringLiteral("Mes pages/");
    ASSERT_TRUE(QDir().mkpath(out));
    for (const char *name : {"mine.htm", "mine.jpg"}) {
        QFile own(out + QLatin1String(name));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(working()));
    QFile stale(working() + QStringLiteral("old.htm"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    // With a folder given, the returned path lies in that folder. The user's files there remain,
    // and the working folder is not touched.
    HtmlPages pages(context(), feedback, out);
    EXPECT_EQ(pages.WriteArticleList(), out + QStringLiteral("index.htm"));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("mine.htm")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("mine.jpg")));
    EXPECT_TRUE(QFileInfo::exists(working() + QStringLiteral("old.htm")));
}

// The reference lists: every record of every dossier, prices as numbers,
// mail and web links that cannot run a script, names escaped.
TEST_F(HtmlPagesTest, ReferenceListsShowEveryRecord)
{
    // A publisher whose web site is a script address. Magazine 6 has no price, dates or thumbnail.
    db().exec(QStringLiteral("INSERT INTO PUBLISHER (Id, Id_File, Title, Email, WebSite) VALUES "
                             "(4, -1, 'Hachette', 'a@b.fr', 'javascript:alert(1)')"));
    db().exec(QStringLiteral(
                  "INSERT INTO MAGAZINE (Id, Id_Publisher, Title, SubscriptionPrice, SubscriptionBegin, "
                  "SubscriptionEnd, CP, City, ImgMini1) VALUES (5, 4, 'Le Matin', 12.5, '2024-01-01', "
                  "'2024-12-31', '75001', 'Paris', ?), (6, -1, 'Gratuit', NULL, NULL, NULL, '', '', NULL)"),
              {PictureToBlob(solid(60, 60, Qt::red))});
    WriteJpeg(solid(300, 200, Qt::red), scratch.dbDir + QStringLiteral("Images/Magazine5.jpg"), 90);
    db().exec(QStringLiteral("INSERT INTO AUTHOR (Id, Id_File, Name, BirthDay) VALUES (3, -1, '<i>Zola</i>', "
                             "'1840-04-02'), (9, 8, 'Hugo', NULL)"));

    HtmlPages pages(context(), feedback);
    // The symbol is set on the writer. Prices get two decimals, and a missing price shows as 0.00.
    pages.setCurrencySymbol(QStringLiteral("€"));
    QString page = readPage(pages.WriteMagazineList());
    QString shown = renderedText(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("12.50 €")));
    EXPECT_TRUE(shown.contains(QStringLiteral("0.00 €")));
    EXPECT_TRUE(shown.contains(QStringLiteral("01/01/2024 - 31/12/2024")));
    EXPECT_TRUE(shown.contains(QStringLiteral("75001 Paris")));
    EXPECT_TRUE(page.contains(QStringLiteral("centerwindow(&quot;magazine_img5.htm&quot;,600,500,")));
    EXPECT_TRUE(QFileInfo::exists(working() + QStringLiteral("magazine_imgfullsize5.jpg")));
    EXPECT_TRUE(readPage(working() + QStringLiteral("magazine_img5.htm"))
                    .contains(QStringLiteral("Image du magazine (Le Matin)")));
    // Magazine 6, with no thumbnail, gets the 10 x 10 picture and no page.
    EXPECT_EQ(QImage(working() + QStringLiteral("magazine_img6.jpg")).size(), QSize(10, 10));
    EXPECT_FALSE(page.contains(QStringLiteral("magazine_img6.htm")));

    page = readPage(pages.WritePublisherList());
    // The mail address becomes a mailto link, but the script address never becomes an href.
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"mailto:a@b.fr\">a@b.fr</a>")));
    EXPECT_FALSE(page.contains(QStringLiteral("href=\"javascript:alert")));
    // Writing the publisher list emptied the folder again, so the magazine list's picture is gone.
    EXPECT_FALSE(QFileInfo::exists(working() + QStringLiteral("magazine_img5.jpg")));

    page = readPage(pages.WriteAuthorList());
    shown = renderedText(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("<i>Zola</i>")));
    EXPECT_TRUE(shown.contains(QStringLiteral("02/04/1840")));
    // Hugo belongs to dossier 8 while 7 is current, so the list spans every dossier.
    EXPECT_TRUE(shown.contains(QStringLiteral("Hugo")));
}

// Saving copies the whole set beside the chosen page, which takes the
// chosen name, replacing what was there; a set without its page is refused
// and leaves the target alone.
TEST_F(HtmlPagesTest, SavedPageSetKeepsItsLinks)
{
    const qint64 id = addArticle(7, QStringLiteral("Alpha"));
    addImage(id, QStringLiteral("Une"), solid(90, 60, Qt::red), true);
    HtmlPages pages(context(), feedback);
    // The list writes the set into the working folder: index.htm, the sheet, and the picture's
    // files.
    pages.WriteArticleList();

    const QString target = scratch.root() + QStringLiteral("Sauvegarde/");
    ASSERT_TRUE(QDir().mkpath(target));
    {
        // An older file in the target with the name of one of the set's sheets.
        QFile old(target + QStringLiteral("fich%1.htm").arg(id));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("ancienne");
    }
    // Saving beside older files of the set replaces them: the window asks
    // first about each one but the chosen page.
    EXPECT_EQ(HtmlPageSetConflicts(working(), target + QStringLiteral("revue.htm")),
              QStringList{QStringLiteral("fich%1.htm").arg(id)});
    // Without the answer the write guard refuses, and nothing moves.
    EXPECT_THROW(SaveHtmlPageSet(working(), target + QStringLiteral("revue.htm")), WriteRefused);
    EXPECT_EQ(readBytes(target + QStringLiteral("fich%1.htm").arg(id)), QByteArray("ancienne"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("revue.htm")));
    // The approval covers that one path, so the next save may replace it.
    WriteGuard::ApproveReplace(target + QStringLiteral("fich%1.htm").arg(id)); // the window's yes
    SaveHtmlPageSet(working(), target + QStringLiteral("revue.htm"));
    // The target must hold every .jpg and .htm of the working folder, with index.htm saved as
    // revue.htm instead.
    const QStringList saved = QDir(target).entryList(QDir::Files, QDir::Name);
    QStringList expected = QDir(working()).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.htm")},
                                                     QDir::Files, QDir::Name);
    expected.removeAll(QStringLiteral("index.htm"));
    expected << QStringLiteral("revue.htm");
    expected.sort();
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(readBytes(target + QStringLiteral("revue.htm")),
              readBytes(working() + QStringLiteral("index.htm")));
    EXPECT_EQ(readBytes(target + QStringLiteral("fich%1.htm").arg(id)),
              readBytes(working() + QStringLiteral("fich%1.htm").arg(id)));
    // Every page and picture the saved page names is there.
    const QRegularExpression names(QStringLiteral("(fich\\d+\\.htm|doc\\w+\\.(?:htm|jpg))"));
    for (const QString &page : {QStringLiteral("revue.htm"), QStringLiteral("fich%1.htm").arg(id)}) {
        auto it = names.globalMatch(readPage(target + page));
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(target + name)) << name.toStdString();
        }
    }

    const QString empty = scratch.root() + QStringLiteral("Vide/");
    const QString elsewhere = scratch.root() + QStringLiteral("Ailleurs/");
    ASSERT_TRUE(QDir().mkpath(empty));
    // A folder without the set's page is refused with runtime_error, and nothing is created where
    // it would have gone.
    EXPECT_THROW(SaveHtmlPageSet(empty, elsewhere + QStringLiteral("index.htm")), std::runtime_error);
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A symbolic link in the working folder (or standing for it) never has a
// page written where it points: the links go, never their targets.
TEST_F(HtmlPagesTest, WorkingFolderNeverFollowsSymbolicLinks)
{
    const qint64 id = addArticle(7, QStringLiteral("Alpha"));
    const QString outside = scratch.root() + QStringLiteral("Ailleurs/");
    ASSERT_TRUE(QDir().mkpath(outside));
    {
        QFile kept(outside + QStringLiteral("kept.htm"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("keep");
    }
    // The working folder without its trailing separator: the path a link standing for the whole
    // folder takes.
    const QString temp = working().chopped(1);
    struct Case
    {
        const char *what;
        QString link;   // the link's path
        QString target; // where it points
    };
    // Each case places one link: a dangling index.htm, a sheet name pointing at a user's file, a
    // picture name, or the folder itself pointing outside.
    const Case cases[] = {
        {"dangling index.htm", working() + QStringLiteral("index.htm"),
         outside + QStringLiteral("created.htm")},
        {"sheet over a file", working() + QStringLiteral("fich%1.htm").arg(id),
         outside + QStringLiteral("kept.htm")},
        {"white picture", working() + QStringLiteral("doc99.jpg"), outside + QStringLiteral("picture.jpg")},
        {"the folder itself", temp, outside},
    };
    for (const Case &c : cases) {
        // Each case starts from nothing: both a folder and a link at that path are removed.
        QDir(temp).removeRecursively();
        QFile::remove(temp);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        ASSERT_TRUE(QFile::link(c.target, c.link)) << c.what;

        HtmlPages pages(context(), feedback);
        // Writing still succeeds. The folder and every entry in it must be real files, and nothing
        // outside may be created or changed.
        EXPECT_EQ(pages.WriteArticleList(), working() + QStringLiteral("index.htm")) << c.what;
        EXPECT_FALSE(QFileInfo(temp).isSymLink()) << c.what;
        for (const QFileInfo &entry :
             QDir(temp).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            EXPECT_FALSE(entry.isSymLink()) << c.what << " " << entry.fileName().toStdString();
        EXPECT_TRUE(QFileInfo(working() + QStringLiteral("fich%1.htm").arg(id)).isFile()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("created.htm"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("index.htm"))) << c.what;
        EXPECT_EQ(readBytes(outside + QStringLiteral("kept.htm")), QByteArray("keep")) << c.what;
    }

    // A link put in place after the folder was emptied is removed, not followed.
    const QString late = working() + QStringLiteral("late.htm");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("late.htm"), late));
    // Written as a work file, a link put in after the emptying is replaced by a regular file, and
    // its target is not created.
    WriteGuardedFile(late, "page", WritePurpose::WorkFile);
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("late.htm")));
    EXPECT_FALSE(QFileInfo(late).isSymLink());
    EXPECT_EQ(readBytes(late), QByteArray("page"));
}

// A comment of several lines keeps its lines on the pages, as do notes.
TEST_F(HtmlPagesTest, MultiLineValuesKeepTheirLineBreaks)
{
    // The comment mixes \r\n and \n breaks, accents and markup.
    const qint64 id =
        addArticle(7, QStringLiteral("Alpha"), QStringLiteral(", Comment, Keyword"),
                   {QStringLiteral("première\r\ndeuxième\ntroisième <b>"), QStringLiteral("un")});
    // An author stored without a dossier, whose remark has two lines.
    db().exec(QStringLiteral("INSERT INTO AUTHOR (Name, Remark1) VALUES ('Colette', 'note 1\r\nnote 2')"));
    HtmlPages pages(context(), feedback);
    const QString sheet = readPage(pages.WriteArticleSheet(id));
    // Both kinds of break become <br>, the accents become entities, and the markup is escaped.
    EXPECT_TRUE(sheet.contains(QStringLiteral("premi&#232;re<br>deuxi&#232;me<br>troisi&#232;me &lt;b&gt;")))
        << sheet.toStdString();
    // Rendered, the value appears once, with its line breaks kept.
    EXPECT_EQ(renderedText(sheet).count(QStringLiteral("deuxième\ntroisième")), 1);
    const QString authors = readPage(pages.WriteAuthorList());
    EXPECT_TRUE(authors.contains(QStringLiteral("note 1<br>note 2"))) << authors.toStdString();
}
