#pragma once

#include "search/KeywordSearch.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>

// Reads the result rows of some articles, in the order of their keys.
using KeywordRowLoader = std::function<QList<KeywordResultRow>(const QList<qint64> &ids)>;

// The result of a keyword search as a read-only table for grids: one row
// per matching article, the columns of KeywordColumn under their captions.
// The article's Id is not a column; idAt() gives it. Given the keys and a
// loader, the rows are read a page at a time as the grid shows them, so
// that a search finding thousands of articles shows its first rows at once.
class KeywordResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageSize = 64;

    explicit KeywordResultModel(QObject *parent = nullptr);

    void setIds(QList<qint64> ids, KeywordRowLoader loader);
    void setRows(const QList<KeywordResultRow> &rows);
    void clear() { setRows({}); }
    const QList<qint64> &ids() const { return m_ids; }
    // -1 when the row does not exist.
    qint64 idAt(int row) const;
    // The row, read with its page when needed; nullptr when it does not
    // exist or could not be read.
    const KeywordResultRow *rowAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<qint64> m_ids;
    KeywordRowLoader m_loader;
    // Rows read so far, by key.
    mutable QHash<qint64, KeywordResultRow> m_rows;
    mutable QHash<int, bool> m_pagesRead;
};
