#pragma once

#include "storage/DbError.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class Database;
class QSqlRecord;

// A query over the connection, held as SQL text one clause per line, with a
// current row, edit states and events: what the windows bind their controls to.
//
// Large single-table queries with a key column ("Id") are kept as an ordered
// list of keys; rows are fetched in small pages around the current one, so
// moving anywhere in 100,000 articles stays cheap in time and memory.
// DISTINCT statements (joins included) whose select list carries the key
// column are paged the same way, read-only: the keys come from a DISTINCT
// query on the key and the ordering expressions, the rows from the statement
// restricted to a page of keys. When the WHERE line names the first table
// alone, such a list opens on its first page of keys (from an index where one
// gives the order) with its row count counted apart; the rest of the keys is
// read when a row beyond is wanted. Other statements (plain joins, grouping,
// tables without a key) are read whole.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(Database &db, const QString &name, QObject *parent = nullptr);
    ~Dataset() override;

    QString name() const { return objectName(); }
    Database &database() const { return m_db; }

    // --- SQL text, one clause per line
    QStringList sql() const { return m_sql; }
    QString sqlText() const { return m_sql.join(QStringLiteral("\r\n")); }
    void setSql(const QStringList &lines);
    void setSql(const QString &text);
    void setSqlLine(int index, const QString &line);
    void appendSqlLine(const QString &line);
    void removeSqlLine(int index);
    // Replaces the WHERE line (or appends one after the FROM line when missing).
    void setWhere(const QString &whereLine);
    void setOrderBy(const QString &orderByLine);
    // The key column kept for fast navigation; "Id" unless changed.
    void setKeyField(const QString &name) { m_keyField = name; }
    // Reads the first `limit` keys of a list read by pages (see above) in the
    // order of its ORDER BY line, the key settling ties, under its WHERE line
    // (both as written, "WHERE ..." and "ORDER BY ..."), when the list's owner
    // knows a faster way than the engine's; false leaves them to the engine.
    // The rest of the keys still comes from the whole statement.
    using FirstKeysReader =
        std::function<bool(const QString &where, const QString &orderBy, int limit, QVector<qint64> &keys)>;
    void setFirstKeysReader(FirstKeysReader reader) { m_firstKeysReader = std::move(reader); }

    // --- Opening
    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    bool active() const { return isOpen(); }
    void requery(); // close and open, staying on the same key when possible
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // --- Navigation
    void first();
    void prior();
    void next();
    void last();
    void moveBy(int delta);
    void moveTo(int index); // 0-based
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    int recNo() const { return m_index; } // 0-based, -1 when empty
    // Moves to the first row whose field equals value (texts without regard to case).
    bool locate(const QString &field, const QVariant &value);
    bool locateKey(qint64 key);
    qint64 currentKey() const;

    // --- Fields of the current row
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &name) const; // -1 when unknown, case-insensitive
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QVariant value(const QString &name) const;
    QVariant value(int column) const;
    QString asString(const QString &name) const;
    int asInteger(const QString &name) const;
    bool asBool(const QString &name) const;
    QDateTime asDateTime(const QString &name) const;
    bool isNull(const QString &name) const;
    // Sets a field of the current row; a browsing dataset goes into edit first.
    void setValue(const QString &name, const QVariant &value);
    // Field values of any row, for grids (0-based row index). While a row is
    // being inserted, grids show it as a row of its own at insertRow().
    QVariant valueAt(int row, int column) const;
    // The rows a grid shows: the stored ones, plus the row being inserted.
    int displayRowCount() const { return recordCount() + (m_state == State::Insert ? 1 : 0); }
    // The grid row of the current record: the row being inserted, if any.
    int displayRow() const { return m_state == State::Insert ? m_insertIndex : m_index; }

    // --- Editing
    void edit();
    void insert(); // new row before the current one
    void append(); // new row at the end
    void post();
    void cancel();
    void remove(); // deletes the current row

    // --- Events (one handler each, as the data module sets them)
    std::function<void(Dataset &)> onNewRecord;
    std::function<void(Dataset &)> beforePost;
    std::function<void(Dataset &)> afterPost;
    std::function<void(Dataset &)> beforeDelete;
    std::function<void(Dataset &)> afterDelete;
    // Runs right after the row's INSERT, UPDATE or DELETE reached the
    // database, in the same transaction: when none is open, the dataset opens
    // one around the statement and this handler (and, for a delete, the
    // before-delete handler), so that a failure of either undoes both and the
    // row stays as it was being edited. `key` is the row's key (the new one
    // after an INSERT); while it runs, the fields hold the values written.
    enum class RowChange { Inserted, Updated, Deleted };
    std::function<void(Dataset &, qint64 key, RowChange change)> onRowWritten;
    // Whether the field was changed since the row went into edit or insert
    // (meaningful until the row is posted or cancelled, and in onRowWritten).
    bool isFieldModified(const QString &name) const;

    // --- Controls: while disabled, no change notification is sent
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

Q_SIGNALS:
    // The current row moved or one of its fields changed (field empty: the row).
    void dataChanged(const QString &field);
    void stateChanged();
    // The set of rows changed (open, close, insert, delete): grids reset.
    void rowsReset();

