#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class AppContext;
class Database;
class Feedback;
class QSqlQuery;

// The static HTML pages of the program: the record sheet of an article,
// the article list (each row linking to its own sheet) and the lists of
// magazines, authors and publishers, with their pictures.
//
// Pages are written one item per line, in an old-fashioned markup that the
// program's own viewer and every browser render alike. Every value taken
// from the database is HTML-escaped, every file name written into a link
// is URL-encoded, and the files hold only ASCII (other characters become
// numeric entities), so that a page reads the same whatever encoding a
// browser assumes.

namespace Html {

// A file name of the page set as it goes into href or src: percent-encoded.
QString EncodeFileName(const QString &fileName);

// The building blocks of the pages. Texts passed as `caption`, `label`
// and `value` are escaped here; `attr` and the other markup are the
// program's own.
QString SectionBox(const QString &tableAttr, const QString &border, const QString &cellAttr,
                   const QString &bg, const QString &size, const QString &caption);
QString LabelCell(const QString &attr, const QString &size, const QString &label);
// An empty value is written "&nbsp;".
QString ValueCell(const QString &attr, const QString &size, const QString &value);
// The opening tag of a link that shows a page of the set in a window of
// width x height (the page script's centerwindow).
QString WindowLink(const QString &fileName, int width, int height);
// The script line that declares centerwindow(page,largeur,hauteur,options).
QString ScriptLine();
QString CreditLine();
// The page that shows a full-size picture in the middle of its window.
QString PicturePage(const QString &title, const QString &pictureFileName);

} // namespace Html

// Writes the page sets. A writer for the program's working folder
// (data folder + "Html/Temp/") empties that folder first (its "*.jpg",
// "*.bmp" and "*.htm" files); a writer for any other folder never deletes
// anything there and only writes its own files.
class HtmlPages
{
public:
    // Writes into the program's working folder, created when missing.
    HtmlPages(AppContext &context, Feedback &feedback);
    // Writes into `folder` (created when missing), emptying nothing.
    HtmlPages(AppContext &context, Feedback &feedback, const QString &folder);

    // data folder + "Html/Temp/".
    static QString WorkingFolder(const AppContext &context);
    QString folder() const { return m_folder; }
    // The currency symbol written after magazine prices.
    void setCurrencySymbol(const QString &symbol) { m_currency = symbol; }

    // The record sheet of an article as "index.htm". Returns the page's
    // path. Throws DbError, or std::runtime_error when a file cannot be
    // written; an unknown key throws a French message.
    QString WriteArticleSheet(qint64 articleId);
    // The list of the dossier's articles (where: a complete WHERE clause,
    // e.g. the multi-criteria search's), by title, as "index.htm" with one
    // "fich<Id>.htm" per article. When no article matches, the message
    // "Il n'y a pas d'enregistrements dans cette liste." goes to the
    // feedback, nothing is written and an empty path is returned.
    QString WriteArticleList(const QString &where);
    // The article list of the whole open dossier.
    QString WriteArticleList();
    QString WriteMagazineList();
    QString WriteAuthorList();
    QString WritePublisherList();

    static QString EmptyListText();

private:
    struct Satellites;

    void prepareFolder();
    void writeFile(const QString &fileName, const QByteArray &bytes);
    void writePage(const QString &fileName, const QStringList &lines);
    // The picture rule: the thumbnail of prefix + id, and when the full
    // picture exists its copy and picture page. True when the page exists.
    bool writePicture(const QByteArray &thumbnail, const QString &prefix, qint64 id,
                      const QString &sourcePrefix, const QString &pageTitle);
    QStringList sheetLines(const QSqlQuery &article, Satellites &satellites);
    void writeSheet(const QSqlQuery &article, Satellites &satellites, const QString &fileName);
    // The captions a dossier gives its free fields.
    QStringList customLabels(int dossier);
    QString writeReferenceList(int kind);

    AppContext &m_context;
    Feedback &m_feedback;
    QString m_folder;
    bool m_emptyFirst = false;
    QString m_currency;
    QByteArray m_whiteJpeg;
    // Pictures already written by this writer (authors recur from sheet to sheet).
    QHash<QString, bool> m_pictures;
    QHash<int, QStringList> m_labels;
};

// Saves the page set of `folder` elsewhere, so that the links of the saved
// page keep working: its "*.jpg" files and its "*.htm" pages except
// "index.htm" go into the folder of `targetFile`, and "index.htm" becomes
// `targetFile`; files already there are replaced. All or nothing: the set
// is first copied beside the target under temporary names, and only a
// complete copy takes the place of the old files. Throws std::runtime_error
// (French message); a copy that fails leaves the target folder as it was.
void SaveHtmlPageSet(const QString &folder, const QString &targetFile);

// The files already in the folder of `targetFile` that saving the page set
// of `folder` there would replace, by name; the target itself is left out
// (the save dialog asks about it).
QStringList HtmlPageSetConflicts(const QString &folder, const QString &targetFile);

// "Le dossier "<folder>" contient déjà des fichiers de cette page : <names>.\r
// Voulez-vous les remplacer ?", at most five names shown.
QString HtmlPageSetReplaceQuestion(const QString &targetFile, const QStringList &names);

// Moves every file of `staging` into `folder` (created when missing),
// replacing files of the same name; then removes `staging`. Throws
// std::runtime_error (French message).
void PublishHtmlPageSet(const QString &staging, const QString &folder);
