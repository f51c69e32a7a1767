#pragma once

#include "main/ArticleAuthors.h"
#include "main/ChangeWatch.h"
#include "storage/DataModule1.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class AppContext;
class BrowseTreeModel;
class DataBinding;
struct DocumentImageItem;
class DatasetTableModel;
class HtmlPages;
class QAction;
enum class RecordKind;
class QLineEdit;
class QModelIndex;
class QMenu;
class QTime;
class QTimer;
class QToolButton;

enum class TreeKind;
enum class BrowseListKind;
class TKeyWordResult;
class TFullTextResult;
class TDataModuleReport;
class TextExtractionQueue;
class FullTextProgress;

namespace Ui {
class MainForm;
}

// The program's main window: one article of the open dossier at a time,
// the commands of every other window, and the open dossier itself. Closing
// it ends the program.
class TMainForm : public QWidget, public DataModuleObserver
{
    Q_OBJECT

public:
    explicit TMainForm(AppContext &context, QWidget *parent = nullptr);
    ~TMainForm() override;

    // --- The open dossier
    void OpenDossier(int id, const QString &name);
    void CloseDossier();

    // --- Other programs' changes (src/gui/main/RefreshCommands.cpp)
    // "Actualiser" (F5): reads the dossier, the article, its list and the
    // browse tree again, on the same article, tree node and list row.
    void Popup_File_RefreshClick();
    // On a server, every two seconds: shows what other programs changed of
    // the dossier, the article and the tree (see ChangeWatch).
    void ChangeTimerTimer();
    // Shows what other programs changed, as far as it can be shown now; the
    // article being edited waits for its save or cancel.
    void ShowOtherChanges(const WatchedChanges &changes);

    // --- Background text work (src/gui/main/FullTextToolsCommands.cpp)
    // Lets the window run the text extraction queue on the open database:
    // it starts once the window shows with a dossier open. Off until the
    // program asks for it, so that window tests run without it.
    void enableTextWork();
    TextExtractionQueue *textQueue() const { return m_textQueue.get(); }
    bool textWorkSuspended() const;

    // --- Called back by the data module
    void ShowCurrentArticle() override;
    void UpdateControls() override;
    void ArticleSaved(qint64 id, const QString &caption) override;
    void ArticleAboutToBeDeleted(qint64 id) override;

    // --- Refreshing the article page
    void ApplySortOrder();
    void ReloadAuthors(qint64 keyToSelect = -1);
    void ReloadEvents();
    void ReloadImages();
    void ReloadFiles();
    void ShowMagazine();
    void LoadCustomLabels();

    // --- The browse tree
    void BuildBrowseTree();
    void RenameArticleNodes(const QString &caption, qint64 articleKey);
    void RemoveArticleNodes(const QString &parentText, qint64 articleKey);
    // Article editing and browse tree
    // After a magazine, publisher or author list window closes (group kind
    // "magazines", "publishers" or "authors"; also "categories", "locations"):
    // that group's nodes take their records' names, and those whose record
    // is gone leave the tree. The caller then reopens Article.
    void RefreshTreeGroup(const QString &groupKind);
    BrowseTreeModel *browseTree() const { return m_browseTree; }

    // The digital clock's text: "14:05", or "14 05" on the blinking tick.
    static QString ClockText(const QTime &time, bool blink);
    // Shown when "Site web" finds no browser to start.
    static QString WebSiteNotOpenedText();
    // Shown when an article's web link finds no program to open it.
    static QString WebLinkNotOpenedText(const QString &address);
    // The currency symbol the program uses: the euro sign for the old franc symbols.
    static QString EuroCurrencySymbol(const QString &symbol);
    QString currencySymbol() const { return m_currencySymbol; }
    // How prices (magazine subscriptions) are shown.
    QString priceDisplayFormat() const { return m_priceDisplayFormat; }

