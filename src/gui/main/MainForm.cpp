/*
 * Builds and drives the main window. FormCreate reads the settings, creates the menus and pages,
 * wires each command group, binds the article controls to the data module's Article dataset and
 * opens the first dossier. Menu actions are kept by object name in m_actions and reached through
 * action(). UpdateControls enables or disables commands from three facts: whether a dossier is
 * open, whether the article dataset has a row, and its edit state; the handlers here call it after
 * changing data. OpenDossier, CloseDossier and leaveDossier also rebuild the browse tree and the
 * custom labels, and start the background text work.
 */
#include "main/MainForm.h"

#include "app/AppConstants.h"
#include "app/AppContext.h"
#include "app/GrandePolicesMsg.h"
#include "app/GuiWindowPlacement.h"
#include "app/Settings.h"
#include "app/Wait.h"
#include "main/ArticleEditing.h"
#include "main/Dossiers.h"
#include "main/TextExtraction.h"
#include "storage/ArticleTitle.h"
#include "storage/ColumnSizes.h"
#include "storage/CurrencySymbol.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"
#include "ui_MainForm.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSqlQuery>
#include <QTableView>
#include <QTime>
#include <QTimer>

#include <optional>

namespace {

// These object names are given to the notebook pages in createPages; pageName() returns them, and
// the page switches compare against them.
const QString kPageGeneral = QStringLiteral("Général");
const QString kPageDocuments = QStringLiteral("Documents");
const QString kPageCustom = QStringLiteral("Personnalisé");
// The page's name carries a grave accent, its tab an acute one.
const QString kPageEvents = QStringLiteral("Evènements");

// Messages that go through the toolkit's dialogs so that tests can answer them.
QString instabilityText()
{
    // Shown by openFirstDossier when listing or opening the first dossier throws.
    return QStringLiteral("INSTABILITE DETECTEE !!\r\rL'exécutable de ce logiciel ne semble pas être "
                          "compatible. Installer une mise à jour peut résoudre ce problème.\rTéléchargez et "
                          "installez la mise à jour gratuite de ce logiciel sur le site ") +
           AppConstants::WebSite + QStringLiteral(" (rubrique : MISES A JOUR)");
}

// The pictures of the left bar's buttons, drawn so that they stay sharp at any scale.
enum class LeftIcon { List, Print, Html, Search, Stat };

QIcon leftBarIcon(LeftIcon kind, qreal dpr)
{
    const int size = 28;
    // The drawing uses 28 logical pixels while the pixmap holds size times dpr device pixels, so a
    // dpr of 2 gives a 56 by 56 pixmap with the same shapes.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2b, 0x4a, 0x7a);
    const QColor paper(0xfb, 0xf8, 0xf0);
    p.setPen(QPen(ink, 1.6));
    switch (kind) {
    case LeftIcon::List:
        p.setBrush(paper);
        p.drawRoundedRect(QRectF(5, 3, 18, 22), 2, 2);
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(8, 8 + i * 4.5), QPointF(10, 8 + i * 4.5));
            p.drawLine(QPointF(12, 8 + i * 4.5), QPointF(20, 8 + i * 4.5));
        }
        break;
    case LeftIcon::Print:
        p.setBrush(paper);
        p.drawRect(QRectF(8, 3, 12, 8));
        p.setBrush(QColor(0xc9, 0xd3, 0xe4));
        p.drawRoundedRect(QRectF(3, 10, 22, 10), 2, 2);
        p.setBrush(paper);
        p.drawRect(QRectF(8, 16, 12, 9));
        p.drawLine(QPointF(10, 19.5), QPointF(18, 19.5));
        p.drawLine(QPointF(10, 22.5), QPointF(16, 22.5));
        break;
    case LeftIcon::Html:
        p.setBrush(paper);
        p.drawEllipse(QRectF(4, 4, 20, 20));
        p.drawEllipse(QRectF(9.5, 4, 9, 20));
        p.drawLine(QPointF(4, 14), QPointF(24, 14));
        p.drawLine(QPointF(14, 4), QPointF(14, 24));
        break;
    case LeftIcon::Search:
        p.setBrush(paper);
        p.drawEllipse(QRectF(4, 4, 14, 14));
        p.setPen(QPen(ink, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16.5, 16.5), QPointF(24, 24));
        break;
    case LeftIcon::Stat: {
        p.setBrush(paper);
        p.drawEllipse(QRectF(4, 4, 20, 20));
        QPainterPath slice;
        slice.moveTo(14, 14);
        // The slice starts at 90 degrees, the top of the circle, and sweeps 110 degrees
        // counter-clockwise; it is drawn over the paper disc in the second fill colour.
        slice.arcTo(QRectF(4, 4, 20, 20), 90, 110);
        slice.closeSubpath();
        p.setBrush(QColor(0xd9, 0x6a, 0x2b));
        p.drawPath(slice);
        break;
    }
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace

TMainForm::TMainForm(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::MainForm>())
    , m_context(context)
{
    // setupUi must come before FormCreate, which uses the generated widgets throughout.
    m_ui->setupUi(this);
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The text queue is dropped and the observer cleared before the members are destroyed, so the
    // data module no longer holds a pointer to this window.
    stopTextWork();
    if (m_context.dataModule)
        m_context.dataModule->setObserver(nullptr);
}

// ---------------------------------------------------------------- creation

void TMainForm::FormCreate()
{
    // Read again and write back at once: the file then holds every key,
    // with its default where it had none.
    ReadSettings(m_context.settings, m_context.settingsFile(), m_context.CurrentDossierId);
    writeSettings();

    // The window manager draws the frame and shows the caption.
    m_ui->TitleBar->setVisible(!m_context.nativeFrame);
    setTitle(QStringLiteral(" ") + AppConstants::Title + QLatin1Char(' ') + AppConstants::Version);

    // The menus are created before connectControls and the other connect calls, because those look
    // actions up by name through action(), which asserts that the name is registered.
    createMenus();
    createPages();
    connectControls();
    // Article editing and browse tree
    connectArticleEditing();
    connectReferenceCommands();
    connectSearchCommands();
    connectKeywordCommands();
    connectFullTextCommands();
    connectQueryCommands();
    connectSortCommands();
    connectExportCommands();
    connectBackupCommands();
    connectImportCommands();
    connectReportCommands();
    connectHtmlCommands();
    connectTextWorkCommands();
    connectRefreshCommands();
    createBrowseTree();
    // Documents page
    createDocumentsPage();
    createAuthorsAndEvents();
    // checkLargeFonts may show its modal notice before the window itself appears.
    checkLargeFonts();

    // The author and magazine caches start empty. The first page and tab are selected so that
    // m_currentPage matches the notebook from the start.
    m_articleAuthors.clear();
    m_magazineIds.clear();
    m_ui->AANotebook1->setCurrentIndex(0);
    m_ui->TabNoteBook->setCurrentIndex(0);
    m_currentPage = 0;

    // The price format ends with the locale's currency symbol after EuroCurrencySymbol has passed
    // over it; a symbol S gives "#######0.00 S".
    m_currencySymbol = EuroCurrencySymbol(QLocale::system().currencySymbol());
    m_priceDisplayFormat = QStringLiteral("#######0.00 ") + m_currencySymbol;

    // Binding and the observer need a data module. Without one the window still builds, and
    // UpdateControls keeps the dossier commands disabled because no dossier counts as open.
    if (m_context.dataModule) {
        bindArticleControls();
        m_context.dataModule->setObserver(this);
    }
    openFirstDossier();

    const bool calendar = m_context.settings.ShowCalendar;
    m_ui->MiniCalendar->setVisible(calendar);
    m_ui->DigitalTime->setVisible(calendar);
    if (calendar) {
        fitMiniCalendar();
        // The calendar widens the left bar: the tree gives up some room to the
        // article, but keeps what its buttons need to show their texts whole.
        QWidget *pane = m_ui->Splitter_Main->widget(0);
        // Example: if the widest of the three buttons wants 120 pixels and the pane's layout has
        // margins of 6 pixels on each side, the tree gets 132 pixels and the article gets the
        // other 628 of the 760.
        int tree = 0;
        for (QPushButton *b : {m_ui->Btn_Record, m_ui->Btn_Add, m_ui->Btn_Delete})
            tree = qMax(tree, b->sizeHint().width());
        if (pane->layout())
            tree += pane->layout()->contentsMargins().left() + pane->layout()->contentsMargins().right();
        m_ui->Splitter_Main->setSizes({tree, 760 - tree});
        // One call right away puts a time on the clock before the first one-second tick.
        ClockTimer();
        m_clock->start();
    }

    const QString year = QString::number(QDate::currentDate().year());
    // The fixed year written in the label text is replaced by the current year.
    m_ui->Lab_Copyright->setText(m_ui->Lab_Copyright->text().replace(QStringLiteral("2008"), year));

    // Written true above; the next write records that the program has run.
    m_context.settings.FirstLaunch = false;
    // UpdateControls comes last, once it is known whether a dossier opened, so that each command
    // matches that state.
    UpdateControls();

    // The size grip, like the window frame, stops at 640 x 480 (or at what
    // the controls need, when that is more).
    setMinimumSize(minimumSizeHint().expandedTo(QSize(640, 480)));
}

void TMainForm::fitMiniCalendar()
{
    // Every day column and the month bar whole, and no wider: the left bar
    // takes its width from the calendar, at the article's expense. The
    // columns need two digits and a little air, less than the view's
    // default least section.
    QCalendarWidget *calendar = m_ui->MiniCalendar;
    const QFontMetrics fm(calendar->font());
    // Example: if "00" is 14 pixels wide and the average character is 7, each cell is 25 pixels
    // and the seven columns need 177; a wider navigation bar takes precedence.
    const int cell = fm.horizontalAdvance(QStringLiteral("00")) + fm.averageCharWidth() + 4;
    int width = 7 * cell + 2;
    // When the internal table view or navigation bar is not found, the width computed from the
    // columns stands.
    if (auto *view = calendar->findChild<QTableView *>())
        view->horizontalHeader()->setMinimumSectionSize(cell);
    if (const auto *bar = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar")))
        width = qMax(width, bar->sizeHint().width());
    calendar->setFixedWidth(width);
}

// Registers the action under its object name so that action() can find it; a second action with
// the same name replaces the first in m_actions.
QAction *TMainForm::addAction(QMenu *menu, const char *name, const QString &text)
{
    auto *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    m_actions.insert(a->objectName(), a);
    return a;
}

QMenu *TMainForm::addMenu(const char *name)
{
    // The menu is parented to the window and goes with it. The menu itself is not put into
    // m_actions; only the actions added to it are.
    auto *menu = new QMenu(this);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction *TMainForm::action(const char *name) const
{
    // Looked up on every change of the article: kept by name rather than searched for.
    QAction *a = m_actions.value(QString::fromLatin1(name));
    // An unknown name fails the assertion in debug builds; in other builds the caller receives a
    // null pointer from the hash lookup.
    Q_ASSERT(a != nullptr);
    return a;
}

void TMainForm::createMenus()
{
    Popup_File = addMenu("Popup_File");
    addAction(Popup_File, "Popup_File_Add", QStringLiteral("&Créer un dossier"));
    addAction(Popup_File, "Popup_File_Open", QStringLiteral("&Ouvrir un dossier"));
    addAction(Popup_File, "Popup_File_Close", QStringLiteral("&Fermer ce dossier"));
    addAction(Popup_File, "Popup_File_Refresh", QStringLiteral("&Actualiser"));
    Popup_File->addSeparator();
    addAction(Popup_File, "Popup_File_Delete", QStringLiteral("&Supprimer ce dossier"));
    addAction(Popup_File, "Popup_File_Edit", QStringLiteral("&Modifier ce dossier"));
    Popup_File->addSeparator();
    addAction(Popup_File, "Popup_File_Properties", QStringLiteral("&Propriétés"));
    Popup_File->addSeparator();
    addAction(Popup_File, "Popup_File_Quit", QStringLiteral("&Quitter"));

    Popup_Param = addMenu("Popup_Param");
    addAction(Popup_Param, "Popup_Param_Magazine", QStringLiteral("&Magazines"));
    addAction(Popup_Param, "Popup_Param_Publisher", QStringLiteral("&Editeurs"));
    addAction(Popup_Param, "Popup_Param_Author", QStringLiteral("&Auteurs"));
    Popup_Param->addSeparator();
    addAction(Popup_Param, "Popup_Param_Location", QStringLiteral("&Localisations"));
    addAction(Popup_Param, "Popup_Param_Category", QStringLiteral("&Catégories"));

    Popup_Lend = addMenu("Popup_Lend");
    addAction(Popup_Lend, "Popup_Lend_Lend", QStringLiteral("Prêter cette bande dessinée"));
    addAction(Popup_Lend, "Popup_Lend_Return", QStringLiteral("Restitution de cette bande dessinée"));
    addAction(Popup_Lend, "Popup_Lend_History",
              QStringLiteral("Historique des prêts de cette bande dessinée"));
    Popup_Lend->addSeparator();
    addAction(Popup_Lend, "Popup_Lend_Borrower", QStringLiteral("&Emprunteurs"));
    Popup_Lend->addSeparator();
    addAction(Popup_Lend, "Popup_Lend_List", QStringLiteral("Liste des bandes dessinées prêtées"));
    addAction(Popup_Lend, "Popup_Lend_NoReturn", QStringLiteral("Liste des bandes dessinées non-rendues"));

    Popup_List = addMenu("Popup_List");
    addAction(Popup_List, "Popup_List_Article", QStringLiteral("Touts les articles"));
    addAction(Popup_List, "Popup_List_Magazine", QStringLiteral("Touts les magazines"));
    addAction(Popup_List, "Popup_List_Publisher", QStringLiteral("Tous les éditeurs"));
    addAction(Popup_List, "Popup_List_Author", QStringLiteral("Tous les auteurs"));
    // Hidden entries are still registered, so action() finds them and UpdateControls can enable or
    // disable them.
    addAction(Popup_List, "Popup_List_Lend", QStringLiteral("Liste des bandes dessinées prêtées"))
        ->setVisible(false);
    addAction(Popup_List, "Popup_List_Lend_NoReturn",
              QStringLiteral("Liste des bandes dessinées non-rendues"))
        ->setVisible(false);

    Popup_Search = addMenu("Popup_Search");
    addAction(Popup_Search, "Popup_Search_Fast", QStringLiteral("Recherche &rapide"));
    addAction(Popup_Search, "Popup_Search_Fast_Result", QStringLiteral("Résultat de la recherche"));
    Popup_Search->addSeparator();
    addAction(Popup_Search, "Popup_Search_Research", QStringLiteral("Recherche &multicritères"));
    addAction(Popup_Search, "Popup_Search_Research_Result", QStringLiteral("Résultat de la recherche"));
    Popup_Search->addSeparator();
    addAction(Popup_Search, "Popup_Search_KeyWord", QStringLiteral("&Mots-Clés"));
    addAction(Popup_Search, "Popup_Search_KeyWord_Result", QStringLiteral("Résultat de la recherche"));
    Popup_Search->addSeparator();
    addAction(Popup_Search, "Popup_Search_FullText", QStringLiteral("Texte &intégral"));
    Popup_Search->addSeparator();
    addAction(Popup_Search, "Popup_Search_Queries", QStringLiteral("Re&quêteur"));

    Popup_Report = addMenu("Popup_Report");
    addAction(Popup_Report, "Popup_Report_Fich", QStringLiteral("&Fiche d'un article"));
    QMenu *light = Popup_Report->addMenu(QStringLiteral("Liste &simple des articles"));
    light->setObjectName(QStringLiteral("Popup_Report_List_Light"));
    addAction(light, "Popup_Report_List_Light_Full", QStringLiteral("&Complet"));
    addAction(light, "Popup_Report_List_Light_Partial", QStringLiteral("Critères de &sélection"));
    QMenu *detailed = Popup_Report->addMenu(QStringLiteral("Liste &détaillée des articles"));
    detailed->setObjectName(QStringLiteral("Popup_Report_List"));
    addAction(detailed, "Popup_Report_List_Full", QStringLiteral("&Complet"));
    addAction(detailed, "Popup_Report_List_Partial", QStringLiteral("Critères de &sélection"));
    Popup_Report->addSeparator();
    addAction(Popup_Report, "Popup_Report_List_Magazine", QStringLiteral("&Liste des magazines"));
    addAction(Popup_Report, "Popup_Report_List_Publisher", QStringLiteral("Liste des &éditeurs"));
    addAction(Popup_Report, "Popup_Report_List_Author", QStringLiteral("Liste des &auteurs"));

    Popup_Html = addMenu("Popup_Html");
    addAction(Popup_Html, "Popup_Html_Fich", QStringLiteral("&Fiche d'un article "));
    QMenu *htmlList = Popup_Html->addMenu(QStringLiteral("&Liste des articles"));
    htmlList->setObjectName(QStringLiteral("Popup_Html_List"));
    addAction(htmlList, "Popup_Html_List_Full", QStringLiteral("&Complet"));
    addAction(htmlList, "Popup_Html_List_Partial", QStringLiteral("Critères de &sélection"));
    Popup_Html->addSeparator();
    addAction(Popup_Html, "Popup_Html_List_Magazine", QStringLiteral("&Liste des magazines"));
    addAction(Popup_Html, "Popup_Html_List_Publisher", QStringLiteral("Liste des &éditeurs"));
    addAction(Popup_Html, "Popup_Html_List_Author", QStringLiteral("Liste des &auteurs"));

    Popup_Tools = addMenu("Popup_Tools");
    QMenu *database = Popup_Tools->addMenu(QStringLiteral("&Base de données"));
    database->setObjectName(QStringLiteral("Popup_Tools_DataBase"));
    addAction(database, "Popup_Tools_DataBase_Backup", QStringLiteral("&Sauvegarde"));
    addAction(database, "Popup_Tools_DataBase_restore", QStringLiteral("&Restauration"));
    addAction(database, "Popup_Tools_DataBase_History", QStringLiteral("&Historique"));
    database->addSeparator();
    addAction(database, "Popup_Tools_DataBase_Compact", QStringLiteral("&Compacter/Réparer"));
    Popup_Tools->addSeparator();
    addAction(Popup_Tools, "Popup_Tools_Sort", QStringLiteral("&Trier la base sur ..."));
    addAction(Popup_Tools, "Popup_Tools_Copy", QStringLiteral("&Dupliquer cet article"));
    Popup_Tools->addSeparator();
    addAction(Popup_Tools, "Popup_Tools_Import", QStringLiteral("&Importation (format texte)"));
    addAction(Popup_Tools, "Popup_Tools_Export", QStringLiteral("&Exportation (format texte)"));

    Popup_Help = addMenu("Popup_Help");
    addAction(Popup_Help, "Popup_Help_Doc", QStringLiteral("&Documentation"));
    addAction(Popup_Help, "MenuItem13", QStringLiteral("&Site web"));
    Popup_Help->addSeparator();
    addAction(Popup_Help, "Apropos1", QStringLiteral("&A propos"));

    // Never shown: lending is not part of this product.
    Popup_Book_Lend = addMenu("Popup_Book_Lend");
    addAction(Popup_Book_Lend, "Popup_Book_Lend_Lend", QStringLiteral("&Exécution"));
    addAction(Popup_Book_Lend, "Popup_Book_Lend_Return", QStringLiteral("&Restitution"));
    addAction(Popup_Book_Lend, "Popup_Book_Lend_History", QStringLiteral("&Historique"));

    Popup_Tree = addMenu("Popup_Tree");
    addAction(Popup_Tree, "Popup_Tree_Magazine", QStringLiteral("&Magazines"));
    addAction(Popup_Tree, "Popup_Tree_Publisher", QStringLiteral("&Editeurs"));
    addAction(Popup_Tree, "Popup_Tree_Author", QStringLiteral("&Auteurs"));
    Popup_Tree->addSeparator();
    addAction(Popup_Tree, "Popup_Tree_Location", QStringLiteral("&Localisations"));
    addAction(Popup_Tree, "Popup_Tree_Category", QStringLiteral("&Catégories"));
    Popup_Tree->addSeparator();
    addAction(Popup_Tree, "Popup_Tree_Refresh", QStringLiteral("Rafraîchissement"));

    // A real menu bar: Alt and a menu's letter open it (each menu its own
    // letter, the captions unchanged), the arrow keys go
    // from menu to menu, so that every command is reached from the keyboard.
    // Each entry of the bar is named Menu_ after its menu (Menu_File opens Popup_File).
    auto *bar = new QMenuBar(m_ui->ToolBar);
    bar->setObjectName(QStringLiteral("MenuBar"));
    // Inside the window on every desktop, as the rest of its chrome.
    bar->setNativeMenuBar(false);
    m_ui->ToolBarLayout->insertWidget(0, bar);
    // Sets the caption, adds the menu to the bar and registers the bar entry under its Menu_ name,
    // so that UpdateControls can enable or disable a whole menu at once.
    const auto barMenu = [&](QMenu *menu, const char *name, const QString &caption) {
        menu->setTitle(caption);
        QAction *entry = bar->addMenu(menu);
        entry->setObjectName(QString::fromLatin1(name));
        m_actions.insert(entry->objectName(), entry);
        return entry;
    };
    barMenu(Popup_File, "Menu_File", QStringLiteral("&Fichier"));
    barMenu(Popup_Param, "Menu_Param", QStringLiteral("&Paramètrage"));
    // Lending is not part of this product.
    barMenu(Popup_Lend, "Menu_Lend", QStringLiteral("Prêt"))->setVisible(false);
    barMenu(Popup_List, "Menu_List", QStringLiteral("&Listes"));
    barMenu(Popup_Search, "Menu_Search", QStringLiteral("&Recherche"));
    barMenu(Popup_Report, "Menu_Report", QStringLiteral("&Impression"));
    barMenu(Popup_Html, "Menu_Html", QStringLiteral("&Html"));
    // "Statistiques" has no menu: it opens its window at once.
    QAction *stat = bar->addAction(QStringLiteral("&Statistiques"));
    stat->setObjectName(QStringLiteral("Menu_Stat"));
    // It is registered by hand because it is a plain action with no menu behind it; Btn_Stat
    // triggers it.
    m_actions.insert(stat->objectName(), stat);
    barMenu(Popup_Tools, "Menu_Tools", QStringLiteral("&Outils"));
    barMenu(Popup_Help, "Menu_Help", QStringLiteral("&Aide"));
}

void TMainForm::createPages()
{
    // The active page is recognised by these names.
    m_ui->Page_General->setObjectName(kPageGeneral);
    m_ui->Page_Documents->setObjectName(kPageDocuments);
    m_ui->Page_Custom->setObjectName(kPageCustom);
    m_ui->Page_Events->setObjectName(kPageEvents);

    QTabBar *tabs = m_ui->TabNoteBook;
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    // Tabs are added in page order, because TabNoteBookTabChange uses the tab index directly as
    // the AANotebook1 page index.
    tabs->addTab(QStringLiteral("Général"));
    tabs->addTab(QStringLiteral("Documents"));
    tabs->addTab(QStringLiteral("Personnalisé"));
    tabs->addTab(QStringLiteral("Evénements"));
    // A hidden tab bar does not tell its layout that it has grown.
    tabs->updateGeometry();

    // Header, clock and left bar.
    QFont header = m_ui->Lab_ItemInfo->font();
    header.setBold(true);
    // The font grows to 1.25 times its current size, so a 10-point font becomes 12.5 points.
    header.setPointSizeF(header.pointSizeF() * 1.25);
    m_ui->Lab_ItemInfo->setFont(header);
    m_ui->Lab_ItemInfo->setStyleSheet(
        QStringLiteral("#Lab_ItemInfo { background: #2b4a7a; color: white; padding: 5px 6px; }"));
    m_ui->DigitalTime->setStyleSheet(QStringLiteral(
        "#DigitalTime { background: #101418; color: #5dff7a; border: 1px solid #3a4048; border-radius: 3px;"
        " font-family: monospace; font-size: 18px; font-weight: bold; padding: 3px; }"));
    m_ui->LeftBar->setStyleSheet(QStringLiteral("#LeftBar { background: #e3e7ee; }"));
    m_ui->LeftBar->setMinimumWidth(76);

    // The icons are drawn once, at the pixel ratio the window has at this moment.
    const qreal dpr = devicePixelRatioF();
    m_ui->Btn_List->setIcon(leftBarIcon(LeftIcon::List, dpr));
    m_ui->Btn_Report->setIcon(leftBarIcon(LeftIcon::Print, dpr));
    m_ui->Btn_Html->setIcon(leftBarIcon(LeftIcon::Html, dpr));
    m_ui->Btn_Search->setIcon(leftBarIcon(LeftIcon::Search, dpr));
    m_ui->Btn_Stat->setIcon(leftBarIcon(LeftIcon::Stat, dpr));

    QStyle *s = style();
    m_ui->Btn_Record->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    m_ui->Btn_Add->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    m_ui->Btn_Delete->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
    for (QPushButton *b : {m_ui->Btn_Record, m_ui->Btn_Add, m_ui->Btn_Lend, m_ui->Btn_Delete})
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 6px;"));
    m_ui->Btn_First->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
    m_ui->Btn_Prior->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
    m_ui->Btn_Next->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
    m_ui->Btn_Last->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));

    // The tree takes a third of the room it shares with the article at first.
    m_ui->Splitter_Main->setStretchFactor(0, 0);
    m_ui->Splitter_Main->setStretchFactor(1, 1);
    m_ui->Splitter_Main->setSizes({170, 590});

    m_ui->Grid_AuthorList->setIconSize(QSize(30, 30));
    // The French locale gives the calendar its day names, month names and first day of the week.
    m_ui->MiniCalendar->setLocale(QLocale(QLocale::French, QLocale::France));
    QFont small = m_ui->MiniCalendar->font();
    // The font shrinks to 0.85 times its size, so 10 points become 8.5; fitMiniCalendar measures
    // its cells with this smaller font.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_ui->MiniCalendar->setFont(small);

    // A free-field label without caption still shows where to double-click to name it.
    const QString slot = QStringLiteral("QLabel { border: none; border-bottom: 1px solid #b9c1d0; }");
    for (QLabel *label : {m_ui->Lab_Misc01, m_ui->Lab_Misc02, m_ui->Lab_Misc03, m_ui->Lab_Misc04,
                          m_ui->Lab_Misc05, m_ui->Lab_Misc06, m_ui->Lab_Misc07, m_ui->Lab_Misc08,
                          m_ui->Lab_Misc09, m_ui->Lab_Misc10, m_ui->Lab_Misc11, m_ui->Lab_Misc12})
        label->setStyleSheet(slot);
    // The user names these labels: whatever their length, they keep a column
    // of their own and are cut with "…" (the whole caption in their tip),
    // so that the edits beside them keep their room.
    const QFontMetrics fm(m_ui->Lab_Misc01->font());
    // The column width is the width of a sample caption in the label font, so it follows the font
    // size instead of a fixed number of pixels.
    const int miscColumn = fm.horizontalAdvance(QStringLiteral("Numéro d'inventaire"));
    for (QLabel *label :
         {m_ui->Lab_Misc01, m_ui->Lab_Misc02, m_ui->Lab_Misc03, m_ui->Lab_Misc04, m_ui->Lab_Misc05,
          m_ui->Lab_Misc06, m_ui->Lab_Misc07, m_ui->Lab_Misc08, m_ui->Lab_Misc09, m_ui->Lab_Misc10})
        label->setFixedWidth(miscColumn);
    const int linkColumn = fm.horizontalAdvance(QStringLiteral("Lien internet n°1 (Site du journal)"));
    m_ui->Lab_Article_WebLink01->setFixedWidth(linkColumn);
    m_ui->Lab_Article_WebLink02->setFixedWidth(linkColumn);
    // The captions above the two memos: the memos share the width evenly.
    for (QLabel *label : {m_ui->Lab_Misc11, m_ui->Lab_Misc12})
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    // A long title is cut the same way rather than widening the window.
    m_ui->Lab_ItemInfo->setSizePolicy(QSizePolicy::Ignored,
                                      m_ui->Lab_ItemInfo->sizePolicy().verticalPolicy());
    // A whole date shows in the date field, however narrow the page.
    const QFontMetrics dateMetrics(m_ui->Ed_PressDate->font());
    // The field is wide enough for 00/00/0000, plus two average characters and 8 pixels for the
    // frame and the cursor.
    m_ui->Ed_PressDate->setMinimumWidth(dateMetrics.horizontalAdvance(QStringLiteral("00/00/0000")) +
                                        dateMetrics.averageCharWidth() * 2 + 8);

    if (m_context.dataModule) {
        TDataModule1 &dm = *m_context.dataModule;
        // The event grid shows two columns of the Event dataset under their captions. The model
        // exists only when there is a data module.
        m_eventModel = new DatasetTableModel(&dm.Event(), this);
        m_eventModel->setColumns({QStringLiteral("Date_Event"), QStringLiteral("Description")},
                                 {QStringLiteral("Date"), QStringLiteral("Description")});
        m_ui->Grid_Event->setModel(m_eventModel);
    }

    // The clock is created here because connectControls connects its timeout next. It is started
    // only in FormCreate, and only when the calendar is shown.
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Clock"));
    m_clock->setInterval(1000);
}

void TMainForm::connectControls()
{
    connect(m_ui->TabNoteBook, &QTabBar::currentChanged, this, &TMainForm::TabNoteBookTabChange);
    connect(m_clock, &QTimer::timeout, this, &TMainForm::ClockTimer);

    connect(m_ui->Btn_First, &QToolButton::clicked, this, &TMainForm::Btn_FirstClick);
    connect(m_ui->Btn_Prior, &QToolButton::clicked, this, &TMainForm::Btn_PriorClick);
    connect(m_ui->Btn_Next, &QToolButton::clicked, this, &TMainForm::Btn_NextClick);
    connect(m_ui->Btn_Last, &QToolButton::clicked, this, &TMainForm::Btn_LastClick);
    connect(m_ui->Btn_Record, &QPushButton::clicked, this, &TMainForm::Btn_RecordClick);
    connect(m_ui->Btn_Add, &QPushButton::clicked, this, &TMainForm::Btn_AddClick);
    connect(m_ui->Btn_Delete, &QPushButton::clicked, this, &TMainForm::Btn_DeleteClick);
    connect(m_ui->Btn_Lend, &QPushButton::clicked, this, &TMainForm::Btn_LendClick);
    connect(m_ui->Btn_Search_Wls, &QPushButton::clicked, this, &TMainForm::Btn_Search_WlsClick);

    // The left bar repeats menus of the menu bar.
    connect(m_ui->Btn_List, &QToolButton::clicked, this, [this] { popupBelow(Popup_List, m_ui->Btn_List); });
    connect(m_ui->Btn_Report, &QToolButton::clicked, this,
            [this] { popupBelow(Popup_Report, m_ui->Btn_Report); });
    connect(m_ui->Btn_Html, &QToolButton::clicked, this, [this] { popupBelow(Popup_Html, m_ui->Btn_Html); });
    connect(m_ui->Btn_Search, &QToolButton::clicked, this,
            [this] { popupBelow(Popup_Search, m_ui->Btn_Search); });
    // Btn_Stat triggers the Menu_Stat action, so any handler connected to that action also serves
    // the button.
    connect(m_ui->Btn_Stat, &QToolButton::clicked, action("Menu_Stat"), &QAction::trigger);

    // The tree's menu opens the same windows as the parameter menu.
    connect(m_ui->Tree_Global, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        Popup_Tree->popup(m_ui->Tree_Global->viewport()->mapToGlobal(pos));
    });
    // Each tree entry triggers the parameter entry for the same window, so the windows are
    // connected only once, on the Popup_Param actions.
    const char *const repeated[][2] = {{"Popup_Tree_Magazine", "Popup_Param_Magazine"},
                                       {"Popup_Tree_Publisher", "Popup_Param_Publisher"},
                                       {"Popup_Tree_Author", "Popup_Param_Author"},
                                       {"Popup_Tree_Location", "Popup_Param_Location"},
                                       {"Popup_Tree_Category", "Popup_Param_Category"}};
    for (const auto &pair : repeated)
        connect(action(pair[0]), &QAction::triggered, action(pair[1]), &QAction::trigger);

