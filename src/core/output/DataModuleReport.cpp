/*
 * Builds printable article sheets and lists as ReportDocument objects and hands them to a
 * ReportPresenter. Each Prepare method reads rows from one of two sources: a report template's
 * statement (reportsDir + name + ".rpt"), or a built-in statement whose WHERE line is swapped for
 * the wanted key. Each row becomes a ReportRecord under a named list of ReportContent.root, and
 * the method adds the flags and variables a form tests. finish then records the main list and
 * loads the form of the same name. The Print methods wrap the Prepare ones: a null document means
 * an empty list, shown as a message, and false is returned.
 */
#include "output/DataModuleReport.h"

#include "app/AppContext.h"
#include "app/IniFile.h"
#include "main/SortList.h"
#include "output/ReportForms.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/SqlHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

// Each report name is both the template file's base name and, through ReportFormPath, the form's
// name.
const QString TDataModuleReport::ArticleFich = QStringLiteral("ArticleFich");
const QString TDataModuleReport::ArticleLightList = QStringLiteral("ArticleLightList");
const QString TDataModuleReport::ArticleList = QStringLiteral("ArticleList");
const QString TDataModuleReport::MagazineList = QStringLiteral("MagazineList");
const QString TDataModuleReport::PublisherList = QStringLiteral("PublisherList");
const QString TDataModuleReport::AuthorList = QStringLiteral("AuthorList");

namespace {

// Every report keeps its main rows under this list; finish counts it into mainRows.
const QString kMainList = QStringLiteral("ReportQuery");
// Author rows, kept at the root of a sheet and under each row of an article list.
const QString kAuthors = QStringLiteral("ReportQueryAuthor");

QString joined(const QStringList &lines)
{
    // The stored statements are joined with CR LF before their WHERE line is searched.
    return lines.join(QStringLiteral("\r\n"));
}

// The stored statement with its WHERE line replaced.
QString withWhere(const QStringList &lines, const QString &whereLine)
{
    // Each built-in statement carries one WHERE line on -1. whereLine replaces that line whole, so
    // it must start with WHERE itself.
    const QString text = joined(lines);
    return ReplaceStatementLine(text, FindWhereLine(text), whereLine);
}

// Runs a statement and hands each row over as it comes (the rows are never
// all held by the engine's side: a long list stays small in memory).
int forEachRow(Database &db, const QString &sql, const std::function<void(const QSqlRecord &)> &row)
{
    QSqlQuery query = db.select(sql);
    int count = 0;
    while (query.next()) {
        row(query.record());
        ++count;
    }
    // The error is checked only after the loop, so rows read before a failure have already gone to
    // the callback when DbError is thrown.
    if (query.lastError().isValid())
        throw DbError(db.errorText(query.lastError()));
    return count;
}

// The same for the statement of a report's template: an error of the engine
// names the template it came from (the user may have edited it).
int forEachTemplateRow(Database &db, const QString &templateFile, const QString &sql,
                       const std::function<void(const QSqlRecord &)> &row)
{
    try {
        return forEachRow(db, sql, row);
    } catch (const DbError &e) {
        // Only DbError is wrapped: the template's path, in native separators, comes first and the
        // engine's message follows a CR break. A DbError thrown by the row callback, such as the
        // author query in PrepareList, is wrapped the same way.
        throw DbError(QStringLiteral("La requête du modèle de rapport \"%1\" a échoué :\r%2")
                          .arg(QDir::toNativeSeparators(templateFile), e.message()));
    }
}

std::vector<ReportRecord> readRecords(Database &db, const QString &sql, ReportImages &images)
{
    std::vector<ReportRecord> rows;
    // The column spellings are worked out once from the statement text and applied to every row.
    const QHash<QString, QString> spellings = ReportColumnSpellings(sql);
    forEachRow(db, sql,
               [&](const QSqlRecord &r) { rows.push_back(ReportRecordFromRow(r, images, spellings)); });
    return rows;
}

// The pictures four to a row; the places after the last picture stay empty,
// so that every row has its four columns.
void setImageRows(ReportRecord &root, const std::vector<ReportRecord> &images)
{
    // Six pictures make two rows: places 0 to 3, then a row with 4 and 5 filled and 6 and 7 marked
    // Empty. No pictures add no row.
    constexpr int kPerRow = 4;
    std::vector<ReportRecord> &rows = root.list(QStringLiteral("ImageRows"));
    for (std::size_t first = 0; first < images.size(); first += kPerRow) {
        ReportRecord row;
        std::vector<ReportRecord> &places = row.list(QStringLiteral("Places"));
        for (std::size_t i = first; i < first + kPerRow; ++i) {
            ReportRecord place;
            if (i < images.size()) {
                place.setText(QStringLiteral("Image"), images[i].text(QStringLiteral("Image")));
                place.setText(QStringLiteral("Title"), images[i].text(QStringLiteral("Title")));
                place.setFlag(QStringLiteral("Empty"), false);
            } else {
                // Empty names too, or the article's own title would show here.
                place.setText(QStringLiteral("Image"), QString());
                place.setText(QStringLiteral("Title"), QString());
                place.setFlag(QStringLiteral("Empty"), true);
            }
            places.push_back(std::move(place));
        }
        rows.push_back(std::move(row));
    }
}

} // namespace