    // The article author list and the magazine id list of the article page.
    QVector<ArticleAuthorEntry> &articleAuthors() { return m_articleAuthors; }
    QStringList &magazineIds() { return m_magazineIds; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // --- Creation
    void FormCreate();
    void createMenus();
    void createPages();
    void connectControls();
    void bindArticleControls();
    void checkLargeFonts();
    void fitMiniCalendar();
    void openFirstDossier();
    void FormShow();
    // False when the window must stay open (the article could not be saved).
    bool FormClose();
    // Saves the article being edited; when that fails, shows why and asks
    // leaveUnsaved (default No). False when the user stays with the edit.
    bool settleArticleEdit(const QString &leaveUnsaved);
    void writeSettings();

    // Leaves the open dossier as "Fermer ce dossier" does, once the article
    // edit has been settled (or given up).
    void leaveDossier();

    // --- Other programs' changes (src/gui/main/RefreshCommands.cpp)
    void connectRefreshCommands();
    // Shows the changes waiting in m_pendingChanges, those that can be
    // shown now: nothing under a modal window, and nothing of the article
    // while it is being edited (it follows once saved or cancelled).
    void applyPendingChanges();
    // Reads Article again: the same article when it is still there, else
    // the same row of the list.
    void requeryArticleList();
    // Builds the browse tree again with the same nodes open, their articles
    // listed, and the same node current.
    void rebuildBrowseTreeKeepingPosition();
    // The window title follows the dossier's name.
    void rereadDossierName();
    void showDossierName(const QString &name);
    // Another user deleted the open dossier: said, then closed.
    void dossierDeletedElsewhere();

    // --- Window and record buttons
    void TabNoteBookTabChange(int index);
    void ClockTimer();
    void SysExitBtnClick();
    void Btn_FirstClick();
    void Btn_PriorClick();
    void Btn_NextClick();
    void Btn_LastClick();
    void Btn_RecordClick();
    void Btn_AddClick();
    void Btn_DeleteClick();
    void popupBelow(QMenu *menu, QWidget *button);

    // --- File menu
    void Popup_File_AddClick();
    void Popup_File_OpenClick();
    void Popup_File_CloseClick();
    void Popup_File_DeleteClick();
    void Popup_File_EditClick();
    void Popup_File_PropertiesClick();

    // --- Help menu
    void Popup_Help_DocClick();
    void MenuItem13Click();
    void Apropos1Click();

    // Lending and web search do not exist in this product: their controls stay hidden and inert.
    void Btn_LendClick() {}
    void Popup_Book_Lend_LendClick() {}
    void Popup_Book_Lend_ReturnClick() {}
    void Popup_Book_Lend_HistoryClick() {}
    void Popup_Lend_BorrowerClick() {}
    void Popup_List_LendClick() {}
    void Popup_List_Lend_NoReturnClick() {}
    void Btn_Search_WlsClick() {}

    // List commands (src/gui/reference/ListCommands.cpp)
    void Popup_List_ArticleClick();
    void Popup_List_MagazineClick();
    void Popup_List_PublisherClick();
    void Popup_List_AuthorClick();
    void openBrowseList(BrowseListKind kind);

    // Article editing and browse tree
    void connectArticleEditing();
    // Every field button, by its name (also Enter in the field beside it).
    void Btn_Misc01Click(const QString &buttonName);
    // True when the key was used (Enter in a list, tree or date field).
    bool Ed_Misc01KeyPress(QLineEdit *edit, int key);
    // True when the field has a double-click action.
    bool Ed_Misc01DblClick(const QString &editName);
    void Ed_MagazineChange();
    void Lab_Misc01DblClick(const QString &labelName);
    void Lab_Article_WebLink01DblClick(const QString &labelName);
    void Btn_WebLink1_ExeClick();
    void Btn_WebLink2_ExeClick();
    void Ed_WebLink1Change();
    void openWebLink(const QString &field);
    void openTreeWindow(TreeKind kind, const QString &path);
    void Popup_Param_LocationClick();
    void Popup_Param_CategoryClick();

    // Reference records (src/gui/reference/ReferenceCommands.cpp)
    void connectReferenceCommands();
    void Popup_Param_MagazineClick();
    void Popup_Param_PublisherClick();
    void Popup_Param_AuthorClick();
    void openReferenceList(RecordKind kind);

    // Fast and multi-criteria search (src/gui/search/SearchCommands.cpp)
    void connectSearchCommands();
    void Popup_Search_FastClick();
    void Popup_Search_Fast_ResultClick();
    void Popup_Search_ResearchClick();
    void Popup_Search_Research_ResultClick();
    // Runs the result query on the WHERE text and shows it; Ok moves Article
    // to the chosen article. The query is closed in every case.
    void showSearchResult(const QString &where);
    // Backup, restore, history and compaction (src/gui/maintenance/BackupCommands.cpp)
    void connectBackupCommands();
    void Popup_Tools_DataBase_BackupClick();
    void Popup_Tools_DataBase_restoreClick();
    void Popup_Tools_DataBase_HistoryClick();
    void Popup_Tools_DataBase_CompactClick();
    // Query and statistics viewers (src/gui/queries/QueryCommands.cpp)
    void connectQueryCommands();
    void Popup_Search_QueriesClick();
    void Btn_StatClick();
    // Text export (src/gui/exchange/ExportCommands.cpp)
    void connectExportCommands();
    void Popup_Tools_ExportClick();
    // Text import (src/gui/exchange/ImportCommands.cpp)
    void connectImportCommands();
    void Popup_Tools_ImportClick();
    // Printed reports (src/gui/output/ReportCommands.cpp)
    void connectReportCommands();
    void Popup_Report_FichClick();
    void Popup_Report_List_Light_FullClick();
    void Popup_Report_List_Light_PartialClick();
    void Popup_Report_List_FullClick();
    void Popup_Report_List_PartialClick();
    void Popup_Report_List_MagazineClick();
    void Popup_Report_List_PublisherClick();
    void Popup_Report_List_AuthorClick();
    // Prepares a report with the report module and shows it in the preview.
    void printReport(const std::function<void(TDataModuleReport &)> &print);
    void printArticleList(const QString &name, bool selection);
    // HTML pages and their viewer (src/gui/output/HtmlCommands.cpp)
    void connectHtmlCommands();
    void Popup_Html_FichClick();
    void Popup_Html_List_FullClick();
    void Popup_Html_List_PartialClick();
    void Popup_Html_List_MagazineClick();
    void Popup_Html_List_PublisherClick();
    void Popup_Html_List_AuthorClick();
    // Writes a page set into the working folder and shows its index page
    // under the title; nothing is shown when the writer wrote nothing.
    void showHtmlPages(const QString &title, const std::function<QString(HtmlPages &)> &write);
    // Keyword search (src/gui/search/KeywordCommands.cpp)
    void connectKeywordCommands();
    void Popup_Search_KeyWordClick();
    void Popup_Search_KeyWord_ResultClick();
    // Shows the articles found in the result window, opening it or bringing it to the front.
    void showKeywordResult(QList<qint64> ids);
    void showKeywordArticle(qint64 id);
    // Text extraction and its menu (src/gui/main/FullTextToolsCommands.cpp)
    void connectTextWorkCommands();
    void Popup_Tools_FullText_SuspendClick();
    void Popup_Tools_FullText_ResumeClick();
    void Popup_Tools_FullText_UnreadClick();
    // Starts the queue when the work is enabled, the window shown and a dossier open.
    void startTextWork();
    // Stops the queue: around every job that closes or replaces the database.
    void stopTextWork();
    // New documents to read: a queue that has gone idle looks again.
    void kickTextWork();
    void updateFullTextEntries();
    // Full-text search (src/gui/search/FullTextCommands.cpp)
    void connectFullTextCommands();
    void Popup_Search_FullTextClick();
    void updateFullTextControls(bool dossierOpen);
    // Opens the result window or brings it to the front; searches the query when `run`.
    void showFullTextResult(const QString &query, bool run);
    // Goes to the article, opening its dossier when it was opened in this run,
    // and shows the picture whose text matched.
    void showFullTextArticle(qint64 id, int dossier, qint64 pictureId);
    // Sort order and duplication (src/gui/exchange/SortCommands.cpp)
    void connectSortCommands();
    void Popup_Tools_SortClick();
    void Popup_Tools_CopyClick();
    void createBrowseTree();
    void clearBrowseTree();
    void Tree_GlobalClick(const QModelIndex &index);
    void Tree_GlobalKeyUp();
    void Tree_GlobalCollapsing();
    void showTreeArticle();
    void Popup_Tree_RefreshClick();
    // Reopens Article on the same article, a pending change saved first.
    void reopenArticle();

    // Documents page
    void createDocumentsPage();
    void Btn_Document_Img_AddClick();
    void Btn_Document_Img_EditClick();
    void Btn_Document_Img_DeleteClick();
    void Btn_Document_Img_ExeClick();
    void Btn_Document_Img_SaveClick();
    void ListView_Document_ImgClick();
    void Popup_Document_ImgPopup();
    void Btn_Document_File_AddClick();
    void Btn_Document_File_DeleteClick();
    void Btn_Document_File_ExeClick();
    void Btn_Document_File_SaveClick();
    void Popup_Document_FilePopup();
    void Grid_Document_FileKeyUp(int key);
    // The grid's current row follows the dataset's and the other way round.
    void syncFileGridFromDataset();
    void syncDatasetFromFileGrid();
    qint64 selectedImageId() const;
    qint64 documentOwnerKey() const;
    void addImageItem(const DocumentImageItem &item);

    // Article authors and events (MainFormAuthors.cpp)
    void createAuthorsAndEvents();
    void Btn_People_AddClick();
    void Btn_People_EditClick();
    void Btn_People_DeleteClick();
    void Btn_Event_AddClick();
    void Btn_Event_EditClick();
    void Btn_Event_DeleteClick();
    void Grid_EventDblClick();
    // The link key of the authors grid's current row; -1 when there is none.
    qint64 currentAuthorLink() const;
    // Shows the link window on ArticleAuthor's current row (insert or edit),
    // with the article refresh suspended; the grid then selects the link.
    void enterArticleAuthor();
    void showAuthorGrid(qint64 keyToSelect);

    // --- Helpers
    QString pageName(int index) const;
    QString titleText() const;
    // The band above the article: its title, as last saved.
    void showArticleCaption();
    void setTitle(const QString &title);
    bool hasSelectionCriteria() const;
    // Runs a command on Article and shows the engine's message when it fails.
    // Runs one piece of work for a command; an error is shown as the engine or
    // the file system reports it. Returns false when the work failed.
    bool runCommand(const std::function<void()> &command, bool waitCursor = false);
    void showError(const QString &message);
    QAction *action(const char *name) const;
    QAction *addAction(QMenu *menu, const char *name, const QString &text);
    QMenu *addMenu(const char *name);

    std::unique_ptr<Ui::MainForm> m_ui;
    AppContext &m_context;
    bool m_shown = false;
    std::unique_ptr<DataBinding> m_articleBinding;
    DatasetTableModel *m_eventModel = nullptr;
    DatasetTableModel *m_fileModel = nullptr;
    int m_currentPage = 0;

    QMenu *Popup_File = nullptr;
    QMenu *Popup_Param = nullptr;
    QMenu *Popup_Lend = nullptr;
    QMenu *Popup_List = nullptr;
    QMenu *Popup_Search = nullptr;
    // The one keyword result window while it is open.
    QPointer<TKeyWordResult> m_keyWordResult;
    // The one full-text result window while it is open, and the toolbar's search box.
    QPointer<TFullTextResult> m_fullTextResult;
    QLineEdit *m_fullTextBox = nullptr;
    QMenu *Popup_Report = nullptr;
    QMenu *Popup_Html = nullptr;
    QMenu *Popup_Tools = nullptr;
    QMenu *Popup_Help = nullptr;
    QMenu *Popup_Book_Lend = nullptr;
    QMenu *Popup_Tree = nullptr;
    // Documents page
    QMenu *Popup_Document_Img = nullptr;
    QMenu *Popup_Document_File = nullptr;

    QHash<QString, QAction *> m_actions;
    QTimer *m_clock = nullptr;
    bool m_clockBlink = false;

    QVector<ArticleAuthorEntry> m_articleAuthors;
    QStringList m_magazineIds;
    QString m_currencySymbol;
    QString m_priceDisplayFormat;

    // Article editing and browse tree
    BrowseTreeModel *m_browseTree = nullptr;
    bool m_treeCollapsing = false;
    // The magazine list the user opened: only a choice made there changes the magazine.
    QPointer<QObject> m_magazinePopup;

    // Other programs' changes
    std::unique_ptr<ChangeWatch> m_changeWatch;
    QTimer *m_changeTimer = nullptr;
    WatchedChanges m_pendingChanges;
    bool m_applyingChanges = false;

    // Background text work
    std::unique_ptr<TextExtractionQueue> m_textQueue;
    FullTextProgress *m_textProgress = nullptr;
    bool m_textWorkEnabled = false;
    bool m_textSuspended = false;
};
