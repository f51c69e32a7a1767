/*
 * Serves keyword-search results to a grid in one of two ways: rows given whole through setRows, or
 * keys plus a loader that reads rows lazily in pages of PageSize. rowAt is where a missing page is
 * read, with data() calling it for each cell, so a const paint fills the mutable row cache and
 * page marks. Both setters reset that state inside beginResetModel/endResetModel, so views drop
 * what they held.
 */
#include "search/KeywordResultModel.h"

#include <exception>

KeywordResultModel::KeywordResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void KeywordResultModel::setIds(QList<qint64> ids, KeywordRowLoader loader)
{
    beginResetModel();
    m_ids = std::move(ids);
    m_loader = std::move(loader);
    // Cached rows and page marks describe the previous key list. If they were kept, a key found
    // again would show stale data and its page would never be reread.
    m_rows.clear();
    m_pagesRead.clear();
    endResetModel();
}

void KeywordResultModel::setRows(const QList<KeywordResultRow> &rows)
{
    beginResetModel();
    m_ids.clear();
    m_loader = {};
    m_rows.clear();
    m_pagesRead.clear();
    // Every row is cached here and no loader is kept, so rowAt never reads a page for a model
    // filled this way.
    for (const KeywordResultRow &row : rows) {
        m_ids.append(row.Id);
        m_rows.insert(row.Id, row);
    }
    endResetModel();
}

qint64 KeywordResultModel::idAt(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return -1;
    return m_ids[row];
}

const KeywordResultRow *KeywordResultModel::rowAt(int row) const
{
    const qint64 id = idAt(row);
    if (id < 0)
        return nullptr;
    auto it = m_rows.constFind(id);
    // Example: row 130 with PageSize 64 is in page 2, which covers keys 128 to 191. mid() shortens
    // the last page when fewer keys remain. A page is read at most once, even when the loader
    // throws.
    if (it == m_rows.constEnd() && m_loader && !m_pagesRead.contains(row / PageSize)) {
        const int page = row / PageSize;
        // Marked first: a page that cannot be read is not asked for again
        // at every paint.
        m_pagesRead.insert(page, true);
        try {
            for (KeywordResultRow &loaded : m_loader(m_ids.mid(qsizetype(page) * PageSize, PageSize)))
                m_rows.insert(loaded.Id, std::move(loaded));
        } catch (const std::exception &) {
            // Shown as empty cells; the database error reaches the user
            // through the next command that runs a statement.
        }
        it = m_rows.constFind(id);
    }
    return it == m_rows.constEnd() ? nullptr : &*it;
}

int KeywordResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int KeywordResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : KeywordColumnCount;
}

QVariant KeywordResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= KeywordColumnCount)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const KeywordResultRow *row = rowAt(index.row());
    return row ? row->values[size_t(index.column())] : QVariant();
}

QVariant KeywordResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < KeywordColumnCount)
        return KeywordColumnCaptions().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