// The currency symbol is taken from the system locale once, when the module is built, and every
// report's CURRENCYSYMBOL uses it.
TDataModuleReport::TDataModuleReport(AppContext &context, ReportPresenter &presenter)
    : CurrencySymbol(QLocale::system().currencySymbol())
    , m_context(context)
    , m_presenter(presenter)
{}

TDataModuleReport::~TDataModuleReport() = default;

QString TDataModuleReport::ArticleListTitle()
{
    return QStringLiteral("Liste des articles de gazeta");
}

QString TDataModuleReport::EmptyListMessage()
{
    return QStringLiteral("Il n'y a pas d'enregistrements dans cette liste.");
}

QStringList TDataModuleReport::ReportQueryAuthorSql()
{
    // Columns are aliased in brackets so rows keep these names. The seven Misc0N columns come out
    // as "Custom Field N", and only the last one has no trailing comma: i=7 gives "AUTHOR.Misc07
    // as [Custom Field 7]".
    QStringList lines{QStringLiteral("SELECT"),
                      QStringLiteral("AUTHOR.Name as [Name],"),
                      QStringLiteral("L_AUTHOR.Category as [Category],"),
                      QStringLiteral("AUTHOR.RealName as [RealName],"),
                      QStringLiteral("AUTHOR.Nationality as [Nationality],"),
                      QStringLiteral("AUTHOR.[Language] as [Language],"),
                      QStringLiteral("AUTHOR.BirthDay as [BirthDay],"),
                      QStringLiteral("AUTHOR.BirthCity as [BirthCity],"),
                      QStringLiteral("AUTHOR.Email as [Email],"),
                      QStringLiteral("AUTHOR.WebSite as [WebSite],"),
                      QStringLiteral("AUTHOR.ImgMini1 as [ImgMini1],")};
    for (int i = 1; i <= 7; ++i)
        lines << QStringLiteral("AUTHOR.Misc0%1 as [Custom Field %1]%2").arg(i).arg(i < 7 ? "," : "");
    // The WHERE line must stay on a line of its own, because withWhere replaces it as a whole.
    lines << QStringLiteral("FROM ")
          << QStringLiteral("L_AUTHOR LEFT JOIN AUTHOR ON L_AUTHOR.Id_Author = AUTHOR.Id")
          << QStringLiteral("WHERE L_AUTHOR.Id_Ref=-1")
          << QStringLiteral("ORDER BY AUTHOR.Name, L_AUTHOR.Id");
    return lines;
}

QStringList TDataModuleReport::ReportQueryEventSql()
{
    return {QStringLiteral("SELECT"),
            QStringLiteral("EVENT.Date_Event as [DateEvent],"),
            QStringLiteral("EVENT.Description as [Description]"),
            QStringLiteral("FROM EVENT"),
            QStringLiteral("WHERE EVENT.Id_Ref=-1"),
            QStringLiteral("ORDER BY EVENT.Date_Event")};
}

QStringList TDataModuleReport::ReportQueryImgSql()
{
    return {QStringLiteral("SELECT"),
            QStringLiteral("DOCUMENTIMG.Title as [Title],"),
            QStringLiteral("DOCUMENTIMG.ImgMini as [Image]"),
            QStringLiteral("FROM DOCUMENTIMG"),
            QStringLiteral("WHERE DOCUMENTIMG.Id_Doc=-1"),
            QStringLiteral("ORDER BY DOCUMENTIMG.Title, DOCUMENTIMG.Id")};
}

