/*
 * Builds a statistic definition: the query builder's field and condition lists plus a reference
 * field and a statistic type, where the type maps to a count column. The base constructor sets up
 * the shared lists from the statistics folder and words. This file adds a row for the reference
 * field and the type to the base dialog's extra area. The count field read from the database
 * definition file is the default column for a loaded definition that names none. The overridden
 * hooks restore, require and write the statistic parts.
 */
#include "queries/StatBuilder.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "queries/StatFilter.h"
#include "storage/DbError.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TStatBuilder::TStatBuilder(AppContext &context, QWidget *parent)
    : TQueryBuilder(context, context.paths.statDir, QStringLiteral("Stat"),
                    DefinitionWords::ForStatistics(LanguageTexts::ForProgram(context.paths.programDir)),
                    parent)
{
    setObjectName(QStringLiteral("StatBuilder"));
    setWindowTitle(QStringLiteral("  Création de statistique"));
    try {
        // m_dir is the statistics folder given to the base; if the read fails, m_countField stays
        // empty.
        m_countField = DatabaseDef::Read(m_dir + DatabaseDef::FileName()).countField;
    } catch (const DbError &) {
        // Without the file the statistic cannot run either; the run says why.
    }
    auto *statButton = new QPushButton(QStringLiteral(" Champ de référence  "), this);
    statButton->setObjectName(QStringLiteral("Btn_StatField"));
    statButton->setAutoDefault(false);
    m_statEdit = new QLineEdit(this);
    m_statEdit->setObjectName(QStringLiteral("Ed_StatField"));
    m_statEdit->setReadOnly(true);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("Ed_TypeStat"));
    m_kind->addItems(StatisticKinds(m_fieldLines, LanguageTexts::ForProgram(m_context.paths.programDir)));
    auto *row = new QHBoxLayout;
    row->addWidget(statButton);
    row->addWidget(m_statEdit, 1);
    row->addWidget(new QLabel(QStringLiteral("Type"), this));
    row->addWidget(m_kind);
    m_extra->addLayout(row);
    // Relies on the base dialog holding a label named Lab_Title, which is reworded here for
    // statistics.
    findChild<QLabel *>(QStringLiteral("Lab_Title"))->setText(QStringLiteral("Nom de la statistique"));

    connect(statButton, &QPushButton::clicked, this, &TStatBuilder::Btn_StatFieldClick);
    connect(m_kind, &QComboBox::currentTextChanged, this, &TStatBuilder::Ed_TypeStatChange);
    // Called once so m_countColumn matches the type shown first, since the signal fires only on a
    // change.
    Ed_TypeStatChange();
}

void TStatBuilder::Ed_TypeStatChange()
{
    m_countColumn = CountColumnOfKind(m_kind->currentText(), m_fieldLines,
                                      LanguageTexts::ForProgram(m_context.paths.programDir), m_countField);
}

void TStatBuilder::Btn_StatFieldClick()
{
    const QString spec = selectedTreeSpec();
    // A folder node gives an empty spec and is ignored.
    if (spec.isEmpty())
        return;
    m_statField = spec;
    m_statEdit->setText(QStringLiteral("  ") + FieldSpec::Parse(spec).caption);
    UpdateButtons();
}

void TStatBuilder::setDefinition(const QStringList &definition)
{
    // The base restores the title and lists first; an empty definition then leaves the statistic
    // row blank.
    TQueryBuilder::setDefinition(definition);
    if (definition.isEmpty())
        return;
    const Definition parsed = Definition::Parse(definition.join(QLatin1Char('\n')));
    m_statField = parsed.statField;
    m_statEdit->setText(QStringLiteral("  ") + FieldSpec::Parse(m_statField).caption);
    const QString column = parsed.countColumn.isEmpty() ? m_countField : parsed.countColumn;
    const QString kind =
        KindOfCountColumn(column, m_fieldLines, LanguageTexts::ForProgram(m_context.paths.programDir));
    // A column that matches none of the offered types still has its type added, so the loaded
    // choice can be shown.
    if (m_kind->findText(kind) < 0)
        m_kind->addItem(kind);
    m_kind->setCurrentText(kind);
    // Setting the text can fire Ed_TypeStatChange, which works the column out again from the type.
    // Assigning after it keeps the column the definition named.
    m_countColumn = column;
    UpdateButtons();
}

bool TStatBuilder::okAllowed() const
{
    // A statistic needs only a title and a reference field to be accepted.
    return !m_title->text().isEmpty() && !m_statField.isEmpty();
}

QStringList TStatBuilder::buildDefinition() const
{
    return BuildStatisticDefinition(m_statField, m_countColumn, m_lists);
}

std::unique_ptr<TQueryFilter> TStatBuilder::createFilter(const QString &caption, const QString &spec)
{
    // Conditions here use the statistic filter dialog, which is not given the definition folder or
    // words.
    return std::make_unique<TStatFilter>(m_context, caption, spec, this);
}
