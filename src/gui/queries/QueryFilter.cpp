/*
 * Opens a dialog for one condition on one field. The field spec is parsed once, and its type
 * decides which operators and values are offered. Each change to the operator or the value checks
 * the pair again with ConditionValueAcceptable, and Ok is enabled only while that check passes.
 * The caller reads op() and value() after the dialog is accepted.
 */
#include "queries/QueryFilter.h"

#include "app/AppContext.h"
#include "queries/QueryResult.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "ui_QueryFilter.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TQueryFilter::TQueryFilter(AppContext &context, const QString &definitionDir, const DefinitionWords &words,
                           const QString &caption, const QString &spec, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::QueryFilter>())
{
    m_ui->setupUi(this);
    const FieldSpec field = FieldSpec::Parse(spec);
    m_type = field.type;
    m_ui->Ed_Field->setText(caption);

    // A yes/no field offers only equality and the two answers, and it never queries the database.
    if (m_type == FieldType::Bool) {
        m_ui->Ed_Operator->addItem(QStringLiteral("="));
        m_ui->Ed_Value->addItems({QStringLiteral("Oui"), QStringLiteral("Non")});
    } else {
        m_ui->Ed_Operator->addItems(ConditionOperators(m_type, words));
        // The values the dossier holds, to pick from; a field the
        // definition files cannot reach simply offers none.
        try {
            m_ui->Ed_Value->addItems(
                DistinctFieldValues(*context.database, definitionDir, spec, context.CurrentDossierId));
        } catch (const DbError &) {
        }
    }
    // Equality is chosen first and the value is left blank, so the user starts from an empty
    // condition.
    m_ui->Ed_Operator->setCurrentText(QStringLiteral("="));
    m_ui->Ed_Value->setCurrentText(QString());

    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Ed_Operator, &QComboBox::currentTextChanged, this, &TQueryFilter::updateOk);
    connect(m_ui->Ed_Value, &QComboBox::currentTextChanged, this, &TQueryFilter::updateOk);
    // The signals fire only on a change, so Ok is set once here to match the starting state.
    updateOk();
}

TQueryFilter::~TQueryFilter() = default;

QString TQueryFilter::op() const
{
    return m_ui->Ed_Operator->currentText();
}

QString TQueryFilter::value() const
{
    return m_ui->Ed_Value->currentText();
}

void TQueryFilter::updateOk()
{
    m_ui->Btn_Ok->setEnabled(ConditionValueAcceptable(m_type, op(), value()));
}