QStringList TDataModuleReport::ReportQueryFileSql()
{
    return {QStringLiteral("SELECT"),
            QStringLiteral("DOCUMENTFILE.FileName as [FileName],"),
            QStringLiteral("DOCUMENTFILE.FileType as [FileType],"),
            QStringLiteral("DOCUMENTFILE.FileSize as [FileSize],"),
            QStringLiteral("DOCUMENTFILE.FileIcon as [FileIcon]"),
            QStringLiteral("FROM DOCUMENTFILE"),
            QStringLiteral("WHERE DOCUMENTFILE.Id_Doc=-1"),
            QStringLiteral("ORDER BY DOCUMENTFILE.FileType, DOCUMENTFILE.FileName, DOCUMENTFILE.Id")};
}

QString TDataModuleReport::DesignerKey(const AppContext &context)
{
    // Read from the [Reports] section of the settings file on each call, with a fixed default when
    // the key is absent.
    return IniFile(context.settingsFile())
        .readString(QStringLiteral("Reports"), QStringLiteral("DesignerKey"), QStringLiteral("vuko"));
}

QString TDataModuleReport::templatePath(const QString &name) const
{
    // Plain concatenation, so reportsDir has to end with a separator.
    return m_context.paths.reportsDir + name + QStringLiteral(".rpt");
}

QString TDataModuleReport::formPath(const QString &name) const
{
    return ReportFormPath(m_context.paths, name);
}

Database &TDataModuleReport::db() const
{
    // Checked on every call, so a report started after the database was closed fails with a French
    // DbError before reaching the engine.
    if (!m_context.database || !m_context.database->isOpen())
        throw DbError(QStringLiteral("La base de données n'est pas ouverte."));
    return *m_context.database;
}

QString TDataModuleReport::statement(const QString &name, const QString &where, const QString &order) const
{
    // The template's statement with where and order passed in; the other two texts are passed
    // empty.
    return BuildStatementFromTemplate(templatePath(name), true, QString(), where, QString(), order);
}

void TDataModuleReport::setVariables(ReportContent &content, const QString &title) const
{
    content.root.setText(QStringLiteral("TITLE"), title);
    content.root.setText(QStringLiteral("CURRENCYSYMBOL"), CurrencySymbol);
}

std::unique_ptr<ReportDocument> TDataModuleReport::finish(const QString &name, const QString &title,
                                                          ReportContent content)
{
    // mainRows is set only when the main list exists; a report built without one keeps
    // ReportContent's default.
    content.mainList = kMainList;
    if (const auto *rows = content.root.findList(kMainList))
        content.mainRows = int(rows->size());
    auto report = std::make_unique<ReportDocument>(title, std::move(content));
    // The form is loaded after the content has moved into the document, from the path
    // ReportFormPath gives for the same name.
    report->loadForm(formPath(name));
    return report;
}

// ---------------------------------------------------------------- record sheet

