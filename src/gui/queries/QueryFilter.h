#pragma once

#include "queries/QueryDefinition.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QLabel;
class QPushButton;

// "  Filtre": one condition on a field: an operator from the list offered
// for its type and a value, typed or chosen among the dossier's values.
class TQueryFilter : public QDialog
{
    Q_OBJECT
public:
    // `definitionDir` holds DataBase.def; `words` gives the word operators.
    TQueryFilter(AppContext &context, const QString &definitionDir, const DefinitionWords &words,
                 const QString &caption, const QString &spec, QWidget *parent = nullptr);

    QString op() const;
    QString value() const;

private:
    void updateOk();

    FieldType m_type;
    QLabel *m_field;
    QComboBox *m_operator;
    QComboBox *m_value;
    QPushButton *m_ok;
};
