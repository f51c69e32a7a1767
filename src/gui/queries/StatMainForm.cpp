/*
 * Sets up the query viewer with three tabs: the pie with its label, rotation and print controls,
 * the statistic's table page and the list page. runNode reads the selected definition and runs it,
 * then feeds the table rows to the chart. It also renders both pages as HTML, shows them and
 * writes them to two temporary files. temporaryPage and exportTextOfPage choose between the two
 * pages by the current tab, and UpdateButtons recomputes the export text on every tab change. So
 * the export always acts on the page being shown, and on the chart tab it is hidden.
 */
#include "queries/StatMainForm.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "queries/DefinitionTree.h"
#include "queries/QueryResult.h"
#include "queries/StatBuilder.h"
#include "queries/StatChart.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "toolkit/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

TStatMainForm::TStatMainForm(AppContext &context, QWidget *parent)
    : TQueryMainForm(context, QueryTreeKind::Statistics, parent)
{
    setObjectName(QStringLiteral("StatMainForm"));
    const LanguageTexts texts = LanguageTexts::ForProgram(context.paths.programDir);
    // Tab captions come from the language texts by tab index, with the French text as the
    // fallback.
    auto tabText = [&texts](int i, const char *def) {
        return texts.text(QStringLiteral("StatMainForm"), QStringLiteral("TabNoteBook.TabsList[%1]").arg(i),
                          QString::fromUtf8(def));
    };

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabNoteBook"));
    auto *chartPage = new QWidget(m_tabs);
    m_chart = new TStatChart(chartPage);
    m_chart->setObjectName(QStringLiteral("DBChart"));
    m_mark = new QComboBox(chartPage);
    m_mark->setObjectName(QStringLiteral("Ed_Mark"));
    m_mark->addItems({QStringLiteral(" Pourcentage"), QStringLiteral(" Valeur")});
    auto *rotation = new QPushButton(QStringLiteral("Rotation"), chartPage);
    rotation->setObjectName(QStringLiteral("Btn_Rotation"));
    rotation->setToolTip(QStringLiteral("Rotation"));
    rotation->setAutoDefault(false);
    auto *printer = new QPushButton(QStringLiteral("Imprimer"), chartPage);
    printer->setObjectName(QStringLiteral("Btn_Printer"));
    printer->setAutoDefault(false);
    auto *chartLayout = new QVBoxLayout(chartPage);
    chartLayout->addWidget(m_chart, 1);
    auto *chartButtons = new QHBoxLayout;
    chartButtons->addWidget(new QLabel(QStringLiteral("Étiquettes"), chartPage));
    chartButtons->addWidget(m_mark);
    chartButtons->addStretch();
    chartButtons->addWidget(rotation);
    chartButtons->addWidget(printer);
    chartLayout->addLayout(chartButtons);
    m_statBrowser = new QTextBrowser(m_tabs);
    m_statBrowser->setObjectName(QStringLiteral("WebBrowser_Stat"));
    m_listBrowser = new QTextBrowser(m_tabs);
    m_listBrowser->setObjectName(QStringLiteral("WebBrowser_Result"));
    m_tabs->addTab(chartPage, tabText(0, "Statistique graphique"));
    m_tabs->addTab(m_statBrowser, tabText(1, "Statistique texte"));
    m_tabs->addTab(m_listBrowser, tabText(2, "Toute la liste"));

    // The lookup of Btn_Print below, and the calls to UpdateButtons, use the buttons that build()
    // lays out, so they must come after it.
    build(m_tabs, QStringLiteral("Ajouter une s&tatistique"));
    // After build(): the layout it sets up carries the query viewer's title.
    setWindowTitle(QStringLiteral("  Visualiseur de statistiques"));
    // The chart has its own print button; the page browsers are exported.
    findChild<QPushButton *>(QStringLiteral("Btn_Print"))->hide();

    connect(m_tabs, &QTabWidget::currentChanged, this, &TStatMainForm::UpdateButtons);
    connect(m_mark, &QComboBox::currentTextChanged, this, &TStatMainForm::Ed_MarkChange);
    connect(rotation, &QPushButton::clicked, this, &TStatMainForm::Btn_RotationClick);
    connect(printer, &QPushButton::clicked, this, &TStatMainForm::Btn_PrinterClick);
    // Sets the first tab's button state before any tab change or selection happens.
    UpdateButtons();
}

std::unique_ptr<TQueryBuilder> TStatMainForm::createBuilder()
{
    return std::make_unique<TStatBuilder>(m_context, this);
}

QString TStatMainForm::noSelectionTitle() const
{
    return QStringLiteral("Sélectionnez une statistique");
}

QString TStatMainForm::temporaryPage() const
{
    // Tab 1, the text statistic, maps to StatTmp1; the chart tab and the list tab both map to
    // StatTmp2. Before the tab widget exists, StatTmp2 is given.
    return QDir::tempPath() + (m_tabs && m_tabs->currentIndex() == 1 ? QStringLiteral("/StatTmp1.Html")
                                                                     : QStringLiteral("/StatTmp2.Html"));
}