std::unique_ptr<ReportDocument> TDataModuleReport::PrepareArticleSheet(qint64 articleKey, const QString &name)
{
    // Called first, so a closed database fails before any list is read.
    Database &database = db();
    // The key is an integer written straight into each WHERE text, so it needs no quoting.
    const QString key = QString::number(articleKey);
    ReportContent content;
    setVariables(content, QStringLiteral("Fiche d'un article"));
    ReportRecord &root = content.root;

    // Owner kind 0: the article's own pictures and files.
    root.list(kAuthors) = readRecords(
        database, withWhere(ReportQueryAuthorSql(), QStringLiteral("WHERE L_AUTHOR.Id_Ref=") + key),
        content.images);
    // Read once and used twice: setImageRows lays the records out four to a row, and the same
    // records are also kept whole as ReportQueryImg.
    const std::vector<ReportRecord> images =
        readRecords(database,
                    withWhere(ReportQueryImgSql(),
                              QStringLiteral("WHERE DOCUMENTIMG.DoType=0 AND DOCUMENTIMG.Id_Ref=") + key),
                    content.images);
    setImageRows(root, images);
    root.list(QStringLiteral("ReportQueryImg")) = images;
    root.list(QStringLiteral("ReportQueryFile")) =
        readRecords(database,
                    withWhere(ReportQueryFileSql(),
                              QStringLiteral("WHERE DOCUMENTFILE.DoType=0 AND DOCUMENTFILE.Id_Ref=") + key),
                    content.images);
    root.list(QStringLiteral("ReportQueryEvent")) =
        readRecords(database, withWhere(ReportQueryEventSql(), QStringLiteral("WHERE EVENT.Id_Ref=") + key),
                    content.images);

    // What a form needs to print a band's head only for rows, and a line
    // saying there are none otherwise.
    const std::pair<const char *, const char *> bands[] = {{"HasAuthors", "ReportQueryAuthor"},
                                                           {"HasFiles", "ReportQueryFile"},
                                                           {"HasImages", "ReportQueryImg"},
                                                           {"HasEvents", "ReportQueryEvent"}};
    // Set after every list is filled; HasAuthors, for example, is true as soon as the sheet has
    // one author row.
    for (const auto &[flag, list] : bands)
        root.setFlag(QLatin1String(flag), !root.list(QLatin1String(list)).empty());

    std::vector<ReportRecord> &rows = root.list(kMainList);
    // The sheet's main rows come from the template, limited to this article, and RowNumber counts
    // them from 1.
    const QString sheet = statement(name, QStringLiteral("ARTICLE.Id=") + key, QString());
    const QHash<QString, QString> spellings = ReportColumnSpellings(sheet);
    forEachTemplateRow(database, templatePath(name), sheet, [&](const QSqlRecord &r) {
        rows.push_back(ReportRecordFromRow(r, content.images, spellings));
        rows.back().setText(QStringLiteral("RowNumber"), QString::number(rows.size()));
    });

    // The captions the dossier gives its free fields.
    // The captions the dossier gives its free fields, and the fields that
    // have a caption or a value (CustomFields), so that a sheet does not
    // print twelve empty lines.
    QSqlQuery owner = database.exec(QStringLiteral("SELECT Id_File FROM ARTICLE WHERE Id=?"), {articleKey});
    QSqlQuery labels;
    bool found = false;
    // An article that is not found leaves found false, so every caption stays empty and only
    // fields with a value are listed.
    if (owner.next()) {
        labels = database.exec(QStringLiteral("SELECT * FROM CUSTOMLAB WHERE Id_File=?"), {owner.value(0)});
        found = labels.next();
    }
    std::vector<ReportRecord> &custom = root.list(QStringLiteral("CustomFields"));
    for (int i = 1; i <= 12; ++i) {
        // Numbers have two digits: i=3 reads column Article_Misc03 of CUSTOMLAB and Misc03 of the
        // first main row, and sets LabelMisc03 on the root.
        const QString number = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString label =
            found ? labels.value(QStringLiteral("Article_Misc") + number).toString() : QString();
        // Every LabelMiscNN is set, empty or not, before the skip below.
        root.setText(QStringLiteral("LabelMisc") + number, label);
        // Only the first main row's values count; with no main row, every value is empty.
        const QString value = rows.empty() ? QString() : rows.front().text(QStringLiteral("Misc") + number);
        // A field with neither caption nor value is left out. One with a value but no caption gets
        // the numbered default caption.
        if (label.isEmpty() && value.isEmpty())
            continue;
        ReportRecord field;
        field.setText(QStringLiteral("Label"),
                      label.isEmpty() ? QStringLiteral("Champ personnalisé n°%1").arg(i) : label);
        field.setText(QStringLiteral("Value"), value);
        custom.push_back(std::move(field));
    }
    root.setFlag(QStringLiteral("HasCustomFields"), !custom.empty());
    // The sheet is returned even when the template gave no row.
    return finish(name, QStringLiteral("Fiche d'un article"), std::move(content));
}

bool TDataModuleReport::PrintArticleSheet(qint64 articleKey, const QString &name)
{
    // Returns true whenever the report is shown; a DbError from the preparation passes on to the
    // caller.
    std::unique_ptr<ReportDocument> report = PrepareArticleSheet(articleKey, name);
    m_presenter.ShowReport(*report);
    return true;
}

// ---------------------------------------------------------------- lists

QString TDataModuleReport::ArticleListWhere(const QString &criteria) const
{
    // Criteria replace the default whole, so they are not limited to the current dossier. Empty
    // criteria with CurrentDossierId 5 give "ARTICLE.Id>-1 AND ARTICLE.Id_File=5".
    if (!criteria.isEmpty())
        return criteria;
    return QStringLiteral("ARTICLE.Id>-1 AND ARTICLE.Id_File=") + QString::number(m_context.CurrentDossierId);
}

