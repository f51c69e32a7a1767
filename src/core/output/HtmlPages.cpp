/*
 * Builds static HTML page sets from the database: a record sheet for one article, an article list
 * whose rows link to one sheet per article, and lists of magazines, authors and publishers, each
 * written as index.htm plus its pictures and sub-pages into one folder. Each HtmlPages writer runs
 * its queries, calls prepareFolder to empty the working folder and reset the picture cache, and
 * reads each article's authors, files, images and events through Satellites statements prepared
 * once per run. Pages are assembled as QStringList lines and written by writePage, with pictures
 * going through writePicture's per-run cache. PublishHtmlPageSet and SaveHtmlPageSet move a
 * finished set into a user folder: they check every target with the write guard first and put the
 * index, or the chosen page, in place last. Failures surface as std::runtime_error carrying a
 * French message, and database failures as DbError.
 */
#include "output/HtmlPages.h"

#include "storage/InputLimits.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/Feedback.h"
#include "main/Jpeg.h"
#include "main/Picture.h"
#include "storage/DataModule1.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/FileErrorText.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"
#include "storage/WaitCursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

namespace {

const QString kWhite = QStringLiteral("#F4F4F4");

// Every file and folder failure in this file ends here; the message travels as UTF-8 through
// toStdString, so a catcher should read what() back as UTF-8.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// The record sheet's columns, in this order (PUBLISHER.Title and MAGAZINE.Title, then the article's dossier).
const QString kSheetSelect = QStringLiteral(
    "SELECT ARTICLE.Id, ARTICLE.Title, ARTICLE.Code, ARTICLE.Subject, ARTICLE.Reference, "
    "ARTICLE.PressNumber, "
    "ARTICLE.Number, ARTICLE.PressDate, ARTICLE.PressWeek, ARTICLE.PressMonth, ARTICLE.PressYear, "
    "ARTICLE.Page, "
    "ARTICLE.Paragraph, ARTICLE.Line, ARTICLE.Mark, ARTICLE.Category, ARTICLE.Location, ARTICLE.[Language], "
    "ARTICLE.Country, ARTICLE.Appreciation, ARTICLE.Public, ARTICLE.Format, ARTICLE.Quality, "
    "ARTICLE.WebLink1, "
    "ARTICLE.WebLink2, ARTICLE.Comment, ARTICLE.Keyword, ARTICLE.Misc01, ARTICLE.Misc02, ARTICLE.Misc03, "
    "ARTICLE.Misc04, ARTICLE.Misc05, ARTICLE.Misc06, ARTICLE.Misc07, ARTICLE.Misc08, ARTICLE.Misc09, "
    "ARTICLE.Misc10, ARTICLE.Misc11, ARTICLE.Misc12, PUBLISHER.Title, MAGAZINE.Title, ARTICLE.Id_File");
// Both joins are LEFT JOINs, so an article without a magazine, or a magazine without a publisher,
// still gives a row, with null titles. WriteArticleList reuses this clause alone for its COUNT(*),
// so the count and the rows it then reads agree.
const QString kSheetFrom = QStringLiteral("FROM ARTICLE LEFT JOIN (MAGAZINE LEFT JOIN PUBLISHER ON "
                                          "MAGAZINE.Id_Publisher = PUBLISHER.Id) ON ARTICLE.Id_Magazine = "
                                          "MAGAZINE.Id");

// Positions of the columns of kSheetSelect, read with QSqlQuery::value; the two must keep the same
// order. Counted from zero: cId is 0, cKeyword 26, cMisc01 27, then Misc02 to Misc12 fill 28 to
// 38, so PUBLISHER.Title is 39, MAGAZINE.Title 40 and ARTICLE.Id_File 41.
enum SheetColumn {
    cId,
    cTitle,
    cCode,
    cSubject,
    cReference,
    cPressNumber,
    cNumber,
    cPressDate,
    cPressWeek,
    cPressMonth,
    cPressYear,
    cPage,
    cParagraph,
    cLine,
    cMark,
    cCategory,
    cLocation,
    cLanguage,
    cCountry,
    cAppreciation,
    cPublic,
    cFormat,
    cQuality,
    cWebLink1,
    cWebLink2,
    cComment,
    cKeyword,
    cMisc01,
    // Misc01 to Misc12 have no names of their own here; they are reached as cMisc01 + i, for i
    // from 0 to 11, which is why the next named column starts twelve places later.
    cPublisherTitle = cMisc01 + 12,
    cMagazineTitle,
    cIdFile
};

// A NULL column gives an empty string instead of whatever the variant would convert to, so an
// empty field prints as blank in every page.
QString text(const QSqlQuery &q, int column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? QString() : v.toString();
}

// Date columns go through VariantToDate and then DateToDisplay, so sheets and lists show dates in
// one display form.
QString dateText(const QSqlQuery &q, int column)
{
    return DateToDisplay(VariantToDate(q.value(column)));
}

// A field group: labels over values, each given as (attribute, text).
using Cell = QPair<QString, QString>;

// Writes one two-row table: every label cell on the first row, every value cell on the second,
// both at font size 2, with the HTML comment line first when it is non-empty. The callers put the
// width attributes on the labels and usually pass an empty attribute for the values, so the
// columns take their widths from the label row; labels and values must be given in equal numbers
// for the columns to line up.
void fieldGroup(QStringList &lines, const QString &comment, const QList<Cell> &labels,
                const QList<Cell> &values)
{
    if (!comment.isEmpty())
        lines << comment;
    lines << QStringLiteral("<table border=\"0\" width=\"100%\"><tr>");
    for (const Cell &c : labels)
        lines << Html::LabelCell(c.first, QStringLiteral("2"), c.second);
    lines << QStringLiteral("</tr><tr>");
    for (const Cell &c : values)
        lines << Html::ValueCell(c.first, QStringLiteral("2"), c.second);
    lines << QStringLiteral("</tr></table>");
}

// The caption reaches SectionBox unescaped, which is why callers can pass markup such as
// "<center><b>AUTEUR(S)".
void sheetBox(QStringList &lines, const QString &caption)
{
    lines << Html::SectionBox(QString(), QStringLiteral("0"), QStringLiteral("width=\"100%\""),
                              QStringLiteral("#0099FF"), QStringLiteral("2"), caption);
}

// Three comment lines: a blank one, the name, and the blank one again. The negative field width
// left-aligns the name and pads it with spaces to 29 characters; a longer name is kept whole, not
// cut.
void sectionComments(QStringList &lines, const QString &name)
{
    const QString blank = QStringLiteral("<!--                              -->");
    lines << blank << QStringLiteral("<!-- %1 -->").arg(name, -29) << blank;
}

// The cells of the reference lists.
QString headerCell(const QString &width, const QString &label)
{
    // The label is escaped and the width is written as given; the callers pass fixed percentages
    // such as "50%".
    return QStringLiteral("<td width=\"%1\" bgColor=#0099FF><font face=\"Arial\" size=\"2\" "
                          "color=\"#FFFFFF\"><b>%2</b></font></td>")
        .arg(width, HtmlEscape(label));
}

// A value as a page shows it: escaped, its line breaks (a comment of several
// lines, notes) kept as <br>.
QString escapedLines(const QString &value)
{
    // Escaping comes first, so the <br> put in afterwards stays markup. CRLF is folded before lone
    // CR, so "a\r\nb" gives "a<br>b" with a single break, not two.
    QString escaped = HtmlEscape(value);
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// `markup` is written as it is: the callers escape what comes from the database.
QString plainCellMarkup(const QString &width, const QString &markup)
{
    // The content follows a leading &nbsp;, so even an empty value gives a cell with one
    // non-breaking space.
    return QStringLiteral(
               "<td width=\"%1\" bgcolor=\"#F4F4F4\"><font face=\"Arial\" size=\"2\">&nbsp;%2</font></td>")
        .arg(width, markup);
}

QString plainCell(const QString &width, const QString &value)
{
    // The escaped form of plainCellMarkup, for values read from the database.
    return plainCellMarkup(width, escapedLines(value));
}

QString emailCell(const QString &width, const QString &email)
{
    const QString address = email.trimmed();
    if (address.isEmpty())
        return plainCell(width, QString());
    // A bare address as the target would be read as a file beside the page.
    const QString target = address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
                               ? address
                               : QStringLiteral("mailto:") + address;
    // QUrl::toEncoded percent-encodes the target for the URL, and HtmlEscape then keeps it inside
    // the double-quoted href.
    return plainCellMarkup(
        width, QStringLiteral("<a href=\"%1\">%2</a>")
                   .arg(HtmlEscape(QString::fromLatin1(QUrl(target).toEncoded())), HtmlEscape(email)));
}

// An all-blank site gives a plain empty cell and no link. UrlForOpening chooses the target, while
// the text shown is the site as stored, escaped.
QString webCell(const QString &width, const QString &site)
{
    if (site.trimmed().isEmpty())
        return plainCell(width, QString());
    // The same rule as the program's own opening: no "javascript:" or "file:" target.
    const QString target = UrlForOpening(site);
    return plainCellMarkup(
        width, QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>")
                   .arg(HtmlEscape(QString::fromLatin1(QUrl(target).toEncoded())), HtmlEscape(site)));
}

// One row of a reference block: headers over values.
void referenceRow(QStringList &lines, const QStringList &headers, const QStringList &values)
{
    // headers and values arrive as ready-made cell markup (headerCell, plainCell and the like) and
    // are appended as they are, one row each.
    lines << QStringLiteral("<table border=\"0\" width=\"100%\"><tr>");
    lines << headers;
    lines << QStringLiteral("</tr><tr>");
    lines << values;
    lines << QStringLiteral("</tr></table>");
}

// Two half-width columns: on the left the phone and fax stacked as two reference rows, on the
// right an address box of three lines, the address, then postal code and city joined by one space,
// then the country. Every part is escaped; when both the code and the city are empty the middle
// line holds just that single space.
void contactBlock(QStringList &lines, const QString &phone, const QString &fax, const QString &address,
                  const QString &cp, const QString &city, const QString &country)
{
    const QString half = QStringLiteral("50%");
    lines << QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>")
          << QStringLiteral("<td width=\"50%\">");
    referenceRow(lines, {headerCell(half, QStringLiteral("Téléphone"))}, {plainCell(half, phone)});
    referenceRow(lines, {headerCell(half, QStringLiteral("Fax"))}, {plainCell(half, fax)});
    lines << QStringLiteral("</td>") << QStringLiteral("<td width=\"50%\">")
          << QStringLiteral("<table border=\"0\" width=\"100%\" height=\"100%\"><tr>")
          << QStringLiteral(
                 "<td width=\"100%\" height=\"100%\" bgColor=#0099FF><font face=\"Arial\" size=\"2\" "
                 "color=\"#FFFFFF\"><b>Adresse</b></font></td>")
          << QStringLiteral("</tr><tr>") << QStringLiteral("<td bgcolor=\"#F4F4F4\">")
          << QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"0\"><tr>");
    const QString addressLine =
        QStringLiteral("<td width=\"100%\"><font face=\"Arial\" size=\"2\">&nbsp;%1</font></td>");
    lines << addressLine.arg(HtmlEscape(address)) << QStringLiteral("</tr><tr>")
          << addressLine.arg(HtmlEscape(cp + QLatin1Char(' ') + city)) << QStringLiteral("</tr><tr>")
          << addressLine.arg(HtmlEscape(country));
    lines << QStringLiteral("</tr></table>") << QStringLiteral("</td>") << QStringLiteral("</tr></table>")
          << QStringLiteral("</td>") << QStringLiteral("</tr></table>");
}

// Every list page starts with ScriptLine in its head, because its rows open sheets and pictures
// through WindowLink's centerwindow call.
QString listHead(const QString &title)
{
    return QStringLiteral("<html><head><title>") + title + QStringLiteral("</title>") + Html::ScriptLine() +
           QStringLiteral("</head><body topmargin=\"0\" leftmargin=\"0\"><center>");
}

// Opens the 680-wide frame of the list pages; it is closed by the "</td></tr></table>" at the end
// of WriteArticleList and writeReferenceList.
const QString kListFrame = QStringLiteral(
    "<table border=\"0\" width=\"680\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"100%\">");

// "12.50 €": a valid number, else 0, with two decimals and a point.
QString priceText(const QVariant &value, const QString &currency)
{
    // A NULL price is treated as an empty text, which IsNumberText refuses, so it prints as 0.00.
    const QString raw = value.isNull() ? QString() : value.toString();
    double price = 0;
    // CommaToPoint lets a price stored with a decimal comma parse: "12,5" becomes 12.5 and prints
    // as "12.50" followed by a space and the currency; a text that is not a number prints as
    // "0.00".
    if (IsNumberText(raw))
        price = CommaToPoint(raw).toDouble();
    return QString::number(price, 'f', 2) + QLatin1Char(' ') + currency;
}

} // namespace

