/*
 * Builds the fast-search window at run time: fifteen grid rows, each with a read-only field box
 * and operator box, an editable value box, and a "..." picker button beside each. Field captions
 * come from the current dossier's free-field labels. The pickers open drop lists of fields,
 * operators or stored values, and pressing Enter in a box does the same. Ok is enabled only while
 * some value is entered and every entered value passes its field's check. Ok then rewrites the
 * context's fast-search store from all rows.
 */
#include "search/FastSearchEngine.h"

#include "app/AppContext.h"
#include "main/StrList.h"
#include "search/Criteria.h"
#include "search/CriteriaSearch.h"
#include "storage/DataModule1.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_FastSearchEngine.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton *pickerButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    // With no focus, the buttons are skipped, so Tab moves only among the boxes.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QString rowName(const char *prefix, int row)
{
    // The row number is one-based and padded to two digits: prefix "Ed_Field" with row 0 gives
    // "Ed_Field01", and row 14 gives "Ed_Field15".
    return QLatin1String(prefix) + QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

TFastSearchEngine::TFastSearchEngine(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_ui(std::make_unique<Ui::FastSearchEngine>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Recherche rapide")));
    QStringList labels;
    // Without a database the label list stays empty, and CriteriaCaptions is given no free-field
    // labels.
    if (m_context.database)
        RunCommand(this, [&] { labels = FreeFieldLabels(*m_context.database, m_context.CurrentDossierId); });
    m_captions = CriteriaCaptions(labels);
    const QStringList initial = FastSearchInitialCaptions();
    // initial.at(i) needs FastSearchInitialCaptions to return at least RowCount captions.
    for (int i = 0; i < RowCount; ++i)
        addRow(i, initial.at(i));
    // Only the field and value columns stretch; the operator and button columns keep their own
    // widths.
    m_ui->Grid_Criteria->setColumnStretch(0, 3);
    m_ui->Grid_Criteria->setColumnStretch(4, 3);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TFastSearchEngine::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TFastSearchEngine::reject);
    UpdateOkButton();
}

TFastSearchEngine::~TFastSearchEngine() = default;

void TFastSearchEngine::addRow(int index, const QString &caption)
{
    Row row;
    row.field = new QLineEdit(caption, this);
    row.field->setObjectName(rowName("Ed_Field", index));
    row.field->setReadOnly(true);
    row.op = new QLineEdit(QStringLiteral("="), this);
    row.op->setObjectName(rowName("Ed_Operator", index));
    row.op->setReadOnly(true);
    row.op->setMaxLength(12);
    row.op->setMaximumWidth(70);
    row.value = new QLineEdit(this);
    row.value->setObjectName(rowName("Ed_Value", index));
    QToolButton *fieldButton = pickerButton(this, rowName("Btn_Field", index));
    QToolButton *opButton = pickerButton(this, rowName("Btn_Operator", index));
    QToolButton *valueButton = pickerButton(this, rowName("Btn_Value", index));
    QGridLayout *grid = m_ui->Grid_Criteria;
    const int line = index + 1;
    grid->addWidget(row.field, line, 0);
    grid->addWidget(fieldButton, line, 1);
    grid->addWidget(row.op, line, 2);
    grid->addWidget(opButton, line, 3);
    grid->addWidget(row.value, line, 4);
    grid->addWidget(valueButton, line, 5);
    m_rows.append(row);

    // index is captured by value, so each button addresses its own row in m_rows.
    connect(fieldButton, &QToolButton::clicked, this, [this, index] { Btn_FieldClick(index); });
    connect(opButton, &QToolButton::clicked, this, [this, index] { Btn_OperatorClick(index); });
    connect(valueButton, &QToolButton::clicked, this, [this, index] { Btn_ValueClick(index); });
    // Enter in a box opens its picker.
    connect(row.field, &QLineEdit::returnPressed, this, [this, index] { Btn_FieldClick(index); });
    connect(row.op, &QLineEdit::returnPressed, this, [this, index] { Btn_OperatorClick(index); });
    connect(row.value, &QLineEdit::returnPressed, this, [this, index] { Btn_ValueClick(index); });
    // Only field and value changes affect Ok, because the operator is not part of the check.
    connect(row.field, &QLineEdit::textChanged, this, &TFastSearchEngine::UpdateOkButton);
    connect(row.value, &QLineEdit::textChanged, this, &TFastSearchEngine::UpdateOkButton);
}

void TFastSearchEngine::Btn_FieldClick(int row)
{
    ShowDropList(m_rows.at(row).field, false, m_captions);
}

void TFastSearchEngine::Btn_OperatorClick(int row)
{
    ShowDropList(m_rows.at(row).op, false,
                 QStringList{QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"),
                             QStringLiteral(">="), QStringLiteral("<=")});
}

void TFastSearchEngine::Btn_ValueClick(int row)
{
    // Without a data module the value picker does nothing.
    if (!m_context.dataModule)
        return;
    QStringList values;
    if (RunCommand(this, [&] {
            // The values offered are those of the field currently shown in the row, within the
            // current dossier.
            values = CriterionValues(m_context.dataModule->Query(), m_rows.at(row).field->text(),
                                     m_context.CurrentDossierId);
        }))
        ShowDropList(m_rows.at(row).value, false, values);
}

void TFastSearchEngine::UpdateOkButton()
{
    // A value that fails its check keeps the search from starting, and so
    // does a window without any value.
    bool anyValue = false;
    bool anyWrong = false;
    // For example, one row with a valid value and another whose value fails its check leaves Ok
    // disabled; rows with an empty value are ignored.
    for (const Row &row : m_rows) {
        const QString value = row.value->text();
        if (value.isEmpty())
            continue;
        anyValue = true;
        if (!CriterionValueIsValid(row.field->text(), value))
            anyWrong = true;
    }
    m_ui->Btn_Ok->setEnabled(anyValue && !anyWrong);
}

void TFastSearchEngine::Btn_OkClick()
{
    // The method acts only under the same conditions that enable the button.
    if (!m_ui->Btn_Ok->isEnabled())
        return;
    FastSearchStore &store = m_context.fastSearch;
    // The store is cleared and then every row is written, empty ones included, so nothing from an
    // earlier search remains.
    store.clear();
    for (int i = 0; i < RowCount; ++i)
        store.setRow(i, m_rows.at(i).field->text(), m_rows.at(i).value->text(), m_rows.at(i).op->text());
    accept();
}