std::unique_ptr<ReportDocument> TDataModuleReport::PrepareArticleList(const QString &criteria,
                                                                      const QString &name)
{
    // Ordered by the context's SortOrderText, with each article's authors read in as well.
    return PrepareList(name, ArticleListTitle(), SortOrderText(m_context), ArticleListWhere(criteria), true);
}

bool TDataModuleReport::PrintArticleList(const QString &criteria, const QString &name)
{
    std::unique_ptr<ReportDocument> report = PrepareArticleList(criteria, name);
    if (!report) {
        m_presenter.ShowEmptyList(EmptyListMessage());
        return false;
    }
    m_presenter.ShowReport(*report);
    return true;
}

std::unique_ptr<ReportDocument> TDataModuleReport::PrepareList(const QString &name, const QString &title,
                                                               const QString &order, const QString &where,
                                                               bool withAuthors)
{
    ReportContent content;
    setVariables(content, title);
    // A report without a template prints its form alone.
    if (!QFileInfo::exists(templatePath(name)))
        return finish(name, title, std::move(content));

    // db() is reached only when a template exists, so a form without a template prints even with
    // no database open.
    Database &database = db();
    const QString sql = statement(name, where, order);
    // Each article's authors, read as its row comes (the key bound, not written).
    const QString authorSql = withWhere(ReportQueryAuthorSql(), QStringLiteral("WHERE L_AUTHOR.Id_Ref=?"));
    QSqlQuery authors(database.handle());
    // Prepared once before the rows, and only when authors are wanted; the && skips the prepare
    // otherwise.
    if (withAuthors && !authors.prepare(database.translate(authorSql)))
        throw DbError(database.errorText(authors.lastError()));
    const QHash<QString, QString> spellings = ReportColumnSpellings(sql);
    const QHash<QString, QString> authorSpellings = ReportColumnSpellings(authorSql);

    std::vector<ReportRecord> &rows = content.root.list(kMainList);
    forEachTemplateRow(database, templatePath(name), sql, [&](const QSqlRecord &r) {
        rows.push_back(ReportRecordFromRow(r, content.images, spellings));
        ReportRecord &row = rows.back();
        row.setText(QStringLiteral("RowNumber"), QString::number(rows.size()));
        if (!withAuthors)
            return;
        // The main statement must return an ID column, because its value is bound as the article
        // key of the author query.
        authors.bindValue(0, r.value(QStringLiteral("ID")));
        if (!authors.exec())
            throw DbError(database.errorText(authors.lastError()));
        std::vector<ReportRecord> &list = row.list(kAuthors);
        while (authors.next())
            list.push_back(ReportRecordFromRow(authors.record(), content.images, authorSpellings));
        // finish() releases the author result before the next row calls exec on the same query.
        authors.finish();
    });
    // No main row means no document, and the Print methods then show EmptyListMessage.
    if (rows.empty())
        return nullptr;
    return finish(name, title, std::move(content));
}

bool TDataModuleReport::PrintList(const QString &name, const QString &title, const QString &order,
                                  const QString &where)
{
    std::unique_ptr<ReportDocument> report = PrepareList(name, title, order, where);
    if (!report) {
        m_presenter.ShowEmptyList(EmptyListMessage());
        return false;
    }
    m_presenter.ShowReport(*report);
    return true;
}

bool TDataModuleReport::PrintMagazineList()
{
    // A fixed condition on Id_File and no order are passed; the template's statement supplies the
    // rest, and the author and publisher lists below work the same way.
    return PrintList(MagazineList, QStringLiteral("Liste des magazines"), QString(),
                     QStringLiteral("MAGAZINE.Id_File=-1"));
}

bool TDataModuleReport::PrintPublisherList()
{
    return PrintList(PublisherList, QStringLiteral("Liste des éditeurs"), QString(),
                     QStringLiteral("PUBLISHER.Id_File=-1"));
}

bool TDataModuleReport::PrintAuthorList()
{
    return PrintList(AuthorList, QStringLiteral("Liste des auteurs"), QString(),
                     QStringLiteral("AUTHOR.Id_File=-1"));
}
