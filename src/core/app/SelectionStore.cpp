/*
 * Holds search rows in two forms. FastSearchStore is a plain list of fifteen CriterionRow values.
 * SelectionStore is the criteria file's 2945-byte record, read and written in place. Its fields
 * lie in consecutive blocks, each holding one field for all 31 rows: captions, values, operators
 * and link words, each a length byte and a fixed text area, then the 31 flag bytes. setBytes
 * checks a whole record before taking it, so the readers can rely on every length byte fitting its
 * field.
 */
#include "app/SelectionStore.h"

#include "storage/TextHelpers.h"

FastSearchStore::FastSearchStore()
{
    clear();
}

void FastSearchStore::clear()
{
    // Fifteen default rows, every text empty.
    m_rows = QList<CriterionRow>(RowCount);
}

void FastSearchStore::setRow(int index, const QString &caption, const QString &value, const QString &op)
{
    // The fast search keeps no link word, so that field stays empty.
    m_rows[index] = {caption.left(MaxText), value.left(MaxText), op.left(MaxText), QString()};
}

SelectionStore::SelectionStore()
    : m_bytes(ByteSize, '\0')
{}

void SelectionStore::clear()
{
    m_bytes.fill('\0');
}

QString SelectionStore::text(int offset, int size, int row) const
{
    // Each entry is the length byte plus the text area. For example, the value of row 2 starts at
    // 1271 + 2 × 41 = 1353.
    const int at = offset + row * (size + 1);
    // The quint8 cast keeps bytes above 127 from reading as negative; the clamp keeps a read
    // inside its field.
    const int length = qMin(int(quint8(m_bytes.at(at))), size);
    return DecodeWindows1252(m_bytes.mid(at + 1, length));
}

void SelectionStore::setText(int offset, int size, int row, const QString &text)
{
    QByteArray encoded;
    EncodeWindows1252(text.left(size), encoded);
    // Capped at the field size, so the length byte and the copy below never pass the field.
    encoded.truncate(size);
    const int at = offset + row * (size + 1);
    m_bytes[at] = char(encoded.size());
    // Zeroing the rest leaves no trace of a longer earlier text in a record that is saved byte for
    // byte.
    for (int i = 0; i < size; ++i)
        m_bytes[at + 1 + i] = i < encoded.size() ? encoded.at(i) : '\0';
}

QString SelectionStore::caption(int row) const
{
    return text(CaptionOffset, TextSize, row);
}

QString SelectionStore::value(int row) const
{
    return text(ValueOffset, TextSize, row);
}

QString SelectionStore::op(int row) const
{
    return text(OperatorOffset, ShortSize, row);
}

QString SelectionStore::linkWord(int row) const
{
    return text(LinkOffset, ShortSize, row);
}

bool SelectionStore::valueWasNumber(int row) const
{
    // Any non-zero byte counts as set.
    return m_bytes.at(FlagOffset + row) != '\0';
}

void SelectionStore::setRow(int row, const QString &caption, const QString &value, const QString &op,
                            const QString &linkWord, bool valueWasNumber)
{
    setText(CaptionOffset, TextSize, row, caption);
    setText(ValueOffset, TextSize, row, value);
    setText(OperatorOffset, ShortSize, row, op);
    setText(LinkOffset, ShortSize, row, linkWord);
    m_bytes[FlagOffset + row] = valueWasNumber ? '\1' : '\0';
}

void SelectionStore::copyRow(int from, int row)
{
    // Each size includes the length byte, so one replace moves a field's length and text together.
    const struct
    {
        int offset, size;
    } fields[] = {{CaptionOffset, TextSize + 1},
                  {ValueOffset, TextSize + 1},
                  {OperatorOffset, ShortSize + 1},
                  {LinkOffset, ShortSize + 1},
                  {FlagOffset, 1}};
    // mid takes a copy before replace writes, so copying a row onto itself changes nothing. Row
    // 3's value to row 0: bytes 1394 to 1434 go to 1271.
    for (const auto &f : fields)
        m_bytes.replace(f.offset + row * f.size, f.size, m_bytes.mid(f.offset + from * f.size, f.size));
}

void SelectionStore::clearRow(int row)
{
    setRow(row, QString(), QString(), QString(), QString(), false);
}

int SelectionStore::usedRowCount() const
{
    int n = 0;
    // Stops at the first empty value: with values in rows 0, 1 and 3 the count is 2.
    while (n < RowCount && !value(n).isEmpty())
        ++n;
    return n;
}

QList<CriterionRow> SelectionStore::rows() const
{
    QList<CriterionRow> out;
    // All 31 rows, empty ones included.
    for (int i = 0; i < RowCount; ++i)
        out.append({caption(i), value(i), op(i), linkWord(i)});
    return out;
}

bool SelectionStore::setBytes(const QByteArray &record, QString &reason)
{
    // A longer record is accepted; its extra bytes are dropped when it is taken below.
    if (record.size() < ByteSize) {
        reason = QStringLiteral("Ce fichier de requêtes est incomplet : il compte %1 octets au lieu de %2.")
                     .arg(record.size())
                     .arg(ByteSize);
        return false;
    }
    const struct
    {
        int offset, size;
    } texts[] = {{CaptionOffset, TextSize},
                 {ValueOffset, TextSize},
                 {OperatorOffset, ShortSize},
                 {LinkOffset, ShortSize}};
    // Every length byte is checked before anything is stored, so on failure m_bytes stays as it
    // was.
    for (const auto &t : texts) {
        for (int row = 0; row < RowCount; ++row) {
            // For example, 41 in a caption length byte is refused; the row is reported counting
            // from 1.
            if (quint8(record.at(t.offset + row * (t.size + 1))) > t.size) {
                reason = QStringLiteral(
                             "Ce fichier de requêtes est endommagé : la ligne %1 contient un texte plus "
                             "long que son champ.")
                             .arg(row + 1);
                return false;
            }
        }
    }
    m_bytes = record.left(ByteSize);
    return true;
}