    connect(action("Popup_File_Add"), &QAction::triggered, this, &TMainForm::Popup_File_AddClick);
    connect(action("Popup_File_Open"), &QAction::triggered, this, &TMainForm::Popup_File_OpenClick);
    connect(action("Popup_File_Close"), &QAction::triggered, this, &TMainForm::Popup_File_CloseClick);
    connect(action("Popup_File_Delete"), &QAction::triggered, this, &TMainForm::Popup_File_DeleteClick);
    connect(action("Popup_File_Edit"), &QAction::triggered, this, &TMainForm::Popup_File_EditClick);
    connect(action("Popup_File_Properties"), &QAction::triggered, this,
            &TMainForm::Popup_File_PropertiesClick);
    connect(action("Popup_File_Quit"), &QAction::triggered, this, &TMainForm::SysExitBtnClick);

    connect(action("Popup_Help_Doc"), &QAction::triggered, this, &TMainForm::Popup_Help_DocClick);
    connect(action("MenuItem13"), &QAction::triggered, this, &TMainForm::MenuItem13Click);
    connect(action("Apropos1"), &QAction::triggered, this, &TMainForm::Apropos1Click);

    connect(action("Popup_Book_Lend_Lend"), &QAction::triggered, this, &TMainForm::Popup_Book_Lend_LendClick);
    connect(action("Popup_Book_Lend_Return"), &QAction::triggered, this,
            &TMainForm::Popup_Book_Lend_ReturnClick);
    connect(action("Popup_Book_Lend_History"), &QAction::triggered, this,
            &TMainForm::Popup_Book_Lend_HistoryClick);
    connect(action("Popup_Lend_Borrower"), &QAction::triggered, this, &TMainForm::Popup_Lend_BorrowerClick);
    connect(action("Popup_List_Article"), &QAction::triggered, this, &TMainForm::Popup_List_ArticleClick);
    connect(action("Popup_List_Magazine"), &QAction::triggered, this, &TMainForm::Popup_List_MagazineClick);
    connect(action("Popup_List_Publisher"), &QAction::triggered, this, &TMainForm::Popup_List_PublisherClick);
    connect(action("Popup_List_Author"), &QAction::triggered, this, &TMainForm::Popup_List_AuthorClick);
    connect(action("Popup_List_Lend"), &QAction::triggered, this, &TMainForm::Popup_List_LendClick);
    connect(action("Popup_List_Lend_NoReturn"), &QAction::triggered, this,
            &TMainForm::Popup_List_Lend_NoReturnClick);
}