// ------------------------------------------------------------------ blocks

namespace Html {

// Every character but ASCII letters, digits and "-._~" becomes %XX, so a name can sit between
// double quotes in src or href, or within WindowLink's &quot; script argument; "my pic.jpg"
// becomes "my%20pic.jpg".
QString EncodeFileName(const QString &fileName)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName, QByteArrayLiteral("-._~")));
}

QString SectionBox(const QString &tableAttr, const QString &border, const QString &cellAttr,
                   const QString &bg, const QString &size, const QString &caption)
{
    // cellAttr fills %3 twice, on the table and on its single cell, so a width passed there sizes
    // both. The caption is written unescaped.
    return QStringLiteral(
               "<table %1 border=\"%2\" bordercolor=\"#000000\" %3><tr><td %3 bgcolor=\"%4\"><font "
               "face=\"Arial\" size=\"%5\" color=\"#FFFFFF\"><b>%6</b></font></td></tr></table>")
        .arg(tableAttr, border, cellAttr, bg, size, caption);
}

QString LabelCell(const QString &attr, const QString &size, const QString &label)
{
    // The label is escaped; attr and size are written as given.
    return QStringLiteral("<td bgcolor=\"#DDDDDD\" %1><font face=\"Arial\" size=\"%2\" "
                          "color=\"#000000\"><b>%3</b></font></td>")
        .arg(attr, size, HtmlEscape(label));
}

namespace {
// Like ValueCell but with markup written as it is; it sits in an unnamed namespace within Html, so
// it is reachable as Html::valueCellMarkup only from this file, where the article list uses it for
// its link cell.
QString valueCellMarkup(const QString &attr, const QString &size, const QString &markup)
{
    return QStringLiteral("<td %1 bgcolor=\"#F4F4F4\" valign=\"top\"><font face=\"Arial\" size=\"%2\" "
                          "color=\"#000000\">%3</font></td>")
        .arg(attr, size, markup);
}
} // namespace

QString ValueCell(const QString &attr, const QString &size, const QString &value)
{
    // An empty value gives &nbsp; so the cell always holds something; any other value is escaped
    // with its line breaks kept as <br>.
    return valueCellMarkup(attr, size, value.isEmpty() ? QStringLiteral("&nbsp;") : escapedLines(value));
}

QString WindowLink(const QString &fileName, int width, int height)
{
    // Only the opening <a> is written; the caller adds the picture or text and the closing </a>.
    // The file name is percent-encoded and quoted with &quot; because the whole call sits inside a
    // double-quoted href, and the page must carry ScriptLine for centerwindow to exist.
    return QStringLiteral(
               "<a href=\"javascript:centerwindow(&quot;%1&quot;,%2,%3,&quot;toolbar=no,location=no,"
               "directories=no,status=no,menubar=no,scrollbars=yes,resizable=yes&quot;)\">")
        .arg(EncodeFileName(fileName))
        .arg(width)
        .arg(height);
}

QString ScriptLine()
{
    // centerwindow centres the new window on the screen: top = (screen.height - height) / 2 and
    // left = (screen.width - width) / 2, so a 600 x 500 window on a screen 1080 high opens 290
    // pixels from the top.
    return QStringLiteral("<script language=\"JavaScript\" type=\"text/javascript\">function "
                          "centerwindow(page,largeur,hauteur,options){var haut=(screen.height-hauteur)/2;var "
                          "gauche=(screen.width-largeur)/"
                          "2;window.open(page,\"\",\"top=\"+haut+\",left=\"+gauche+\",width=\"+largeur+"
                          "\",height=\"+hauteur+\",\"+options);}</script>");
}