private:
    using Row = QVector<QVariant>;
    struct Parsed;

    void parse();
    void readShape(const QSqlRecord &rec, bool updatable, int fieldCount);
    QString keyColumnText() const;
    void startInsert(bool atEnd);
    void openKeyset();
    // Reads the whole key list of a keyset opened on its first page alone.
    void completeKeys() const;
    // The statement giving every key in order; served tells whether stored
    // sort keys give the order (they are completed first).
    QString keyListSql(bool *served) const;
    QVector<qint64> readKeys(const QString &sql) const;
    // Keys of a statement whose first column is the key, each kept at its
    // first place; rows tells how many rows the statement gave.
    QVector<qint64> readDistinctKeys(const QString &sql, int *rows = nullptr) const;
    void openDistinctKeyset();
    bool openDistinctPages(const QString &from, const QStringList &orderColumns,
                           const QStringList &orderTerms);
    bool readFirstKeys(const QString &where, const QString &orderBy);
    QStringList withIndexableCollation(const QString &table, const QStringList &orderColumns,
                                       const QStringList &orderTerms) const;
    void openWhole();
    const Row &rowAt(int index) const;
    void fetchAround(int index) const;
    Row fetchRow(qint64 key) const;
    void setCurrent(int index);
    void notify(const QString &field = QString());
    void resetRows();
    QVariant storageValue(int column, const QVariant &v) const;
    // A value as post() writes it: in its stored form, a text cut to the
    // size of its column.
    QVariant postedValue(int column, const QVariant &v);
    QString whereForRow(const Row &original, const QVariant &rowId, QVariantList &binds) const;
    QVariant rowIdAt(int index) const;
    // Runs an UPDATE or DELETE (head: the statement up to its WHERE) meant for
    // the current row alone and throws when it reached none or several; gives
    // the row's new engine row id where the engine moves rows on update.
    QVariant changeOneRow(const QString &head, const QVariantList &headBinds, bool deleting);
    void ensureUpdatable() const;
    QString quotedColumn(const QString &name) const;

    Database &m_db;
    QStringList m_sql;
    QString m_keyField = QStringLiteral("Id");
    State m_state = State::Inactive;

    // Statement structure found when opening
    std::unique_ptr<Parsed> m_parsed;
    bool m_keyset = false;
    bool m_readOnlyKeyset = false; // keyset over a DISTINCT statement: the WHERE line applies to pages
    QStringList m_fields;
    QVector<QString> m_baseColumns; // column in the table for each field, empty when computed
    QVector<int> m_fieldTypes;      // QMetaType ids reported by the engine
    // The sizes of the table's text columns, read at the first post.
    QHash<QString, int> m_columnSizes;
    QString m_columnSizesTable;
    int m_keyColumn = -1;

    // Rows
    // Keyset mode: the keys in order. A keyset whose order an index serves
    // opens on its first page of keys; the rest is read when something
    // needs it (the row count, a row beyond, a search, a change).
    mutable QVector<qint64> m_keys;
    mutable bool m_keysComplete = true;
    // A DISTINCT statement read by pages: the statement of every key in
    // order (empty: keyListSql()), whether it can repeat a key, and the
    // row count read apart (-1 when only the whole key list gives it).
    QString m_keySql;
    bool m_keySqlRepeats = false;
    FirstKeysReader m_firstKeysReader;
    mutable int m_countHint = -1;
    mutable QHash<qint64, Row> m_cache; // keyset mode: rows fetched so far
    QVector<Row> m_rows;                // whole mode
    // Whole mode on a table without a key: the engine's row id of each row
    // (rowid, ctid), so that an edit or a deletion reaches that row alone.
    bool m_useRowId = false;
    QVector<QVariant> m_rowIds;
    mutable int m_index = -1; // follows its row when the key list is completed
    bool m_bof = true;
    bool m_eof = true;

    // Editing buffer
    Row m_buffer;
    Row m_original;
    QVector<bool> m_modified;
    int m_insertIndex = -1;
    int m_disableCount = 0;
    bool m_pendingNotify = false;
};

// A table view of a dataset for grids: one column per field (or the chosen fields).
class DatasetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetTableModel(Dataset *dataset, QObject *parent = nullptr);
    // Fields shown and their captions; empty = every field, by name.
    void setColumns(const QStringList &fields, const QStringList &captions = {});
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Dataset *dataset() const { return m_dataset; }
    QString fieldAt(int column) const;

private:
    void reset();
    Dataset *m_dataset;
    QStringList m_fields;
    QStringList m_captions;
};

// The dataset utilities every window uses.
bool IsDataSetEmpty(const Dataset &dataset);
void EditIfBrowsing(Dataset &dataset);
void PostIfEditing(Dataset &dataset);
void RequeryKeepPosition(Dataset &dataset);
// Runs a statement of at most 255 characters through the scratch query.
void ExecStatement(Dataset &query, const QString &statement);
int QueryInteger(const QString &statement, Database &db);
QString DistinctValues(Dataset &query, const QString &column, const QString &table, int dossierId,
                       const QString &extraCondition);
