#pragma once

#include "queries/QueryDefinition.h"

#include <QDialog>

#include <memory>

class AppContext;

namespace Ui {
class QueryFilter;
}

// "  Filtre": one condition on a field: an operator from the list offered
// for its type and a value, typed or chosen among the dossier's values.
class TQueryFilter : public QDialog
{
    Q_OBJECT
public:
    // `definitionDir` holds DataBase.def; `words` gives the word operators.
    TQueryFilter(AppContext &context, const QString &definitionDir, const DefinitionWords &words,
                 const QString &caption, const QString &spec, QWidget *parent = nullptr);
    ~TQueryFilter() override;

    QString op() const;
    QString value() const;

private:
    void updateOk();

    std::unique_ptr<Ui::QueryFilter> m_ui;
    FieldType m_type;
};