QString CreditLine()
{
    // The web site constant is escaped once and serves both as the href and as the link's text.
    return QStringLiteral("<center><font face=\"Arial\" size=\"2\"><u><i>Halbrook Software Development®, <a "
                          "href=\"%1\" target=\"_blank\">%1</a>.</i></u></font></center>")
        .arg(HtmlEscape(AppConstants::WebSite));
}

QString PicturePage(const QString &title, const QString &pictureFileName)
{
    // The title is escaped and the picture name percent-encoded; the page holds only that picture,
    // centred in a full-size table.
    return QStringLiteral("<html><head><title>") + HtmlEscape(title) +
           QStringLiteral("</title></head><body topmargin=\"0\" leftmargin=\"0\"><table border=\"0\" "
                          "width=\"100%\" height=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td "
                          "width=\"100%\" valign=\"middle\" align=\"center\" height=\"100%\">\r\n") +
           QStringLiteral("<img border=\"1\" src=\"") + EncodeFileName(pictureFileName) +
           QStringLiteral("\">\r\n</td></tr></table></body></html>");
}

} // namespace Html

// ------------------------------------------------------------------ writer

// The satellite rows of one article, read through statements prepared once
// for a whole list.
struct HtmlPages::Satellites
{
    // Four statements keyed by the article's Id as Id_Ref: its authors by name, its files and
    // images (DoType=0 only) by Id, and its events by date. They are prepared once, so a list of
    // many articles re-executes them instead of parsing them per sheet.
    explicit Satellites(Database &db)
        : authors(
              prepare(db, QStringLiteral("SELECT L_AUTHOR.Id_Author, L_AUTHOR.Category, AUTHOR.Name, "
                                         "AUTHOR.ImgMini1 FROM L_AUTHOR LEFT JOIN AUTHOR ON "
                                         "L_AUTHOR.Id_Author = AUTHOR.Id WHERE L_AUTHOR.Id_Ref=? ORDER BY "
                                         "AUTHOR.Name, L_AUTHOR.Id")))
        , files(prepare(db,
                        QStringLiteral("SELECT Id, FileName, FileType, FileSize, FileIcon FROM DOCUMENTFILE "
                                       "WHERE DoType=0 AND Id_Ref=? ORDER BY Id")))
        , images(prepare(db, QStringLiteral("SELECT Id, Title, ImgMini FROM DOCUMENTIMG WHERE DoType=0 AND "
                                            "Id_Ref=? ORDER BY Id")))
        , events(
              prepare(db, QStringLiteral("SELECT Date_Event, Description FROM EVENT WHERE Id_Ref=? ORDER BY "
                                         "Date_Event")))
        , m_db(db)
    {}

    // Forward-only, since every result is read once from start to end; the text passes through
    // db.translate before prepare, and a prepare failure throws DbError with the database's error
    // text.
    static QSqlQuery prepare(Database &db, const QString &sql)
    {
        QSqlQuery q(db.handle());
        q.setForwardOnly(true);
        if (!q.prepare(db.translate(sql)))
            throw DbError(db.errorText(q.lastError()));
        return q;
    }
    // Rebinds the single parameter and re-executes the same statement, then returns the member
    // itself, so a new run on a statement replaces its previous result; each result must be read
    // through before the next run of that statement.
    QSqlQuery &run(QSqlQuery &q, qint64 key)
    {
        q.bindValue(0, key);
        if (!q.exec())
            throw DbError(m_db.errorText(q.lastError()));
        return q;
    }

    // Column orders that sheetLines relies on: authors give Id_Author, Category, Name, ImgMini1;
    // files give Id, FileName, FileType, FileSize, FileIcon; images give Id, Title, ImgMini;
    // events give Date_Event, Description.
    QSqlQuery authors, files, images, events;

private:
    // Kept only to turn an exec failure into run's DbError text.
    Database &m_db;
};

// Writes into the program's working folder and empties it before each set.
HtmlPages::HtmlPages(AppContext &context, Feedback &feedback)
    : m_context(context)
    , m_feedback(feedback)
    , m_folder(WorkingFolder(context))
    , m_emptyFirst(true)
{}

// The folder is turned into forward slashes and given the trailing separator that
// WithTrailingBackslash adds, so file names can be appended to it directly.
HtmlPages::HtmlPages(AppContext &context, Feedback &feedback, const QString &folder)
    : m_context(context)
    , m_feedback(feedback)
    , m_folder(WithTrailingBackslash(QDir::fromNativeSeparators(folder)))
{}

QString HtmlPages::WorkingFolder(const AppContext &context)
{
    // dataDir is joined without a separator of its own, so it must end with one.
    return context.paths.dataDir + QStringLiteral("Html/Temp/");
}

// The text shown when the article list selects no row.
QString HtmlPages::EmptyListText()
{
    return QStringLiteral("Il n'y a pas d'enregistrements dans cette liste.");
}

// Runs after the queries have succeeded and before the first file is written, so a query failure
// leaves the previous pages where they were.
void HtmlPages::prepareFolder()
{
    // A symbolic link in the working folder, or standing for it or for
    // Html/, would have the pages written wherever it points: the links go
    // (never what they point to) before anything is written.
    if (m_emptyFirst) {
        // Both Html/ and Html/Temp/ are cleared of symbolic links, and a failure on either stops
        // the run before any folder is made.
        const QString working = WorkingFolder(m_context);
        if (!RemoveSymbolicLinks(m_context.paths.dataDir + QStringLiteral("Html")) ||
            !RemoveSymbolicLinks(working))
            fail(QStringLiteral("Impossible de vider le dossier \"%1\".")
                     .arg(QDir::toNativeSeparators(working)));
    }
    // mkpath succeeds when the folder already exists, so this step fails only when the folder
    // cannot be made.
    if (!QDir().mkpath(m_folder))
        fail(
            QStringLiteral("Impossible de créer le dossier \"%1\".").arg(QDir::toNativeSeparators(m_folder)));
    // The picture cache is reset on every run: the cleanup below deletes the pictures, so a key
    // remembered from an earlier run would leave an img pointing at a file that is gone.
    m_pictures.clear();
    if (!m_emptyFirst)
        return;
    // Only ever the program's own working folder, whatever m_folder says.
    const QString working = WorkingFolder(m_context);
    // Only these three patterns are deleted, and only in the working folder; other files there
    // stay. An explicit folder passed to the second constructor is not emptied by this step.
    for (const QString &mask : {QStringLiteral("*.jpg"), QStringLiteral("*.bmp"), QStringLiteral("*.htm")}) {
        if (!DeleteFiles(working, mask))
            fail(QStringLiteral("Impossible de vider le dossier \"%1\".")
                     .arg(QDir::toNativeSeparators(working)));
    }
}

