// The report menu ("Imprimer"): the record sheet of the current article, the
// simple and detailed article lists of the dossier or of the current
// selection, and the magazine, publisher and author lists, each shown in the
// preview window.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "output/DataModuleReport.h"
#include "output/FreeReportPrintViewer.h"
#include "search/FullTextSelection.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/WaitCursor.h"
#include "toolkit/Dialogs.h"

#include <QAction>

#include <optional>

namespace {

// The program's side of the report module: the prepared report in the
// preview window; the hourglass of the preparation goes before it shows.
class WindowReportPresenter : public ReportPresenter
{
public:
    WindowReportPresenter(AppContext &context, QWidget *parent)
        : m_context(context)
        , m_parent(parent)
    {}

    void ShowReport(ReportDocument &report) override
    {
        wait.reset();
        TFreeReportPrintViewer viewer(m_context, report, m_parent);
        viewer.exec();
    }
    void ShowEmptyList(const QString &message) override
    {
        wait.reset();
        Dialogs::instance().information(m_parent, message);
    }

    std::optional<WaitCursor> wait;

private:
    AppContext &m_context;
    QWidget *m_parent;
};

// The search's WHERE clause without its leading "WHERE ". Throws DbError.
QString selectionCriteria(AppContext &context)
{
    QString where = CurrentSelectionWhere(context, context.CurrentDossierId);
    if (where.startsWith(QLatin1String("WHERE "), Qt::CaseInsensitive))
        where.remove(0, 6);
    return where;
}

} // namespace

void TMainForm::connectReportCommands()
{
    const std::pair<const char *, void (TMainForm::*)()> entries[] = {
        {"Popup_Report_Fich", &TMainForm::Popup_Report_FichClick},
        {"Popup_Report_List_Light_Full", &TMainForm::Popup_Report_List_Light_FullClick},
        {"Popup_Report_List_Light_Partial", &TMainForm::Popup_Report_List_Light_PartialClick},
        {"Popup_Report_List_Full", &TMainForm::Popup_Report_List_FullClick},
        {"Popup_Report_List_Partial", &TMainForm::Popup_Report_List_PartialClick},
        {"Popup_Report_List_Magazine", &TMainForm::Popup_Report_List_MagazineClick},
        {"Popup_Report_List_Publisher", &TMainForm::Popup_Report_List_PublisherClick},
        {"Popup_Report_List_Author", &TMainForm::Popup_Report_List_AuthorClick}};
    for (const auto &[name, handler] : entries)
        connect(action(name), &QAction::triggered, this, handler);
}

void TMainForm::printReport(const std::function<void(TDataModuleReport &)> &print)
{
    WindowReportPresenter presenter(m_context, this);
    TDataModuleReport module(m_context, presenter);
    module.CurrencySymbol = currencySymbol();
    RunCommand(this, [&] {
        presenter.wait.emplace();
        try {
            print(module);
        } catch (...) {
            presenter.wait.reset();
            throw;
        }
        presenter.wait.reset();
    });
}

void TMainForm::Popup_Report_FichClick()
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    Dataset &article = m_context.dataModule->Article();
    if (!article.isOpen() || IsDataSetEmpty(article))
        return;
    // The sheet prints the article as it stands on the screen; when it cannot
    // be saved, the reason is shown and nothing is printed.
    if (!runCommand([&article] { PostIfEditing(article); }))
        return;
    const qint64 key = article.currentKey();
    printReport(
        [key](TDataModuleReport &module) { module.PrintArticleSheet(key, TDataModuleReport::ArticleFich); });
}

void TMainForm::printArticleList(const QString &name, bool selection)
{
    if (!m_context.dataModule || m_context.CurrentDossierId < 0)
        return;
    Dataset &article = m_context.dataModule->Article();
    if (!runCommand([&article] { PostIfEditing(article); }))
        return;
    QString criteria;
    if (selection && !runCommand([&] { criteria = selectionCriteria(m_context); }, true))
        return;
    printReport([&](TDataModuleReport &module) { module.PrintArticleList(criteria, name); });
}

void TMainForm::Popup_Report_List_Light_FullClick()
{
    printArticleList(TDataModuleReport::ArticleLightList, false);
}

void TMainForm::Popup_Report_List_Light_PartialClick()
{
    printArticleList(TDataModuleReport::ArticleLightList, true);
}

void TMainForm::Popup_Report_List_FullClick()
{
    printArticleList(TDataModuleReport::ArticleList, false);
}

void TMainForm::Popup_Report_List_PartialClick()
{
    printArticleList(TDataModuleReport::ArticleList, true);
}

void TMainForm::Popup_Report_List_MagazineClick()
{
    printReport([](TDataModuleReport &module) { module.PrintMagazineList(); });
}

void TMainForm::Popup_Report_List_PublisherClick()
{
    printReport([](TDataModuleReport &module) { module.PrintPublisherList(); });
}

void TMainForm::Popup_Report_List_AuthorClick()
{
    printReport([](TDataModuleReport &module) { module.PrintAuthorList(); });
}
