#pragma once

#include "output/ReportDocument.h"

#include <QString>
#include <QStringList>

#include <memory>

class AppContext;
class Database;

// Where the report module hands a prepared report: the preview window in the
// program, a PDF file on the command line.
class ReportPresenter
{
public:
    virtual ~ReportPresenter() = default;
    virtual void ShowReport(ReportDocument &report) = 0;
    // The list selected nothing: no report is shown.
    virtual void ShowEmptyList(const QString &message) = 0;
};

// The printed reports. Each report N is a pair of files in the program's
// Reports folder: N.rpt, the SQL template (a heading line, then the
// statement one clause per line, whose WHERE and ORDER BY lines are
// replaced), and N.html, the form: HTML with Mustache sections, filled with
// the rows of the data sets below and laid out into pages. A form the user
// edited is read from the data folder instead (ReportFormPath).
//
// What a form can use:
// - TITLE (the report's title) and CURRENCYSYMBOL;
// - ReportQuery: the rows of the template, each column under its alias,
//   with RowNumber (1, 2, ...); in the article lists each row also holds
//   its own ReportQueryAuthor;
// - the record sheet's satellite sets ReportQueryAuthor, ReportQueryEvent,
//   ReportQueryImg and ReportQueryFile, and ImageRows: the pictures four per
//   row, each row's Places being four cells with Image and Title, or Empty
//   for the places after the last picture; HasAuthors, HasFiles, HasImages
//   and HasEvents; LabelMisc01 ... LabelMisc12, the captions of the
//   dossier's free fields, and CustomFields (Label, Value) for the free
//   fields with a caption or a value, with HasCustomFields.
// Pictures (thumbnail columns) are names for <img src="{{Image}}">.
class TDataModuleReport
{
public:
    TDataModuleReport(AppContext &context, ReportPresenter &presenter);
    ~TDataModuleReport();

    // Report names.
    static const QString ArticleFich;
    static const QString ArticleLightList;
    static const QString ArticleList;
    static const QString MagazineList;
    static const QString PublisherList;
    static const QString AuthorList;
    // "Liste des articles de gazeta" and the other report titles.
    static QString ArticleListTitle();
    static QString EmptyListMessage();

    // The satellite statements as stored; their WHERE line is replaced before use.
    static QStringList ReportQueryAuthorSql();
    static QStringList ReportQueryEventSql();
    static QStringList ReportQueryImgSql();
    static QStringList ReportQueryFileSql();

    // The key that opens the form editor from the preview: [Reports]
    // DesignerKey of the settings file, "vuko" unless the user set another.
    static QString DesignerKey(const AppContext &context);

    QString templatePath(const QString &name) const;
    // The form the report is prepared with (the user's copy first).
    QString formPath(const QString &name) const;

    // The currency symbol the reports print; the system's unless set.
    QString CurrencySymbol;

    // Each prepares the report and hands it to the presenter; false when
    // nothing was shown (an empty list, told through the presenter). The
    // engine's errors (DbError) and a missing or invalid form
    // (std::runtime_error, French) propagate.
    bool PrintArticleSheet(qint64 articleKey, const QString &name = ArticleFich);
    // criteria: the search's WHERE text without "WHERE ", or empty for the
    // whole open dossier. Sorted by the sort order of the data folder.
    bool PrintArticleList(const QString &criteria, const QString &name = ArticleList);
    bool PrintMagazineList();
    bool PrintPublisherList();
    bool PrintAuthorList();
    bool PrintList(const QString &name, const QString &title, const QString &order, const QString &where);

    // The same reports prepared without being shown; a list that selects
    // nothing gives nullptr.
    std::unique_ptr<ReportDocument> PrepareArticleSheet(qint64 articleKey, const QString &name = ArticleFich);
    std::unique_ptr<ReportDocument> PrepareArticleList(const QString &criteria,
                                                       const QString &name = ArticleList);
    std::unique_ptr<ReportDocument> PrepareList(const QString &name, const QString &title,
                                                const QString &order, const QString &where,
                                                bool withAuthors = false);

    // The WHERE text of the article lists for a criteria text.
    QString ArticleListWhere(const QString &criteria) const;

private:
    Database &db() const;
    QString statement(const QString &name, const QString &where, const QString &order) const;
    void setVariables(ReportContent &content, const QString &title) const;
    std::unique_ptr<ReportDocument> finish(const QString &name, const QString &title, ReportContent content);

    AppContext &m_context;
    ReportPresenter &m_presenter;
};