// The files of a page set are written plainly, without the flush to disk of
// the stored files: they are scratch files of the working folder, or reach
// a folder of the user's only once the whole set is complete.
void HtmlPages::writeFile(const QString &fileName, const QByteArray &bytes)
{
    // A work file: a symbolic link put in the folder meanwhile is removed,
    // never written through.
    try {
        // Any exception from the guarded write comes back as std::runtime_error with the same
        // message, which is the one kind the callers of this class catch.
        WriteGuardedFile(m_folder + fileName, bytes, WritePurpose::WorkFile);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

void HtmlPages::writePage(const QString &fileName, const QStringList &lines)
{
    // The lines are joined with CRLF and end with one; the text passes HtmlAsciiEntities before
    // toLatin1, so the bytes written are Latin-1.
    writeFile(fileName,
              HtmlAsciiEntities(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

bool HtmlPages::writePicture(const QByteArray &thumbnail, const QString &prefix, qint64 id,
                             const QString &sourcePrefix, const QString &pageTitle)
{
    // One key per picture, such as "author12" or "doc7", is both the cache key and the base of the
    // file names written: author12.jpg, author12.htm and authorfullsize12.jpg.
    const QString key = prefix + QString::number(id);
    const auto known = m_pictures.constFind(key);
    // A picture already written in this run is not written again, and its earlier answer is
    // returned; an author on many sheets of one list costs one set of files.
    if (known != m_pictures.constEnd())
        return known.value();
    const QString thumbFile = key + QStringLiteral(".jpg");
    // An empty blob and a blob that does not decode both end in the white picture below.
    const QImage picture = thumbnail.isEmpty() ? QImage() : PictureFromBlob(thumbnail);
    if (picture.isNull()) {
        // The 10 x 10 white picture, encoded once.
        if (m_whiteJpeg.isEmpty()) {
            QImage white(10, 10, QImage::Format_RGB888);
            white.fill(Qt::white);
            m_whiteJpeg = EncodeJpeg(white, 100);
        }
        writeFile(thumbFile, m_whiteJpeg);
        m_pictures.insert(key, false);
        return false;
    }
    // The thumbnail is stored as a 24-bit JPEG at quality 100 whatever its stored format.
    writeFile(thumbFile, EncodeJpeg(To24Bit(picture), 100));
    // The full-size picture is looked up in the database folder's Images/ under the capitalised
    // source prefix, as in "Author12.jpg"; without that file the thumbnail is shown unlinked.
    const QString full = m_context.paths.dbDir + QStringLiteral("Images/") + sourcePrefix +
                         QString::number(id) + QStringLiteral(".jpg");
    bool page = false;
    if (QFileInfo(full).isFile()) {
        const QString fullName =
            prefix + QStringLiteral("fullsize") + QString::number(id) + QStringLiteral(".jpg");
        QFile source(full);
        QString refusal;
        // A full-size file that exists but cannot be opened stops the whole run with
        // OpenInputFile's refusal text.
        if (!OpenInputFile(source, -1, refusal))
            fail(refusal);
        // The full-size file is read whole into memory and copied as is, then a small page showing
        // it is written under the key's .htm name.
        writeFile(fullName, source.readAll());
        writePage(key + QStringLiteral(".htm"), {Html::PicturePage(pageTitle, fullName)});
        page = true;
    }
    // The answer is cached per key, so later calls in this run return true only if the full-size
    // page was written.
    m_pictures.insert(key, page);
    return page;
}

// Always returns twelve captions, in order, for Misc01 to Misc12 of the dossier; a dossier without
// a CUSTOMLAB row gives twelve empty strings.
QStringList HtmlPages::customLabels(int dossier)
{
    // The captions of the article's own dossier, read once per dossier.
    const auto known = m_labels.constFind(dossier);
    if (known != m_labels.cend())
        return known.value();
    // The reference into the cache is filled in place, so the captions are stored under the
    // dossier as they are read.
    QStringList &labels = m_labels[dossier];
    {
        QStringList columns;
        for (int i = 1; i <= 12; ++i)
            columns << QStringLiteral("Article_Misc%1").arg(i, 2, 10, QLatin1Char('0'));
        QSqlQuery q =
            m_context.database->exec(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                                         QStringLiteral(" FROM CUSTOMLAB WHERE Id_File=?"),
                                     {dossier});
        // Only the first row of CUSTOMLAB for the dossier is read.
        const bool found = q.next();
        for (int i = 0; i < 12; ++i)
            labels << (found ? text(q, i) : QString());
    }
    return labels;
}

// Builds the whole sheet of the article on the current row of a, in a fixed order: general
// information, authors, files, images, free fields, events, credit. Writing pictures and file
// icons is a side effect, so the folder must have been prepared before the first call.
QStringList HtmlPages::sheetLines(const QSqlQuery &a, Satellites &satellites)
{
    // The article's Id is the key of all four satellite statements.
    const qint64 key = a.value(cId).toLongLong();
    const QString none;
    const QString center = QStringLiteral("align=\"center\"");
    QStringList lines;
    lines.reserve(400);
    lines << QStringLiteral("<html>") << QStringLiteral("<head>")
          << QStringLiteral("<title>Fiche d'un document</title>") << Html::ScriptLine()
          << QStringLiteral("</head>") << QStringLiteral("<body topmargin=\"0\" leftmargin=\"0\"><center>")
          << QStringLiteral("<table border=\"0\" width=\"680\" cellspacing=\"0\" cellpadding=\"0\">")
          << QStringLiteral("<tr>") << QStringLiteral("<td width=\"100%\">");

    lines << QStringLiteral("<!--                        -->")
          << QStringLiteral("<!-- INFORMATIONS GENERALES -->")
          << QStringLiteral("<!--                        -->");
    sheetBox(lines, QStringLiteral("<center><b>INFORMATIONS GENERALES"));

    // Turns a percentage such as "50%" into a width attribute for a label cell.
    auto w = [](const char *percent) { return QStringLiteral("width=\"%1\"").arg(QLatin1String(percent)); };
    fieldGroup(lines, QStringLiteral("<!-- TITRE - CODE - SUJET -->"),
               {{w("50%"), QStringLiteral("Titre")},
                {w("20%"), QStringLiteral("Code")},
                {w("30%"), QStringLiteral("Sujet")}},
               {{none, text(a, cTitle)}, {none, text(a, cCode)}, {none, text(a, cSubject)}});
    // The magazine and publisher come from the joined titles, so both are blank when the article
    // has no magazine.
    fieldGroup(lines, QStringLiteral("<!-- MAGAZINE - EDITEUR - REFERENCE - TIRAGE -->"),
               {{w("35%"), QStringLiteral("Magazine")},
                {w("35%"), QStringLiteral("Editeur")},
                {w("15%"), QStringLiteral("Référence")},
                {w("15%"), QStringLiteral("Tirage")}},
               {{none, text(a, cMagazineTitle)},
                {none, text(a, cPublisherTitle)},
                {none, text(a, cReference)},
                {none, text(a, cPressNumber)}});
    // This row sets no widths, leaving the column sizes to the page; the week, paragraph and line
    // values are centred.
    fieldGroup(
        lines,
        QStringLiteral("<!-- N° - DATE - SEMAINE - MOIS - ANNEE - PAGE(S) - PARAGRAPHE - LIGNE - MARQUE -->"),
        {{none, QStringLiteral("N°")},
         {none, QStringLiteral("Date")},
         {none, QStringLiteral("Semaine")},
         {none, QStringLiteral("Mois")},
         {none, QStringLiteral("Année")},
         {none, QStringLiteral("Page(s)")},
         {none, QStringLiteral("Paragr.")},
         {none, QStringLiteral("Ligne")},
         {none, QStringLiteral("Marque")}},
        {{none, text(a, cNumber)},
         {none, dateText(a, cPressDate)},
         {center, text(a, cPressWeek)},
         {none, text(a, cPressMonth)},
         {none, text(a, cPressYear)},
         {none, text(a, cPage)},
         {center, text(a, cParagraph)},
         {center, text(a, cLine)},
         {none, text(a, cMark)}});
    fieldGroup(lines, QStringLiteral("<!-- CATEGORIE -->"), {{w("100%"), QStringLiteral("Catégorie")}},
               {{none, text(a, cCategory)}});
    fieldGroup(lines, QStringLiteral("<!-- LOCALISATION -->"), {{w("100%"), QStringLiteral("Localisation")}},
               {{none, text(a, cLocation)}});
    fieldGroup(lines, QStringLiteral("<!-- LANGUE - PAYS - APPRECIATION -->"),
               {{w("33%"), QStringLiteral("Langue")},
                {w("33%"), QStringLiteral("Pays")},
                {w("33%"), QStringLiteral("Appréciation")}},
               {{none, text(a, cLanguage)}, {none, text(a, cCountry)}, {none, text(a, cAppreciation)}});
    fieldGroup(lines, QStringLiteral("<!-- PUBLIC - FORMAT - ETAT -->"),
               {{w("33%"), QStringLiteral("Public")},
                {w("33%"), QStringLiteral("Format")},
                {w("33%"), QStringLiteral("Etat")}},
               {{none, text(a, cPublic)}, {none, text(a, cFormat)}, {none, text(a, cQuality)}});
    fieldGroup(
        lines, QStringLiteral("<!-- LIEN INTERNET 1 - LIEN INTERNET 2 -->"),
        {{w("50%"), QStringLiteral("Lien internet n°1")}, {w("50%"), QStringLiteral("Lien internet n°2")}},
        {{none, text(a, cWebLink1)}, {none, text(a, cWebLink2)}});
    fieldGroup(lines, QStringLiteral("<!-- Commentaires - Mots clés -->"),
               {{w("50%"), QStringLiteral("Commentaires")}, {w("50%"), QStringLiteral("Mots clés")}},
               {{none, text(a, cComment)}, {none, text(a, cKeyword)}});

    // Authors
    lines << QStringLiteral("<br>");
    sectionComments(lines, QStringLiteral("AUTEURS"));
    sheetBox(lines, QStringLiteral("<center><b>AUTEUR(S)"));
    // Authors come sorted by name, as the Satellites statement orders them.
    QSqlQuery &authors = satellites.run(satellites.authors, key);
    bool anyAuthor = false;
    while (authors.next()) {
        anyAuthor = true;
        const qint64 author = authors.value(0).toLongLong();
        const QString name = text(authors, 2);
        // The thumbnail file author<id>.jpg is always written, white when there is none; linked is
        // true only when a full-size page exists to open.
        const bool linked = writePicture(authors.value(3).toByteArray(), QStringLiteral("author"), author,
                                         QStringLiteral("Author"), name);
        lines << QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>")
              << QStringLiteral("<td width=\"1%\" valign=\"top\">");
        if (linked)
            lines << Html::WindowLink(QStringLiteral("author%1.htm").arg(author), 600, 500);
        lines << QStringLiteral(
                     "<img border=\"1\" src=\"author%1.jpg\" width=\"38\" height=\"38\" hspace=\"0\" "
                     "vspace=\"0\">")
                     .arg(author);
        if (linked)
            lines << QStringLiteral("</a>");
        lines << QStringLiteral("</td>") << QStringLiteral("<td width=\"99%\" valign=\"top\">");
        fieldGroup(lines, QString(),
                   {{w("50%"), QStringLiteral("Nom")}, {w("50%"), QStringLiteral("Qualité")}},
                   {{none, name}, {none, text(authors, 1)}});
        lines << QStringLiteral("</td></tr></table>");
    }
    // Shown in place of the author blocks when the article has none.
    if (!anyAuthor)
        lines << QStringLiteral("<center><font face=\"Arial\" size=\"2\">PAS D'AUTEUR</center>");

    // Attached files
    lines << QStringLiteral("<br>");
    sectionComments(lines, QStringLiteral("FICHIERS"));
    sheetBox(lines, QStringLiteral("<center><b>FICHIER(S)"));
    QSqlQuery &files = satellites.run(satellites.files, key);
    bool anyFile = false;
    while (files.next()) {
        // The header row is written once, before the first file, so an article without files gets
        // no empty table.
        if (!anyFile) {
            anyFile = true;
            lines << QStringLiteral("<table border=\"0\" width=\"100%\"><tr>")
                  << QStringLiteral("<td width=\"1%\"></td>")
                  << Html::LabelCell(w("50%"), QStringLiteral("2"), QStringLiteral("Nom"))
                  << Html::LabelCell(w("35%"), QStringLiteral("2"), QStringLiteral("Type"))
                  << Html::LabelCell(w("15%"), QStringLiteral("2"), QStringLiteral("Taille"))
                  << QStringLiteral("</tr>");
        }
        const qint64 id = files.value(0).toLongLong();
        // Each file's icon is written again for every file, under its own Id, and is not cached as
        // the pictures are.
        const QImage icon = PictureFromBlob(files.value(4).toByteArray());
        // A QImage built from a size holds uninitialised pixels, so only the replacement picture
        // is filled white; a decoded icon keeps its own pixels.
        QImage written = icon.isNull() ? QImage(16, 16, QImage::Format_RGB888) : To24Bit(icon);
        if (icon.isNull())
            written.fill(Qt::white);
        writeFile(QStringLiteral("FileIcon%1.jpg").arg(id), EncodeJpeg(written, 100));
        lines << QStringLiteral("<tr>")
              << QStringLiteral(
                     "<td><img border=\"0\" src=\"FileIcon%1.jpg\" width=\"16\" height=\"16\"></td>")
                     .arg(id)
              << Html::ValueCell(none, QStringLiteral("2"), text(files, 1))
              << Html::ValueCell(none, QStringLiteral("2"), text(files, 2))
              << Html::ValueCell(none, QStringLiteral("2"), text(files, 3)) << QStringLiteral("</tr>");
    }
    // The table is closed only when it was opened by the first file.
    if (anyFile)
        lines << QStringLiteral("</table>");
    else
        lines << QStringLiteral(
            "<center><font face=\"Arial\" size=\"1\" color=\"#000000\"><b>Pas de fichier(s) pour "
            "ce document</center>");

    // Document images, four to a row
    lines << QStringLiteral("<br>");
    sectionComments(lines, QStringLiteral("IMAGES"));
    sheetBox(lines, QStringLiteral("<center><b>IMAGE(S)"));
    // Images are gathered first because laying them out four to a row needs their count; the
    // pictures are written while the rows are read.
    struct Image
    {
        qint64 id;
        QString title;
        bool linked;
    };
    QList<Image> images;
    QSqlQuery &imageRows = satellites.run(satellites.images, key);
    while (imageRows.next()) {
        const qint64 id = imageRows.value(0).toLongLong();
        const QString title = text(imageRows, 1);
        images.append({id, title,
                       writePicture(imageRows.value(2).toByteArray(), QStringLiteral("doc"), id,
                                    QStringLiteral("Doc"), title)});
    }
    if (images.isEmpty())
        lines << QStringLiteral(
            "<center><font face=\"Arial\" size=\"1\" color=\"#000000\"><b>Pas d'image(s) pour ce "
            "document</center>");
    // Rows of four: six images give a row of images 0 to 3, then a row of images 4 and 5 with two
    // empty cells; each row has a second row of titles with as many cells.
    for (qsizetype first = 0; first < images.size(); first += 4) {
        lines << QStringLiteral("<table border=\"0\" width=\"100%\">") << QStringLiteral("<tr>");
        for (qsizetype i = first; i < first + 4; ++i) {
            if (i >= images.size()) {
                lines << QStringLiteral("<td width=\"25%\" align=\"center\"></td>");
                continue;
            }
            const Image &image = images.at(i);
            lines << QStringLiteral("<td width=\"25%\" align=\"center\">");
            if (image.linked)
                lines << Html::WindowLink(QStringLiteral("doc%1.htm").arg(image.id), 600, 500);
            lines << QStringLiteral(
                         "<img border=\"1\" src=\"doc%1.jpg\" width=\"90\" height=\"90\" hspace=\"3\" "
                         "vspace=\"3\">")
                         .arg(image.id);
            if (image.linked)
                lines << QStringLiteral("</a>");
            lines << QStringLiteral("</td>");
        }
        lines << QStringLiteral("</tr><tr>");
        // The title cells follow the same four positions, empty past the last image.
        for (qsizetype i = first; i < first + 4; ++i)
            lines << QStringLiteral("<td width=\"25%\" align=\"center\"><font face=\"Arial\" size=\"1\">") +
                         (i < images.size() ? HtmlEscape(images.at(i).title) : QString()) +
                         QStringLiteral("</font></td>");
        lines << QStringLiteral("</tr></table>");
    }

    // Free fields, two by two, under the dossier's captions
    lines << QStringLiteral("<br>");
    sectionComments(lines, QStringLiteral("INFORMATIONS PERSONNALISEES"));
    sheetBox(lines, QStringLiteral("<center><b>INFORMATIONS PERSONNALISEES"));
    // Id_File picks the dossier whose captions label the free fields; labels.value(i) would give
    // an empty caption past the end, though customLabels always returns twelve.
    const QStringList labels = customLabels(a.value(cIdFile).toInt());
    const QString breakLine = QStringLiteral("              </tr><tr>");
    lines << QStringLiteral("<table border=\"0\" width=\"100%\"><tr>");
    // Six pairs cover Misc01 to Misc12: pair 2 takes i = 4 and shows Misc05 and Misc06 under
    // captions 4 and 5.
    for (int pair = 0; pair < 6; ++pair) {
        const int i = pair * 2;
        lines << Html::LabelCell(w("50%"), QStringLiteral("2"), labels.value(i))
              << Html::LabelCell(w("50%"), QStringLiteral("2"), labels.value(i + 1)) << breakLine
              << Html::ValueCell(none, QStringLiteral("2"), text(a, cMisc01 + i))
              << Html::ValueCell(none, QStringLiteral("2"), text(a, cMisc01 + i + 1));
        // The row break goes between pairs but not after the last, so the table ends on its last
        // value row.
        if (pair < 5)
            lines << breakLine;
    }
    lines << QStringLiteral("</tr></table>") << QStringLiteral("<br>");

    // Events
    sectionComments(lines, QStringLiteral("EVENEMENTS"));
    sheetBox(lines, QStringLiteral("<center><b>EVENEMENT(S)"));
    // Events come sorted by date; the header row is written before the first one only.
    QSqlQuery &events = satellites.run(satellites.events, key);
    bool anyEvent = false;
    while (events.next()) {
        if (!anyEvent) {
            anyEvent = true;
            lines << QStringLiteral("<table border=\"0\" width=\"100%\"><tr>")
                  << Html::LabelCell(w("1%"), QStringLiteral("2"), QStringLiteral("Date"))
                  << Html::LabelCell(w("100%"), QStringLiteral("2"), QStringLiteral("Description"))
                  << QStringLiteral("</tr>");
        }
        lines << QStringLiteral("<tr>") << Html::ValueCell(none, QStringLiteral("2"), dateText(events, 0))
              << Html::ValueCell(none, QStringLiteral("2"), text(events, 1)) << QStringLiteral("</tr>");
    }
    if (anyEvent)
        lines << QStringLiteral("</table>");
    else
        lines << QStringLiteral(
            "<center><font face=\"Arial\" size=\"1\" color=\"#000000\"><b>Pas d'événement(s) pour "
            "ce document</center>");

    // Closes the frame opened at the top with the credit line inside it.
    lines << QStringLiteral("<br>") << Html::CreditLine()
          << QStringLiteral("</td></tr></table></center></body></html>");
    return lines;
}

// Writes one sheet under the given name, index.htm for a single article or fich<id>.htm within a
// list.
void HtmlPages::writeSheet(const QSqlQuery &article, Satellites &satellites, const QString &fileName)
{
    writePage(fileName, sheetLines(article, satellites));
}

// Returns the full path of index.htm in the folder; the wait cursor lasts as long as the call.
QString HtmlPages::WriteArticleSheet(qint64 articleId)
{
    WaitCursor wait;
    Database &db = *m_context.database;
    QSqlQuery article = db.exec(
        kSheetSelect + QLatin1Char(' ') + kSheetFrom + QStringLiteral(" WHERE ARTICLE.Id=?"), {articleId});
    // A missing article fails before prepareFolder, so the folder keeps its previous pages.
    if (!article.next())
        fail(QStringLiteral("L'article %1 n'existe pas.").arg(articleId));
    prepareFolder();
    Satellites satellites(db);
    writeSheet(article, satellites, QStringLiteral("index.htm"));
    return m_folder + QStringLiteral("index.htm");
}

QString HtmlPages::WriteArticleList()
{
    // The list of the open dossier; its WHERE clause carries the dossier's Id as a number.
    return WriteArticleList(QStringLiteral("WHERE Article.Id_File=") +
                            QString::number(m_context.CurrentDossierId));
}

// where is a whole clause, "WHERE " included, or empty for every article. Returns the path of
// index.htm, or an empty string after telling the user that the list is empty, in which case the
// folder is left as it was.
QString HtmlPages::WriteArticleList(const QString &where)
{
    WaitCursor wait;
    Database &db = *m_context.database;
    // The count uses the same FROM and WHERE as the select below, so it counts the rows the list
    // will read.
    const int count =
        db.scalar(QStringLiteral("SELECT COUNT(*) ") + kSheetFrom + QLatin1Char(' ') + where).toInt();
    if (count == 0) {
        m_feedback.message(Feedback::Kind::Information, EmptyListText());
        return QString();
    }
    // Sorted by title, then Id, so articles with one title keep a stable order.
    QSqlQuery article =
        db.select(kSheetSelect + QStringLiteral("\r\n") + kSheetFrom + QStringLiteral("\r\n") + where +
                  QStringLiteral("\r\nORDER BY Article.Title, Article.Id"));
    prepareFolder();
    Satellites satellites(db);
    // One progress step per article plus one for the index: three articles give four steps.
    m_feedback.beginWait(QStringLiteral("Création de la liste des articles de gazeta"), QString(), count + 1,
                         true);
    // endWait runs when this object leaves the scope, on return and on any exception thrown below.
    struct EndWait
    {
        Feedback &f;
        ~EndWait() { f.endWait(); }
    } endWait{m_feedback};

    const QString none;
    const QString one = QStringLiteral("1");
    const QString center = QStringLiteral("align=\"center\"");
    QStringList lines;
    lines << listHead(QStringLiteral("Liste des articles de gazeta")) << kListFrame
          << Html::SectionBox(QStringLiteral("cellspacing=\"0\" cellpadding=\"0\""), QStringLiteral("1"),
                              QStringLiteral("width=\"100%\""), QStringLiteral("#000080"),
                              QStringLiteral("3"), QStringLiteral("<center><b>LISTE DES ARTICLES DE GAZETA"))
          << QStringLiteral("<br>") << QStringLiteral("<table border=\"0\" width=\"100%\"><tr>");
    for (const QString &label :
         {QStringLiteral("Titre"), QStringLiteral("Sujet"), QStringLiteral("Magazine - Editeur"),
          QStringLiteral("N°"), QStringLiteral("Mois - Année"), QStringLiteral("Page(s)"),
          QStringLiteral("Marque")})
        lines << Html::LabelCell(none, one, label);
    lines << QStringLiteral("</tr>");
    // Each article gets its own sheet fich<id>.htm, written before its row, and the row's last
    // cell opens that sheet in a 700 x 500 window.
    while (article.next()) {
        const qint64 id = article.value(cId).toLongLong();
        const QString sheet = QStringLiteral("fich%1.htm").arg(id);
        writeSheet(article, satellites, sheet);
        // Magazine and publisher join with " - " only when both are present: "M" and "P" give "M -
        // P", and an empty magazine with "P" gives just "P".
        QString magazine = text(article, cMagazineTitle);
        const QString publisher = text(article, cPublisherTitle);
        if (!publisher.isEmpty())
            magazine += (magazine.isEmpty() ? QString() : QStringLiteral(" - ")) + publisher;
        // The same rule for the date with one space: month "5" and year "1998" give "5 1998".
        QString date = text(article, cPressMonth);
        const QString year = text(article, cPressYear);
        if (!year.isEmpty())
            date += (date.isEmpty() ? QString() : QStringLiteral(" ")) + year;
        lines << QStringLiteral("<tr>") << Html::ValueCell(none, one, text(article, cTitle))
              << Html::ValueCell(none, one, text(article, cSubject)) << Html::ValueCell(none, one, magazine)
              << Html::ValueCell(center, one, text(article, cNumber)) << Html::ValueCell(center, one, date)
              << Html::ValueCell(center, one, text(article, cPage))
              << Html::ValueCell(none, one, text(article, cMark))
              << Html::valueCellMarkup(none, one,
                                       QStringLiteral("<center>") + Html::WindowLink(sheet, 700, 500) +
                                           QStringLiteral(">>></a>"))
              << QStringLiteral("</tr>");
        // One step per article, with events processed so the window keeps responding during a long
        // list.
        m_feedback.waitStep(QString());
        m_feedback.processEvents();
    }
    lines << QStringLiteral("</table>") << QStringLiteral("<br>") << Html::CreditLine()
          << QStringLiteral("</td></tr></table></body></html>");
    writePage(QStringLiteral("index.htm"), lines);
    // The last step, counted for the index page.
    m_feedback.waitStep(QString());
    return m_folder + QStringLiteral("index.htm");
}

QString HtmlPages::WriteMagazineList()
{
    return writeReferenceList(DoMagazine);
}

QString HtmlPages::WriteAuthorList()
{
    return writeReferenceList(DoAuthor);
}

QString HtmlPages::WritePublisherList()
{
    return writeReferenceList(DoPublisher);
}

// kind picks the statement, the table counted, the titles and the two picture prefixes; the
// default branch serves DoPublisher and any other value. The column positions read below follow
// each statement's own order, and in all three the Id, the thumbnail and the name or title are
// columns 0, 1 and 2.
QString HtmlPages::writeReferenceList(int kind)
{
    WaitCursor wait;
    Database &db = *m_context.database;
    QString select, table, title, task, prefix, source, pictureTitle;
    switch (kind) {
    case DoMagazine:
        table = QStringLiteral("MAGAZINE");
        select = QStringLiteral(
            "SELECT MAGAZINE.Id, MAGAZINE.ImgMini1, MAGAZINE.Title, PUBLISHER.Title, MAGAZINE.Phone, "
            "MAGAZINE.Fax, "
            "MAGAZINE.Address, MAGAZINE.CP, MAGAZINE.City, MAGAZINE.Country, MAGAZINE.SubscriptionBegin, "
            "MAGAZINE.SubscriptionEnd, MAGAZINE.SubscriptionRef, MAGAZINE.SubscriptionPrice, "
            "MAGAZINE.SubscriptionName, MAGAZINE.MagType, MAGAZINE.Format, MAGAZINE.Category, "
            "MAGAZINE.PressNumber, "
            "MAGAZINE.Email, MAGAZINE.WebSite, MAGAZINE.Remark1 FROM MAGAZINE LEFT JOIN PUBLISHER ON "
            "MAGAZINE.Id_Publisher = PUBLISHER.Id ORDER BY MAGAZINE.Title, MAGAZINE.Id");
        title = QStringLiteral("Liste des magazines");
        task = QStringLiteral("Création de la liste des magazines");
        prefix = QStringLiteral("magazine_img");
        source = QStringLiteral("Magazine");
        pictureTitle = QStringLiteral("Image du magazine (");
        break;
    case DoAuthor:
        table = QStringLiteral("AUTHOR");
        select = QStringLiteral(
            "SELECT Id, ImgMini1, Name, RealName, Category, BirthDay, DeathDay, Nationality, "
            "[Language], Phone, Fax, Email, WebSite, Remark1 FROM AUTHOR ORDER BY AUTHOR.Name, AUTHOR.Id");
        title = QStringLiteral("Liste des auteurs");
        task = QStringLiteral("Création de la liste des auteurs");
        prefix = QStringLiteral("author_img");
        source = QStringLiteral("Author");
        pictureTitle = QStringLiteral("Image de l'auteur (");
        break;
    default:
        table = QStringLiteral("PUBLISHER");
        select =
            QStringLiteral("SELECT Id, ImgMini1, Title, Name, Phone, Fax, Address, CP, City, Country, Email, "
                           "WebSite, Remark1 FROM PUBLISHER ORDER BY PUBLISHER.Title, PUBLISHER.Id");
        title = QStringLiteral("Liste des éditeurs");
        task = QStringLiteral("Création de la liste des éditeurs");
        prefix = QStringLiteral("publisher_img");
        source = QStringLiteral("Publisher");
        pictureTitle = QStringLiteral("Image de l'éditeur (");
        break;
    }
    // The count only sizes the progress; an empty table still gives a page holding just its frame
    // and credit line.
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    // The rows are read before prepareFolder, so a query failure leaves the folder as it was.
    QSqlQuery q = db.select(select);
    prepareFolder();
    m_feedback.beginWait(task, QString(), count + 1, true);
    struct EndWait
    {
        Feedback &f;
        ~EndWait() { f.endWait(); }
    } endWait{m_feedback};

    QStringList lines;
    lines << listHead(title) << kListFrame;
    const QString close = QStringLiteral("</td></tr></table>");
    // A notes box under each entry, its remark escaped with line breaks kept.
    auto notes = [&lines](const QString &remark) {
        lines << QStringLiteral("<table border=\"0\" width=\"100%\"><tr>")
              << headerCell(QStringLiteral("100%"), QStringLiteral("Notes")) << QStringLiteral("</tr><tr>")
              << QStringLiteral("<td bgcolor=\"#F4F4F4\"><font face=\"Arial\" size=\"2\">") +
                     escapedLines(remark) + QStringLiteral("</font></td>")
              << QStringLiteral("</tr></table>");
    };
    // An email and a web site cell side by side, each a link when it is not blank.
    auto links = [&lines](const QString &email, const QString &site) {
        referenceRow(lines,
                     {headerCell(QStringLiteral("50%"), QStringLiteral("Email")),
                      headerCell(QStringLiteral("50%"), QStringLiteral("Site web"))},
                     {emailCell(QStringLiteral("50%"), email), webCell(QStringLiteral("50%"), site)});
    };
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QString name = text(q, 2);
        // The picture page's title names the entry, as in "Image de l'auteur (" + name + ")".
        const bool linked = writePicture(q.value(1).toByteArray(), prefix, id, source,
                                         pictureTitle + name + QLatin1Char(')'));
        lines << QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>")
              << QStringLiteral("<td width=\"1%\" valign=\"top\">");
        // The thumbnail opens the full-size page only when one was written.
        if (linked)
            lines << Html::WindowLink(prefix + QString::number(id) + QStringLiteral(".htm"), 600, 500);
        lines << QStringLiteral(
                     "<img border=\"1\" src=\"%1%2.jpg\" width=\"120\" height=\"120\" hspace=\"0\" "
                     "vspace=\"0\">")
                     .arg(prefix)
                     .arg(id);
        if (linked)
            lines << QStringLiteral("</a>");
        lines << QStringLiteral("</td>") << QStringLiteral("<td width=\"99%\" valign=\"top\">");
        // h makes a header cell, v a plain cell from a column, d a plain cell from a date column,
        // all with a literal width.
        auto h = [](const char *width, const QString &label) {
            return headerCell(QLatin1String(width), label);
        };
        auto v = [&q](const char *width, int column) {
            return plainCell(QLatin1String(width), text(q, column));
        };
        auto d = [&q](const char *width, int column) {
            return plainCell(QLatin1String(width), dateText(q, column));
        };
        switch (kind) {
        case DoMagazine:
            referenceRow(lines, {h("50%", QStringLiteral("Titre")), h("50%", QStringLiteral("Editeur"))},
                         {v("50%", 2), v("50%", 3)});
            // Magazine columns 4 to 9 are phone, fax, address, postal code, city and country.
            contactBlock(lines, text(q, 4), text(q, 5), text(q, 6), text(q, 7), text(q, 8), text(q, 9));
            // The subscription cell joins start and end dates with " - "; the price is
            // right-aligned and printed by priceText with the object's currency.
            referenceRow(
                lines,
                {h("25%", QStringLiteral("Abonnement (début-fin)")), h("25%", QStringLiteral("Référence")),
                 h("25%", QStringLiteral("Coût annuel")), h("25%", QStringLiteral("Contact"))},
                {plainCell(QStringLiteral("25%"), dateText(q, 10) + QStringLiteral(" - ") + dateText(q, 11)),
                 v("25%", 12),
                 QStringLiteral("<td width=\"25%\" align=\"right\" bgcolor=\"#F4F4F4\"><font face=\"Arial\" "
                                "size=\"2\">") +
                     HtmlEscape(priceText(q.value(13), m_currency)) + QStringLiteral("&nbsp;</font></td>"),
                 v("25%", 14)});
            referenceRow(lines,
                         {h("20%", QStringLiteral("Type")), h("25%", QStringLiteral("Format")),
                          h("50%", QStringLiteral("Catégorie")), h("5%", QStringLiteral("Tirage"))},
                         {v("20%", 15), v("25%", 16), v("50%", 17), v("5%", 18)});
            // The block's picture table ends here, as in the other lists.
            lines << close;
            links(text(q, 19), text(q, 20));
            notes(text(q, 21));
            break;
        case DoAuthor:
            referenceRow(lines,
                         {h("33%", QStringLiteral("Nom d'auteur")), h("33%", QStringLiteral("Nom civil")),
                          h("33%", QStringLiteral("Qualité"))},
                         {v("33%", 2), v("33%", 3), v("33%", 4)});
            referenceRow(lines,
                         {h("10%", QStringLiteral("Naissance")), h("10%", QStringLiteral("Décès")),
                          h("40%", QStringLiteral("Nationalité")), h("40%", QStringLiteral("Langue"))},
                         {d("10%", 5), d("10%", 6), v("40%", 7), v("40%", 8)});
            referenceRow(lines, {h("50%", QStringLiteral("Téléphone")), h("50%", QStringLiteral("Fax"))},
                         {v("50%", 9), v("50%", 10)});
            // Authors have no address block; the picture table closes after their phone row.
            lines << close;
            links(text(q, 11), text(q, 12));
            notes(text(q, 13));
            break;
        default:
            referenceRow(lines, {h("50%", QStringLiteral("Titre")), h("50%", QStringLiteral("Contact"))},
                         {v("50%", 2), v("50%", 3)});
            // Publisher columns 4 to 9 are contact details in the same order as the magazine's.
            contactBlock(lines, text(q, 4), text(q, 5), text(q, 6), text(q, 7), text(q, 8), text(q, 9));
            lines << close;
            links(text(q, 10), text(q, 11));
            notes(text(q, 12));
            break;
        }
        // A blank line between entries, and one progress step per entry.
        lines << QStringLiteral("<br>");
        m_feedback.waitStep(QString());
        m_feedback.processEvents();
    }
    lines << Html::CreditLine() << QStringLiteral("</td></tr></table></body></html>");
    writePage(QStringLiteral("index.htm"), lines);
    // The last step, counted for the index page.
    m_feedback.waitStep(QString());
    return m_folder + QStringLiteral("index.htm");
}

// ------------------------------------------------------------------ page sets

void PublishHtmlPageSet(const QString &staging, const QString &folder)
{
    // Both folders are normalised the same way so names can be appended to them.
    const QString from = WithTrailingBackslash(QDir::fromNativeSeparators(staging));
    const QString to = WithTrailingBackslash(QDir::fromNativeSeparators(folder));
    if (!QDir().mkpath(to))
        fail(QStringLiteral("Impossible de créer le dossier \"%1\".").arg(QDir::toNativeSeparators(to)));
    // index.htm last: a page that names the others appears once they are there.
    QStringList names = ListFiles(from, QStringLiteral("*.*"));
    // Moving index.htm to the end makes it the last file moved.
    const qsizetype index = names.indexOf(QStringLiteral("index.htm"));
    if (index >= 0)
        names.move(index, names.size() - 1);
    // Every file is checked by the write guard before the first one moves:
    // a refused one leaves the folder as it was.
    for (const QString &name : names)
        WriteGuard::Check(to + name, WritePurpose::Output);
    // Each file is moved with ReplaceFile; a failure stops with the files already moved left in
    // the folder.
    for (const QString &name : names) {
        std::error_code error;
        if (!ReplaceFile(from + name, to + name, error, WritePurpose::Output))
            fail(QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2")
                     .arg(QDir::toNativeSeparators(to + name), SystemErrorText(error)));
    }
    // The staging folder is removed only once every file has moved.
    QDir(from).removeRecursively();
}

namespace {

// The files SaveHtmlPageSet copies beside the chosen page: the pictures and
// the pages of the set but its index.
QStringList pageSetFiles(const QString &source)
{
    // Pictures first, then every page except index.htm, whatever its case; .bmp files are not part
    // of the set.
    QStringList names = ListFiles(source, QStringLiteral("*.jpg"));
    for (const QString &page : ListFiles(source, QStringLiteral("*.htm")))
        if (page.compare(QLatin1String("index.htm"), Qt::CaseInsensitive) != 0)
            names << page;
    return names;
}

} // namespace

// Lists the files of the set that already stand in the target's folder, a symbolic link counting
// even when what it points to is missing. The target file itself is left out, since it is the page
// being saved.
QStringList HtmlPageSetConflicts(const QString &folder, const QString &targetFile)
{
    const QString source = WithTrailingBackslash(QDir::fromNativeSeparators(folder));
    const QFileInfo target(QDir::fromNativeSeparators(targetFile));
    const QDir targetDir(target.absolutePath());
    QStringList existing;
    for (const QString &name : pageSetFiles(source)) {
        const QFileInfo there(targetDir.filePath(name));
        if ((there.exists() || there.isSymLink()) && there.absoluteFilePath() != target.absoluteFilePath())
            existing << name;
    }
    return existing;
}

// At most five names are listed, with "..." after them when there are more: seven names show five
// and "...".
QString HtmlPageSetReplaceQuestion(const QString &targetFile, const QStringList &names)
{
    QStringList shown = names.mid(0, 5);
    if (names.size() > 5)
        shown << QStringLiteral("...");
    return QStringLiteral("Le dossier \"%1\" contient déjà des fichiers de cette page : %2.\r"
                          "Voulez-vous les remplacer ?")
        .arg(QDir::toNativeSeparators(QFileInfo(targetFile).absolutePath()),
             shown.join(QStringLiteral(", ")));
}

// The set's index is saved under the target's file name, and the other pages and pictures keep
// their names beside it. Everything is first copied into a staging folder in the target folder,
// then moved into place, the chosen page last.
void SaveHtmlPageSet(const QString &folder, const QString &targetFile)
{
    const QString source = WithTrailingBackslash(QDir::fromNativeSeparators(folder));
    const QFileInfo target(QDir::fromNativeSeparators(targetFile));
    const QString index = source + QStringLiteral("index.htm");
    // Without an index there is no set to save, and nothing is written.
    if (!QFileInfo(index).isFile())
        fail(QStringLiteral("La page \"%1\" n'existe pas.").arg(QDir::toNativeSeparators(index)));
    const QString targetDir = WithTrailingBackslash(target.absolutePath());
    if (!QDir().mkpath(targetDir))
        fail(QStringLiteral("Impossible de créer le dossier \"%1\".")
                 .arg(QDir::toNativeSeparators(targetDir)));
    // Beside the target, so that the last step only renames within one file system.
    QTemporaryDir staging(targetDir + QStringLiteral(".gazeta-html-XXXXXX"));
    if (!staging.isValid())
        fail(QStringLiteral("Impossible de créer un dossier temporaire dans \"%1\".")
                 .arg(QDir::toNativeSeparators(targetDir)));
    const QString stage = staging.path() + QLatin1Char('/');
    const QStringList names = pageSetFiles(source);
    // Every file is checked by the write guard before anything is copied.
    for (const QString &name : names)
        WriteGuard::Check(targetDir + name, WritePurpose::Output);
    // The target page is checked with the others, so a refusal of any file stops the save before
    // the first copy.
    WriteGuard::Check(target.absoluteFilePath(), WritePurpose::Output);
    for (const QString &name : names) {
        try {
            // Copy failures are reported with the source and target folder instead of the guard's
            // own message.
            CopyGuardedFile(source + name, stage + name, WritePurpose::WorkFile);
        } catch (const std::exception &) {
            fail(QStringLiteral("Impossible de copier le fichier \"%1\" vers \"%2\".")
                     .arg(QDir::toNativeSeparators(source + name), QDir::toNativeSeparators(targetDir)));
        }
    }
    try {
        // The index is staged under the target's name, ready to be moved last.
        CopyGuardedFile(index, stage + target.fileName(), WritePurpose::WorkFile);
    } catch (const std::exception &) {
        fail(QStringLiteral("Impossible de copier le fichier \"%1\" vers \"%2\".")
                 .arg(QDir::toNativeSeparators(index), QDir::toNativeSeparators(target.absoluteFilePath())));
    }
    // The chosen page last, once every file it links to is in place.
    std::error_code error;
    // Every linked file goes into place before the page that names them; a failure stops with the
    // moved files left beside the target.
    for (const QString &name : names) {
        if (!ReplaceFile(stage + name, targetDir + name, error, WritePurpose::Output))
            fail(QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2")
                     .arg(QDir::toNativeSeparators(targetDir + name), SystemErrorText(error)));
    }
    // The chosen page replaces the target file last.
    if (!ReplaceFile(stage + target.fileName(), target.absoluteFilePath(), error, WritePurpose::Output))
        fail(QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2")
                 .arg(QDir::toNativeSeparators(target.absoluteFilePath()), SystemErrorText(error)));
}