void TMainForm::bindArticleControls()
{
    using Kind = DataBinding::FieldKind;
    // The binding follows the Article dataset and lives as long as the window.
    m_articleBinding = std::make_unique<DataBinding>(m_context.dataModule->Article());
    DataBinding &b = *m_articleBinding;
    const Ui::MainForm &ui = *m_ui;
    // Every text edit takes what its column holds, as the database declares it.
    if (m_context.database)
        runCommand(
            [&] { b.setColumnSizes(TextColumnSizes(*m_context.database, QStringLiteral("ARTICLE"))); });

    // Each bind ties a control to an Article column. Columns that hold numbers or dates are bound
    // with the Integer or Date kind and a caption; the others are bound as text.
    b.bind(ui.Ed_Title, QStringLiteral("Title"));
    b.bind(ui.Ed_Country, QStringLiteral("Country"));
    b.bind(ui.Ed_Language, QStringLiteral("Language"));
    b.bind(ui.Ed_Condition, QStringLiteral("Quality"));
    b.bind(ui.Ed_Appreciation, QStringLiteral("Appreciation"));
    b.bind(ui.Ed_Format, QStringLiteral("Format"));
    b.bind(ui.Ed_Reference, QStringLiteral("Reference"));
    b.bind(ui.Ed_Code, QStringLiteral("Code"));
    b.bind(ui.Ed_Subject, QStringLiteral("Subject"));
    b.bind(ui.Ed_Public, QStringLiteral("Public"));
    b.bind(ui.Ed_PressNumber, QStringLiteral("PressNumber"), Kind::Integer, QStringLiteral("Tirage (ex)"));
    b.bind(ui.Ed_Comment, QStringLiteral("Comment"));
    b.bind(ui.Ed_Location, QStringLiteral("Location"));
    b.bind(ui.Ed_Category, QStringLiteral("Category"));
    b.bind(ui.Ed_PressDate, QStringLiteral("PressDate"), Kind::Date, QStringLiteral("Date"));
    b.bind(ui.Ed_PressWeek, QStringLiteral("PressWeek"), Kind::Integer, QStringLiteral("Semaine"));
    b.bind(ui.Ed_PressMonth, QStringLiteral("PressMonth"));
    b.bind(ui.Ed_PressYear, QStringLiteral("PressYear"), Kind::Integer, QStringLiteral("Année"));
    b.bind(ui.Ed_Number, QStringLiteral("Number"));
    b.bind(ui.Ed_Page, QStringLiteral("Page"));
    b.bind(ui.Ed_Paragraph, QStringLiteral("Paragraph"));
    b.bind(ui.Ed_Line, QStringLiteral("Line"));
    b.bind(ui.Ed_Mark, QStringLiteral("Mark"));
    b.bind(ui.Ed_WebLink1, QStringLiteral("WebLink1"));
    b.bind(ui.Ed_WebLink2, QStringLiteral("WebLink2"));
    b.bind(ui.Ed_Keyword, QStringLiteral("Keyword"));
    QLineEdit *const misc[] = {ui.Ed_Misc01, ui.Ed_Misc02, ui.Ed_Misc03, ui.Ed_Misc04, ui.Ed_Misc05,
                               ui.Ed_Misc06, ui.Ed_Misc07, ui.Ed_Misc08, ui.Ed_Misc09, ui.Ed_Misc10};
    // The index is padded to two digits, so i = 0 binds Ed_Misc01 to Misc01 and i = 9 binds
    // Ed_Misc10 to Misc10.
    for (int i = 0; i < 10; ++i)
        b.bind(misc[i], QStringLiteral("Misc%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    b.bind(ui.Memo_Misc11, QStringLiteral("Misc11"));
    b.bind(ui.Memo_Misc12, QStringLiteral("Misc12"));
    // Ed_Magazine shows the magazine and its publisher, not a field.
    ui.Ed_Magazine->setProperty("tag", -1);
}

void TMainForm::checkLargeFonts()
{
    Settings &s = m_context.settings;
    // The window's screen may be null before it is shown; in that case the primary screen is used,
    // and 96 dpi when there is no screen at all.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchX()) : 96;
    // Once the notice has been hidden, or on a screen that is not a large-font one, the flag is
    // set true and the notice is never asked for again. Otherwise the notice's check box decides
    // for the next start.
    if (s.HideBigFontMsg || !TGrandePolicesMsg::IsLargeFontScreen(dpi)) {
        s.HideBigFontMsg = true;
        return;
    }
    TGrandePolicesMsg notice(this);
    notice.exec();
    s.HideBigFontMsg = notice.hideNextTime();
}

void TMainForm::openFirstDossier()
{
    // The id is reset first, so a dossier that fails to open, or one that is password-protected,
    // leaves no dossier open.
    m_context.CurrentDossierId = -1;
    if (!m_context.dataModule)
        return;
    try {
        const QList<DossierEntry> dossiers = ListDossiers(m_context);
        // Only the first dossier in the list is opened, and only when it has no password; a
        // protected dossier waits for the user to open it from the menu.
        if (!dossiers.isEmpty() && dossiers.first().password.isEmpty())
            OpenDossier(dossiers.first().id, dossiers.first().name);
    } catch (const std::exception &) {
        Dialogs::instance().warning(this, instabilityText());
    }
    Dataset &article = m_context.dataModule->Article();
    // With no dossier open, the article dataset is reopened on a file id of -1, so the bound
    // controls show an empty dataset instead of rows left over from before.
    if (m_context.CurrentDossierId < 0) {
        try {
            article.close();
            article.setWhere(QStringLiteral("WHERE Id_File=-1"));
            article.open();
        } catch (const DbError &e) {
            showError(e.message());
        }
    }
    // The sort order is applied whether or not a dossier opened.
    ApplySortOrder();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent arrives on every show. m_shown limits FormShow to the first one, and startTextWork
    // also waits until m_shown is set.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    // The placement is restored once the window is up, and only then may the text work start.
    RestoreWindowPlacement(this, m_context.settings);
    startTextWork();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // When FormClose returns false, the close event is ignored and the window stays open.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TMainForm::settleArticleEdit(const QString &leaveUnsaved)
{
    Dataset &article = m_context.dataModule->Article();
    // When the post goes through, or there was no edit to post, the caller may leave the row.
    if (runCommand([&article] { PostIfEditing(article); }))
        return true;
    // The user abandoned an article another user deleted: nothing is left to save.
    if (!article.isEditing())
        return true;
    // Leaving now would throw the user's changes away: by default they stay.
    // When the row can never be written again (another program deleted it),
    // the user may still leave without them.
    if (!Dialogs::instance().confirmDefaultNo(this, leaveUnsaved))
        return false;
    // cancel throws the unsaved changes away so that the caller can leave the row.
    article.cancel();
    return true;
}

bool TMainForm::FormClose()
{
    if (m_context.dataModule) {
        // If the user refuses, the window stays open and the article stays in edit state.
        if (!settleArticleEdit(QStringLiteral("Quitter sans enregistrer les modifications de l'article ?")))
            return false;
        // The article dataset is closed before the text work stops and the settings are written.
        m_context.dataModule->Article().close();
    }
    stopTextWork();
    m_articleAuthors.clear();
    m_magazineIds.clear();
    m_clock->stop();
    SaveWindowPlacement(this, m_context.settings);
    // The settings are written last, after the window placement has been saved into them.
    writeSettings();
    return true;
}

void TMainForm::writeSettings()
{
    try {
        // A failed write is reported, but closing still goes ahead.
        WriteSettings(m_context.settings, m_context.settingsFile(), m_context.CurrentDossierId);
    } catch (const std::exception &e) {
        Dialogs::instance().error(this, QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- helpers

QString TMainForm::ClockText(const QTime &time, bool blink)
{
    // Example: 09:05:42 gives "09:05", and with blink set it gives "09 05". Because ClockTimer
    // flips blink on each tick, the colon flashes.
    QString text = time.toString(QStringLiteral("hh:mm:ss")).left(5);
    if (blink && text.size() > 2)
        text[2] = QLatin1Char(' ');
    return text;
}

QString TMainForm::EuroCurrencySymbol(const QString &symbol)
{
    return ::EuroCurrencySymbol(symbol);
}

QString TMainForm::pageName(int index) const
{
    QWidget *page = m_ui->AANotebook1->widget(index);
    // An index outside the notebook gives an empty name, which matches none of the page names.
    return page ? page->objectName() : QString();
}

QString TMainForm::titleText() const
{
    return QStringLiteral(" ") + AppConstants::Title + QLatin1Char(' ') + AppConstants::Version;
}

void TMainForm::setTitle(const QString &title)
{
    m_ui->Title->setText(title);
    // The label is the title bar drawn inside the window; CaptionFromTitle makes the window
    // manager's caption from the same text.
    setWindowTitle(CaptionFromTitle(title));
}

void TMainForm::showDossierName(const QString &name)
{
    // For a dossier named Presse, the title becomes the program title followed by " - Presse".
    setTitle(titleText() + QStringLiteral(" - ") + name);
}

void TMainForm::showError(const QString &message)
{
    Dialogs::instance().error(this, message);
}

bool TMainForm::runCommand(const std::function<void()> &command, bool waitCursor)
{
    return RunCommand(this, command, waitCursor);
}

void TMainForm::popupBelow(QMenu *menu, QWidget *button)
{
    // The menu opens 50 pixels below the button's top-left corner, in global coordinates.
    menu->popup(button->mapToGlobal(QPoint(0, 50)));
}

// ---------------------------------------------------------------- the open dossier

void TMainForm::OpenDossier(int id, const QString &name)
{
    // What other programs changed so far is read with the dossier.
    if (m_changeWatch)
        m_changeWatch->skipToNow();
    // Changes collected before this point are dropped, because opening the dossier reads the
    // current data.
    m_pendingChanges = WatchedChanges();
    showDossierName(name);
    if (m_context.dataModule) {
        // The numbering settings follow the dossier they were saved for.
        Settings stored = m_context.settings;
        // Only the four numbering settings are taken from the dossier's saved set; the rest of
        // m_context.settings stays as it was.
        ReadSettings(stored, m_context.settingsFile(), id);
        Settings &s = m_context.settings;
        s.AutoCalcCode = stored.AutoCalcCode;
        s.CodePrefix = stored.CodePrefix;
        s.CodeSufix = stored.CodeSufix;
        s.FormatCodeCount = stored.FormatCodeCount;
        try {
            // If opening fails, the error is shown, and the tree, the labels and the controls are
            // still refreshed for whatever state results.
            OpenDossierData(m_context, id);
        } catch (const DbError &e) {
            showError(e.message());
        }
    } else {
        // Without a data module, only the id is recorded.
        m_context.CurrentDossierId = id;
    }
    BuildBrowseTree();
    LoadCustomLabels();
    UpdateControls();
    // startTextWork does nothing when a queue is already running or when the window has not been
    // shown yet.
    startTextWork();
}

void TMainForm::CloseDossier()
{
    // The edit goes first: a dossier is not left with a change unsaved,
    // unless the user chooses to leave it.
    if (m_context.dataModule && !settleArticleEdit(QStringLiteral(
                                    "Fermer le dossier sans enregistrer les modifications de l'article ?")))
        return;
    leaveDossier();
}

void TMainForm::leaveDossier()
{
    // The title drops the dossier name and the General tab is selected before the dossier's data
    // is closed.
    setTitle(titleText());
    m_ui->TabNoteBook->setCurrentIndex(0);
    if (m_context.dataModule)
        runCommand([this] { CloseDossierData(m_context); });
    // The id becomes -1 even when closing the data reported an error, so the window treats the
    // dossier as closed from here on.
    m_context.CurrentDossierId = -1;
    m_pendingChanges = WatchedChanges();
    clearBrowseTree();
    LoadCustomLabels();
    UpdateControls();
}

void TMainForm::LoadCustomLabels()
{
    QLabel *const labels[] = {m_ui->Lab_Misc01, m_ui->Lab_Misc02, m_ui->Lab_Misc03, m_ui->Lab_Misc04,
                              m_ui->Lab_Misc05, m_ui->Lab_Misc06, m_ui->Lab_Misc07, m_ui->Lab_Misc08,
                              m_ui->Lab_Misc09, m_ui->Lab_Misc10, m_ui->Lab_Misc11, m_ui->Lab_Misc12};
    CustomLabels loaded;
    if (m_context.dataModule)
        runCommand([&] { loaded = ::LoadCustomLabels(m_context); });
    // QList::value gives an empty text for a missing index, so all twelve labels are set even when
    // fewer captions were loaded.
    for (int i = 0; i < 12; ++i)
        labels[i]->setText(loaded.misc.value(i));
    m_ui->Lab_Article_WebLink01->setText(WebLinkCaption(1, loaded.webLink1));
    m_ui->Lab_Article_WebLink02->setText(WebLinkCaption(2, loaded.webLink2));
}

// ApplySortOrder lives with the sort command, in src/gui/exchange/SortCommands.cpp.

// ---------------------------------------------------------------- browse tree
// Built and kept up to date in MainFormBrowseTree.cpp.

void TMainForm::ArticleSaved(qint64 id, const QString &caption)
{
    // The browse tree nodes of the saved article take its new caption.
    RenameArticleNodes(caption, id);
}

void TMainForm::ArticleAboutToBeDeleted(qint64 id)
{
    // The article's nodes are removed from the browse tree before its row goes.
    RemoveArticleNodes(QString(), id);
}

// ---------------------------------------------------------------- current article

void TMainForm::showArticleCaption()
{
    const Dataset &article = m_context.dataModule->Article();
    // An empty dataset, or a row being inserted, has no title to show yet.
    if (IsDataSetEmpty(article) || article.state() == Dataset::State::Insert)
        m_ui->Lab_ItemInfo->clear();
    else
        m_ui->Lab_ItemInfo->setText(FormatArticleTitle(article.asString(QStringLiteral("Title"))));
}

void TMainForm::ShowCurrentArticle()
{
    if (!m_context.dataModule)
        return;
    Dataset &article = m_context.dataModule->Article();
    // The tag is reset before the magazine is shown, so no tag from the previous article remains.
    m_ui->Ed_Magazine->setProperty("tag", -1);
    if (IsDataSetEmpty(article) || article.state() == Dataset::State::Insert)
        m_ui->Ed_Magazine->clear();
    else
        ShowMagazine();
    showArticleCaption();

    // Only the visible page is reloaded; the other pages reload when their tab is chosen.
    const QString page = pageName(m_ui->AANotebook1->currentIndex());
    if (page == kPageGeneral) {
        ReloadAuthors(-1);
    } else if (page == kPageDocuments) {
        ReloadImages();
        ReloadFiles();
    } else if (page == kPageEvents) {
        // The events dataset is closed first so that ReloadEvents reopens it on the new article's
        // key.
        m_context.dataModule->Event().close();
        ReloadEvents();
    }
}

void TMainForm::ShowMagazine()
{
    // A magazine deleted behind the article is detached here (saved with the next post).
    QString text;
    // A failed lookup leaves the field empty rather than showing a partial text.
    if (!runCommand([&] { text = ArticleMagazineText(m_context); }))
        text.clear();
    m_ui->Ed_Magazine->setText(text);
    // With the cursor at 0, the start of a long text is the part that shows.
    m_ui->Ed_Magazine->setCursorPosition(0);
}

// ReloadAuthors lives with the author links, in MainFormAuthors.cpp.

void TMainForm::ReloadEvents()
{
    if (!m_context.dataModule)
        return;
    TDataModule1 &dm = *m_context.dataModule;
    Dataset &article = dm.Article();
    Dataset &event = dm.Event();
    runCommand([&] {
        event.close();
        // With no current article, the event query is filtered on a reference of -1.
        if (IsDataSetEmpty(article) || article.currentKey() < 0)
            event.setWhere(QStringLiteral("WHERE Event.Id_Ref=-1"));
        else
            event.setWhere(QStringLiteral("WHERE Event.Id_Ref=") + QString::number(article.currentKey()));
        event.open();
    });
}

// ReloadImages and ReloadFiles live with the Documents page, in MainFormDocuments.cpp.

// ---------------------------------------------------------------- commands

void TMainForm::UpdateControls()
{
    const Ui::MainForm &ui = *m_ui;
    TDataModule1 *dm = m_context.dataModule.get();
    // A dossier counts as open only when there is a data module and an id of 0 or more.
    const bool open = m_context.CurrentDossierId >= 0 && dm != nullptr;
    Dataset *article = dm ? &dm->Article() : nullptr;
    // The record button is enabled only while the article is in edit state.
    ui.Btn_Record->setEnabled(article && article->isEditing());
    action("Popup_File_Refresh")->setEnabled(open);
    updateFullTextEntries();

    const char *const toolMenus[] = {"Menu_List", "Menu_Search", "Menu_Report", "Menu_Html",
                                     "Menu_Stat", "Menu_Lend",   "Menu_Param"};
    QWidget *const leftBar[] = {ui.Btn_List, ui.Btn_Report, ui.Btn_Html, ui.Btn_Search, ui.Btn_Stat};
    QWidget *const navigation[] = {ui.Btn_First, ui.Btn_Prior, ui.Btn_Next, ui.Btn_Last};
    QWidget *const fieldButtons[] = {ui.Btn_Language,        ui.Btn_Country,
                                     ui.Btn_Appreciation,    ui.Btn_Public,
                                     ui.Btn_Magazine,        ui.Btn_Subject,
                                     ui.Btn_PressDate,       ui.Btn_PressWeek,
                                     ui.Btn_PressMonth,      ui.Btn_Mark,
                                     ui.Btn_Format,          ui.Btn_Condition,
                                     ui.Btn_Select_Category, ui.Btn_Delete_Category,
                                     ui.Btn_Select_Location, ui.Btn_Delete_Location};
    QWidget *const miscButtons[] = {ui.Btn_Misc01, ui.Btn_Misc02, ui.Btn_Misc03, ui.Btn_Misc04,
                                    ui.Btn_Misc05, ui.Btn_Misc06, ui.Btn_Misc07, ui.Btn_Misc08,
                                    ui.Btn_Misc09, ui.Btn_Misc10};
    QWidget *const authorButtons[] = {ui.Btn_People_Add, ui.Btn_People_Edit, ui.Btn_People_Delete};
    QWidget *const documentButtons[] = {
        ui.Btn_Document_Img_Add,     ui.Btn_Document_Img_Edit, ui.Btn_Document_Img_Delete,
        ui.Btn_Document_Img_Exe,     ui.Btn_Document_Img_Save, ui.Btn_Document_File_Add,
        ui.Btn_Document_File_Delete, ui.Btn_Document_File_Exe, ui.Btn_Document_File_Save};
    const char *const toolEntries[] = {"Popup_Tools_Sort", "Popup_Tools_Import", "Popup_Tools_Export"};
    const char *const lendEntries[] = {"Popup_Lend_Lend", "Popup_Lend_Return", "Popup_Lend_History"};
    const char *const partialEntries[] = {"Popup_Search_Research_Result", "Popup_Report_List_Partial",
                                          "Popup_Report_List_Light_Partial", "Popup_Html_List_Partial"};
    auto enable = [](auto &widgets, bool on) {
        for (QWidget *w : widgets)
            w->setEnabled(on);
    };
    // action() asserts each name, so every entry listed here must have been registered by
    // createMenus or by one of the connect calls.
    auto enableEntries = [this](auto &names, bool on) {
        for (const char *name : names)
            action(name)->setEnabled(on);
    };

    enableEntries(toolMenus, open);
    updateFullTextControls(open);
    enableEntries(toolEntries, open);
    enable(leftBar, open);
    ui.Tree_Global->setEnabled(open);
    ui.AANotebook1->setEnabled(open);
    ui.TabNoteBook->setEnabled(open);
    enable(navigation, open);
    ui.Btn_Add->setEnabled(open);
    // A field button writes into the current article: none without one.
    const bool anyArticle = open && article->isOpen() && !IsDataSetEmpty(*article);
    enable(fieldButtons, anyArticle);
    enable(miscButtons, anyArticle);

    if (!open) {
        bool anyDossier = false;
        if (dm) {
            try {
                // Open is offered only when at least one dossier exists; a database error counts
                // as no dossier.
                anyDossier = DossierCount(m_context) > 0;
            } catch (const DbError &) {
                anyDossier = false;
            }
        }
        action("Popup_File_Open")->setEnabled(anyDossier);
        action("Popup_File_Add")->setEnabled(true);
        action("Popup_File_Close")->setEnabled(false);
        action("Popup_File_Edit")->setEnabled(false);
        action("Popup_File_Delete")->setEnabled(false);
        action("Popup_Tools_Copy")->setEnabled(false);
        ui.Btn_Delete->setEnabled(false);
        ui.Btn_Lend->setEnabled(false);
        enable(authorButtons, false);
        enable(documentButtons, false);
        return;
    }

    // One dossier at a time: to create another, the user closes this one first.
    action("Popup_File_Open")->setEnabled(true);
    action("Popup_File_Close")->setEnabled(true);
    action("Popup_File_Edit")->setEnabled(true);
    action("Popup_File_Delete")->setEnabled(true);
    action("Popup_File_Add")->setEnabled(false);
    enableEntries(partialEntries, hasSelectionCriteria());

    // At the ends of the list by position: the dataset's bof and eof flags
    // say where the last move stopped, not where the row is.
    const int count = article->recordCount();
    const int row = article->recNo();
    // recNo counts from 0. Example: with 5 rows and recNo 4, atEnd holds, so Next and Last are
    // disabled while First and Prior stay enabled; with no rows both ends hold.
    const bool atStart = count == 0 || row <= 0;
    const bool atEnd = count == 0 || row >= count - 1;
    ui.Btn_First->setEnabled(!atStart);
    ui.Btn_Prior->setEnabled(!atStart);
    ui.Btn_Next->setEnabled(!atEnd);
    ui.Btn_Last->setEnabled(!atEnd);

    QWidget *const articleControls[] = {ui.Btn_Delete,
                                        ui.Btn_Lend,
                                        ui.Btn_People_Add,
                                        ui.Btn_Event_Add,
                                        ui.Grid_Event,
                                        ui.Lab_Article_WebLink01,
                                        ui.Lab_Article_WebLink02,
                                        ui.Ed_WebLink1,
                                        ui.Ed_WebLink2,
                                        ui.Btn_Document_Img_Add,
                                        ui.Btn_Document_File_Add};
    if (IsDataSetEmpty(*article)) {
        enable(articleControls, false);
        enableEntries(lendEntries, false);
        action("Popup_Tools_Copy")->setEnabled(false);
        ui.Btn_Event_Edit->setEnabled(false);
        ui.Btn_Event_Delete->setEnabled(false);
        ui.Btn_WebLink1_Exe->setEnabled(false);
        ui.Btn_WebLink2_Exe->setEnabled(false);
        ui.Btn_Delete_Category->setEnabled(false);
        ui.Btn_Delete_Location->setEnabled(false);
        enable(authorButtons, false);
        enable(documentButtons, false);
        return;
    }

    enable(articleControls, true);
    enableEntries(lendEntries, true);
    action("Popup_Tools_Copy")->setEnabled(true);
    // The lending entries follow the State column: DISPONIBLE, in any letter case, enables
    // lending, and any other value enables returning.
    const bool available =
        article->asString(QStringLiteral("State")).toUpper() == QLatin1String("DISPONIBLE");
    action("Popup_Book_Lend_Lend")->setEnabled(available);
    action("Popup_Book_Lend_Return")->setEnabled(!available);
    ui.Btn_Delete_Category->setEnabled(!article->asString(QStringLiteral("Category")).isEmpty());
    ui.Btn_Delete_Location->setEnabled(!article->asString(QStringLiteral("Location")).isEmpty());
    const bool hasAuthors = !m_articleAuthors.isEmpty();
    ui.Btn_People_Edit->setEnabled(hasAuthors);
    ui.Btn_People_Delete->setEnabled(hasAuthors);
    // Events count only while the Events page has the dataset open, because that dataset is closed
    // when the page is left.
    const bool hasEvents = dm->Event().isOpen() && !IsDataSetEmpty(dm->Event());
    ui.Btn_Event_Edit->setEnabled(hasEvents);
    ui.Btn_Event_Delete->setEnabled(hasEvents);
    ui.Btn_WebLink1_Exe->setEnabled(!ui.Ed_WebLink1->text().isEmpty());
    ui.Btn_WebLink2_Exe->setEnabled(!ui.Ed_WebLink2->text().isEmpty());
    const QListWidget *images = ui.ListView_Document_Img;
    // An image button needs a current item that is also selected; a current item alone does not
    // enable the buttons.
    const bool imageSelected =
        images->count() > 0 && images->currentItem() != nullptr && images->currentItem()->isSelected();
    QWidget *const imageButtons[] = {ui.Btn_Document_Img_Edit, ui.Btn_Document_Img_Delete,
                                     ui.Btn_Document_Img_Exe, ui.Btn_Document_Img_Save};
    enable(imageButtons, imageSelected);
    const bool hasFiles = dm->MainDocumentFile().isOpen() && !IsDataSetEmpty(dm->MainDocumentFile());
    QWidget *const fileButtons[] = {ui.Btn_Document_File_Delete, ui.Btn_Document_File_Exe,
                                    ui.Btn_Document_File_Save};
    enable(fileButtons, hasFiles);
}

void TMainForm::TabNoteBookTabChange(int index)
{
    if (index < 0)
        return;
    // The page being left is read from m_currentPage before that member takes the new index.
    const QString leaving = pageName(m_currentPage);
    if (m_context.dataModule) {
        if (leaving == kPageDocuments) {
            // Leaving Documents closes the file dataset and clears the image list, and leaving
            // Events closes the events; the page being entered then reloads its own data.
            m_context.dataModule->MainDocumentFile().close();
            m_ui->ListView_Document_Img->clear();
        } else if (leaving == kPageEvents) {
            m_context.dataModule->Event().close();
        }
    }
    // The tab index is used directly as the notebook page index, which is why the tabs were added
    // in page order.
    m_ui->AANotebook1->setCurrentIndex(index);
    m_currentPage = index;
    const QString page = pageName(index);
    if (page == kPageGeneral) {
        ReloadAuthors(-1);
    } else if (page == kPageDocuments) {
        ReloadFiles();
        ReloadImages();
    } else if (page == kPageEvents) {
        ReloadEvents();
    }
    UpdateControls();
}

void TMainForm::ClockTimer()
{
    // The flag flips on each one-second tick, so the colon shows every other second.
    m_clockBlink = !m_clockBlink;
    m_ui->DigitalTime->setText(ClockText(QTime::currentTime(), m_clockBlink));
}

void TMainForm::SysExitBtnClick()
{
    // close() goes through closeEvent, so quitting from the menu asks about unsaved edits just as
    // the window's close button does.
    close();
}

void TMainForm::Btn_FirstClick()
{
    runCommand([this] { m_context.dataModule->Article().first(); });
}

void TMainForm::Btn_PriorClick()
{
    runCommand([this] { m_context.dataModule->Article().prior(); });
}

void TMainForm::Btn_NextClick()
{
    runCommand([this] { m_context.dataModule->Article().next(); });
}

void TMainForm::Btn_LastClick()
{
    runCommand([this] { m_context.dataModule->Article().last(); });
}

void TMainForm::Btn_RecordClick()
{
    // A refused row stays in edit state with the user's changes.
    runCommand([this] { m_context.dataModule->Article().post(); });
    // UpdateControls runs either way, so the record button follows whether the row has left edit
    // state.
    UpdateControls();
}

void TMainForm::Btn_AddClick()
{
    // The guard repeats the rule UpdateControls applies to the button, for calls that do not come
    // through it.
    if (m_context.CurrentDossierId < 0 || !m_context.dataModule)
        return;
    runCommand([this] { m_context.dataModule->Article().insert(); });
    // Selecting tab 0 goes through TabNoteBookTabChange when the tab changes, which reloads the
    // General page that holds the title edit.
    m_ui->TabNoteBook->setCurrentIndex(0);
    m_ui->Ed_Title->setFocus();
    UpdateControls();
}

void TMainForm::Btn_DeleteClick()
{
    if (!m_context.dataModule)
        return;
    TDataModule1 &dm = *m_context.dataModule;
    Dataset &article = dm.Article();
    if (IsDataSetEmpty(article))
        return;
    // The user must confirm; answering No leaves the dataset as it is.
    if (!Dialogs::instance().confirm(this, QStringLiteral("Confirmez-vous la suppression de cet article  ?")))
        return;
    try {
        dm.DeleteCurrentArticle();
    } catch (const DbError &e) {
        // Nothing was deleted: show the rows as they are.
        runCommand([&] { RequeryKeepPosition(article); });
        showError(e.message());
    }
    // The controls are updated whether the delete went through or not.
    UpdateControls();
}
