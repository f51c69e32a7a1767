#include "search/KeywordResultModel.h"

KeywordResultModel::KeywordResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void KeywordResultModel::setRows(QList<KeywordResultRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

qint64 KeywordResultModel::idAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return -1;
    return m_rows[row].Id;
}

int KeywordResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int KeywordResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : KeywordColumnCount;
}

QVariant KeywordResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= KeywordColumnCount)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows[index.row()].values[size_t(index.column())];
    return {};
}

QVariant KeywordResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < KeywordColumnCount)
        return KeywordColumnCaptions().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