void TStatMainForm::clearResult()
{
    // Does nothing until the constructor has made the chart and the browsers.
    if (!m_chart)
        return;
    m_chart->clear();
    m_found->clear();
    m_statBrowser->clear();
    m_listBrowser->clear();
    m_statText.clear();
    m_listText.clear();
    m_exportText.clear();
}

void TStatMainForm::runNode(qint64 key, const QString &title)
{
    // The tree stays disabled while the statistic runs, so no other node can be started meanwhile.
    // It is enabled again on both the success path and the failure path.
    m_tree->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clearResult();
    try {
        // An empty definition skips the run: the result stays cleared and only the title is set.
        const QString definition = ReadQueryDefinition(*m_context.database, m_kind, key);
        if (!definition.isEmpty()) {
            const StatisticRun run =
                RunStatisticDefinition(*m_context.database, m_context.paths.statDir,
                                       LanguageTexts::ForProgram(m_context.paths.programDir), definition,
                                       m_context.CurrentDossierId, true);
            // Only rows with a non-empty second column become slices, with column 0 as the label.
            // A row ("Paris", "12") gives ("Paris", 12.0), and a row ("Total", "") is left out of
            // the pie.
            QList<QPair<QString, double>> values;
            for (const QStringList &row : run.table.rows) {
                if (!row.value(1).isEmpty())
                    values.append({row.value(0), row.value(1).toDouble()});
            }
            m_chart->setValues(values);
            const QString statPage = StatisticPageHtml(title, run.table);
            const QString listPage = StatisticListPageHtml(title, run.list);
            QString error;
            // The pages stay in the temporary folder for the HTML export.
            WriteResultFile(QDir::tempPath() + QStringLiteral("/StatTmp1.Html"), statPage, error,
                            WritePurpose::WorkFile);
            WriteResultFile(QDir::tempPath() + QStringLiteral("/StatTmp2.Html"), listPage, error,
                            WritePurpose::WorkFile);
            m_statBrowser->setHtml(statPage);
            m_listBrowser->setHtml(listPage);
            m_statText = ResultText(run.table);
            m_listText = ResultText(run.list);
            // Computed after both texts are set, so it follows whichever tab is showing now.
            m_exportText = exportTextOfPage();
            m_found->setText(FoundArticlesText(run.articles));
        }
        m_resultTitle->setText(title);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // A DbError supplies its own message; any other exception gives its what() text.
        const auto *db = dynamic_cast<const DbError *>(&e);
        m_tree->setEnabled(true);
        m_resultTitle->setText(noSelectionTitle());
        showRunFailure(title, db ? db->message() : QString::fromUtf8(e.what()));
    }
    // Runs after the catch too, so the tree is usable again however the run ended.
    m_tree->setEnabled(true);
}

QString TStatMainForm::exportTextOfPage() const
{
    return m_tabs->currentIndex() == 1 ? m_statText : m_listText;
}

void TStatMainForm::UpdateButtons()
{
    TQueryMainForm::UpdateButtons();
    if (!m_tabs)
        return;
    // Tab 0 is the chart. It has its own print button, so the export button is hidden there.
    const bool chartPage = m_tabs->currentIndex() == 0;
    // Printing and rotation need a saved statistic selected in the tree, not a folder.
    const bool statistic = isQuery(m_tree->currentItem());
    auto *exportButton = findChild<QPushButton *>(QStringLiteral("Btn_Export"));
    exportButton->setVisible(!chartPage);
    for (const char *name : {"Btn_Printer", "Btn_Rotation"})
        findChild<QPushButton *>(QLatin1String(name))->setEnabled(statistic);
    // Keeps the export text in step with the tab, so export acts on the page shown.
    m_exportText = exportTextOfPage();
}

void TStatMainForm::Ed_MarkChange()
{
    // Compares against the item text including its leading space. The other item, " Valeur",
    // selects value labels.
    m_chart->setMarks(m_mark->currentText() == QStringLiteral(" Pourcentage") ? TStatChart::Marks::Percentage
                                                                              : TStatChart::Marks::Value);
}

void TStatMainForm::Btn_RotationClick()
{
    const LanguageTexts texts = LanguageTexts::ForProgram(m_context.paths.programDir);
    // Toggles rotation. The tooltip then names what the next click will do: "Rotation OFF" while
    // the pie turns.
    const bool on = !m_chart->isRotating();
    m_chart->setRotating(on);
    findChild<QPushButton *>(QStringLiteral("Btn_Rotation"))
        ->setToolTip(on ? texts.text(QStringLiteral("StatMainForm"), QStringLiteral("String7"),
                                     QStringLiteral("Rotation OFF"))
                        : texts.text(QStringLiteral("StatMainForm"), QStringLiteral("String8"),
                                     QStringLiteral("Rotation ON")));
}

void TStatMainForm::Btn_PrinterClick()
{
    // Printing runs inside RunCommand with its wait-cursor flag set. print throws when the painter
    // cannot begin on the printer.
    RunCommand(
        this,
        [this] {
            // A default QPrinter with no print dialog. The page title is the result title label.
            QPrinter printer;
            m_chart->print(printer, m_resultTitle->text());
        },
        true);
}

void TStatMainForm::done(int result)
{
    // Stops the timer before the form closes, so rotate no longer updates the chart.
    m_chart->setRotating(false);
    TQueryMainForm::done(result);
}
