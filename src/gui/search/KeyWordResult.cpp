/*
 * Shows a keyword search's article ids in a grid whose columns cannot be clicked, with a
 * found-count label beside the buttons; the model reads the rows through the loader it is given.
 * setResult replaces the rows and selects the first one. updateButtons ties Ok and the label to
 * the row count, and runs again each time the window is activated. Ok and a double-click both emit
 * articleChosen for the current row; Ok then closes the window with accept.
 */
#include "search/KeyWordResult.h"

#include "queries/QueryResult.h"
#include "storage/TextHelpers.h"
#include "toolkit/SortedGrid.h"
#include "ui_KeyWordResult.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>

TKeyWordResult::TKeyWordResult(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::KeyWordResult>())
    , m_model(new KeywordResultModel(this))
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("TKeyWordResult"));
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Résultat des documents répondant aux mots clés")));
    setSizeGripEnabled(true);
    setModal(false);

    QTableView *grid = m_ui->Grid_Result;
    grid->setModel(m_model);
    // The rows keep the order of the search: no column re-sorts them.
    SortedColumnDelegate *delegate = SetUpSortedGrid(grid, {});
    delegate->setRightAlignedColumns(
        {int(KeywordColumn::PressNumber), int(KeywordColumn::PressWeek), int(KeywordColumn::PressYear)});
    grid->horizontalHeader()->setSectionsClickable(false);
    KeepColumnsFitted(grid);

    // How many articles the search found, at the left of the buttons.
    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("Lab_Found"));
    // Index 0 puts the count before the buttons already in the layout.
    m_ui->Layout_Buttons->insertWidget(0, m_found);

    connect(grid, &QTableView::doubleClicked, this, &TKeyWordResult::Grid_ResultDblClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TKeyWordResult::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateButtons();
}

TKeyWordResult::~TKeyWordResult() = default;

void TKeyWordResult::setResult(QList<qint64> ids, KeywordRowLoader loader)
{
    m_model->setIds(std::move(ids), std::move(loader));
    // Selecting row 0 gives currentId a row before the user clicks one.
    if (m_model->rowCount() > 0)
        m_ui->Grid_Result->selectRow(0);
    updateButtons();
}

void TKeyWordResult::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Only gaining activation refreshes; losing it does not.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        updateButtons();
}

void TKeyWordResult::updateButtons()
{
    m_ui->Btn_Ok->setEnabled(m_model->rowCount() > 0);
    m_found->setText(FoundArticlesText(m_model->rowCount()));
}

qint64 TKeyWordResult::currentId() const
{
    // Callers treat a negative id as no article chosen.
    return m_model->idAt(m_ui->Grid_Result->currentIndex().row());
}

void TKeyWordResult::Btn_OkClick()
{
    const qint64 id = currentId();
    if (id >= 0)
        Q_EMIT articleChosen(id);
    // Closes even when no article was emitted.
    accept();
}

void TKeyWordResult::Grid_ResultDblClick()
{
    const qint64 id = currentId();
    if (id >= 0)
        Q_EMIT articleChosen(id);
}
