#pragma once

#include "search/KeywordSearch.h"

#include <QAbstractTableModel>

// The result of a keyword search as a read-only table for grids: one row
// per matching article, the columns of KeywordColumn under their captions.
// The article's Id is not a column; idAt() gives it.
class KeywordResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit KeywordResultModel(QObject *parent = nullptr);

    void setRows(QList<KeywordResultRow> rows);
    void clear() { setRows({}); }
    const QList<KeywordResultRow> &rows() const { return m_rows; }
    // -1 when the row does not exist.
    qint64 idAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<KeywordResultRow> m_rows;
};
