#include "queries/QueryFilter.h"

#include "app/AppContext.h"
#include "queries/DefinitionFiles.h"
#include "queries/QuerySql.h"
#include "storage/Database.h"
#include "storage/DbError.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>

TQueryFilter::TQueryFilter(AppContext &context, const QString &definitionDir, const DefinitionWords &words,
                           const QString &caption, const QString &spec, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("QueryFilter"));
    setWindowTitle(QStringLiteral("  Filtre"));
    const FieldSpec field = FieldSpec::Parse(spec);
    m_type = field.type;

    m_field = new QLabel(caption, this);
    m_field->setObjectName(QStringLiteral("Ed_Field"));
    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("Ed_Operator"));
    m_value = new QComboBox(this);
    m_value->setObjectName(QStringLiteral("Ed_Value"));
    m_value->setEditable(true);
    m_value->setMinimumWidth(220);

    if (m_type == FieldType::Bool) {
        m_operator->addItem(QStringLiteral("="));
        m_value->addItems({QStringLiteral("Oui"), QStringLiteral("Non")});
    } else {
        m_operator->addItems(ConditionOperators(m_type, words));
        // The values the dossier holds, to pick from; a field the
        // definition files cannot reach simply offers none.
        try {
            const DatabaseDef database = DatabaseDef::Read(definitionDir + DatabaseDef::FileName());
            QSqlQuery query =
                context.database->select(DistinctValuesSql(field, database, context.CurrentDossierId));
            while (query.next()) {
                const QString text = query.value(0).toString();
                if (!text.isEmpty())
                    m_value->addItem(text);
            }
        } catch (const DbError &) {
        }
    }
    m_operator->setCurrentText(QStringLiteral("="));
    m_value->setCurrentText(QString());

    m_ok = new QPushButton(QStringLiteral(" &Ok"), this);
    m_ok->setObjectName(QStringLiteral("Btn_Ok"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral(" &Annuler"), this);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Champ"), this), 0, 0);
    grid->addWidget(m_field, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Opérateur"), this), 1, 0);
    grid->addWidget(m_operator, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Valeur"), this), 2, 0);
    grid->addWidget(m_value, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_operator, &QComboBox::currentTextChanged, this, &TQueryFilter::updateOk);
    connect(m_value, &QComboBox::currentTextChanged, this, &TQueryFilter::updateOk);
    updateOk();
}

QString TQueryFilter::op() const
{
    return m_operator->currentText();
}

QString TQueryFilter::value() const
{
    return m_value->currentText();
}

void TQueryFilter::updateOk()
{
    m_ok->setEnabled(ConditionValueAcceptable(m_type, op(), value()));
}
