#pragma once

#include "queries/QueryBuilder.h"

class QComboBox;

// "  Création de statistique": the query builder's lists for the extra list
// fields and the conditions, plus the reference field and the kind of
// statistic (a count, or the sum of a numeric field).
class TStatBuilder : public TQueryBuilder
{
    Q_OBJECT
public:
    explicit TStatBuilder(AppContext &context, QWidget *parent = nullptr);

    void setDefinition(const QStringList &definition) override;
    QString countColumn() const { return m_countColumn; }

protected:
    bool okAllowed() const override;
    QStringList buildDefinition() const override;
    std::unique_ptr<TQueryFilter> createFilter(const QString &caption, const QString &spec) override;

private:
    void Btn_StatFieldClick();
    void Ed_TypeStatChange();

    QString m_countField; // the [COUNT FIELD] default
    QString m_countColumn;
    QString m_statField;
    QLineEdit *m_statEdit = nullptr;
    QComboBox *m_kind = nullptr;
};
