#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One row of a search: what the search windows show and the criteria
// files hold; search/Criteria.h builds the conditions from them.
struct CriterionRow
{
    QString caption;
    QString value;
    QString op;
    QString linkWord;
};

// The fifteen rows of the last fast search, kept for "Résultat de la recherche".
class FastSearchStore
{
public:
    static constexpr int RowCount = 15;
    static constexpr int MaxText = 255;

    FastSearchStore();
    void clear();
    // Texts longer than 255 characters are cut.
    void setRow(int index, const QString &caption, const QString &value, const QString &op);
    const CriterionRow &row(int index) const { return m_rows.at(index); }
    QList<CriterionRow> rows() const { return m_rows; }

private:
    QList<CriterionRow> m_rows;
};

// The rows of the multi-criteria search: the current selection of the
// exports and lists, and the exact content of a criteria file. It is held as
// the file's 2945 bytes, so that a file read and written again comes out
// unchanged: per row a caption and a value (length byte + 40 bytes), an
// operator and a link word (length byte + 5 bytes) in Windows-1252, and a
// flag byte set when the value was a number when the row was added.
class SelectionStore
{
public:
    static constexpr int RowCount = 31;
    static constexpr int TextSize = 40;
    static constexpr int ShortSize = 5;
    static constexpr int CaptionOffset = 0;
    static constexpr int ValueOffset = CaptionOffset + RowCount * (TextSize + 1);
    static constexpr int OperatorOffset = ValueOffset + RowCount * (TextSize + 1);
    static constexpr int LinkOffset = OperatorOffset + RowCount * (ShortSize + 1);
    static constexpr int FlagOffset = LinkOffset + RowCount * (ShortSize + 1);
    static constexpr int ByteSize = FlagOffset + RowCount;

    SelectionStore(); // emptied: every byte zero

    // Every length and flag byte zero.
    void clear();

    QString caption(int row) const;
    QString value(int row) const;
    QString op(int row) const;
    QString linkWord(int row) const;
    bool valueWasNumber(int row) const;

    // Texts are cut to their field (40 or 5 characters); the bytes of the
    // field after the text are zeroed.
    void setRow(int row, const QString &caption, const QString &value, const QString &op,
                const QString &linkWord, bool valueWasNumber);
    // Row `row` takes the content of row `from` (bytes as they are).
    void copyRow(int from, int row);
    void clearRow(int row);

    // The rows in use: from the first one up to the first empty value.
    int usedRowCount() const;
    // Every one of the 31 rows, for the WHERE builder.
    QList<CriterionRow> rows() const;

    const QByteArray &bytes() const { return m_bytes; }
    // Takes a record as read from a file; false, with the French reason,
    // when it is shorter than the layout or a length byte passes its field
    // (nothing is taken then). What the rows say is checked by
    // CheckSelectionRows (search/SelectionCriteria.h) before a record read
    // from a file is used.
    bool setBytes(const QByteArray &record, QString &reason);

    bool operator==(const SelectionStore &other) const { return m_bytes == other.m_bytes; }

private:
    QString text(int offset, int size, int row) const;
    void setText(int offset, int size, int row, const QString &text);

    QByteArray m_bytes;
};
