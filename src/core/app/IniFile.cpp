#include "app/IniFile.h"

#include "storage/WriteGuard.h"

#include "storage/FileErrorText.h"
#include "storage/InputLimits.h"
#include "storage/TextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>
#include <utility>

namespace {

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

QStringList decodeLines(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return splitLines(QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2)));
    if (bytes.startsWith("\xFE\xFF"))
        return splitLines(QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2)));
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Line by line: one line typed in another editor must not change how
    // the rest of the file reads.
    QStringList lines;
    for (QByteArray line : body.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << DecodeUtf8OrWindows1252(line);
    }
    return lines;
}

// Reading trims a value and strips one pair of surrounding quotes, as the
// Windows routines do: a value that would lose its outer blanks or quotes
// that way is written inside a pair of quotes, which reading takes off again.
QString quotedIfNeeded(const QString &value)
{
    const bool quoted = value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                                              (value.startsWith('\'') && value.endsWith('\'')));
    if (value.trimmed() != value || quoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

} // namespace

IniFile::IniFile(const QString &path)
{
    load(path);
}

void IniFile::load(const QString &path)
{
    m_path = path;
    m_preamble.clear();
    m_sections.clear();
    m_sectionIndex.clear();
    m_namesExamined = 0;
    m_refusal.clear();
    QFile file(path);
    if (!QFileInfo::exists(path))
        return;
    // Bounded before a byte is read: a settings file is a few kilobytes,
    // and a FIFO in its place would hold the start-up forever.
    if (!OpenInputFile(file, InputLimits::IniBytes, m_refusal))
        return;
    Section *current = nullptr;
    const QStringList lines = decodeLines(file.readAll());
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue; // blank lines are laid out again on writing
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            current = &sectionFor(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        if (current == nullptr) {
            m_preamble << line; // the Windows routines ignore it; we keep it
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? QString() : line.left(eq).trimmed();
        // Comments, lines without a key and repeated keys (the first one
        // wins, as on Windows) are carried along untouched.
        if (trimmed.startsWith(QLatin1Char(';')) || key.isEmpty() || findEntry(*current, key)) {
            current->lines.append({line, QString(), true});
            continue;
        }
        QString value = line.mid(eq + 1).trimmed();
        // The Windows routines strip one pair of surrounding quotes.
        if (value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                                  (value.startsWith('\'') && value.endsWith('\''))))
            value = value.mid(1, value.size() - 2);
        current->index.insert(key.toCaseFolded(), current->lines.size());
        current->lines.append({key, value, false});
    }
}

QByteArray IniFile::toBytes() const
{
    QStringList lines = m_preamble;
    for (const Section &s : m_sections) {
        if (!lines.isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + s.name + QLatin1Char(']');
        for (const Line &l : s.lines)
            lines << (l.raw ? l.key : l.key + QLatin1Char('=') + quotedIfNeeded(l.value));
    }

    // Windows-1252 when every line can be written in it and reads back the
    // same (a line whose bytes happen to form valid UTF-8 would be read as
    // UTF-8); otherwise UTF-8 for the whole file.
    QByteArray out;
    bool single = true;
    for (const QString &line : lines) {
        QByteArray bytes;
        if (!EncodeWindows1252(line, bytes) || (!isAscii(bytes) && IsValidUtf8(bytes))) {
            single = false;
            break;
        }
        out += bytes + "\r\n";
    }
    if (!single) {
        out.clear();
        for (const QString &line : lines)
            out += line.toUtf8() + "\r\n";
    }
    return out;
}

void IniFile::saveAs(const QString &path) const
{
    // A file refused on reading is never replaced by the few keys known.
    if (!m_refusal.isEmpty() && path == m_path)
        throw InputLimitError(m_refusal);
    // The program's own settings: never written through a link, nor over
    // something that is not a file.
    WriteGuardedFile(path, toBytes(), WritePurpose::OwnFile);
}

// Names are found through an index of their case-folded form, so that
// reading a file of many keys stays linear in its size; the entry found is
// checked against the name as the Windows routines compare it.
const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const auto it = m_sectionIndex.constFind(name.toCaseFolded());
    if (it == m_sectionIndex.constEnd())
        return nullptr;
    ++m_namesExamined;
    const Section &s = m_sections.at(*it);
    return s.name.compare(name, Qt::CaseInsensitive) == 0 ? &s : nullptr;
}

IniFile::Section &IniFile::sectionFor(const QString &name)
{
    if (const Section *s = findSection(name))
        return m_sections[s - m_sections.constData()];
    m_sectionIndex.insert(name.toCaseFolded(), m_sections.size());
    m_sections.append({name, {}, {}});
    return m_sections.last();
}

const IniFile::Line *IniFile::findEntry(const Section &section, const QString &key) const
{
    const auto it = section.index.constFind(key.toCaseFolded());
    if (it == section.index.constEnd())
        return nullptr;
    ++m_namesExamined;
    const Line &l = section.lines.at(*it);
    return !l.raw && l.key.compare(key, Qt::CaseInsensitive) == 0 ? &l : nullptr;
}

IniFile::Line *IniFile::findEntry(Section &section, const QString &key)
{
    const Line *l = std::as_const(*this).findEntry(std::as_const(section), key);
    return l == nullptr ? nullptr : &section.lines[l - section.lines.constData()];
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s != nullptr && findEntry(*s, key) != nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = findSection(section))
        if (const Line *l = findEntry(*s, key))
            return l->value;
    return def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const QString text = readString(section, key).trimmed();
    if (text.isEmpty())
        return def;
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any non-zero number is true; anything that is not a number gives the default.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &text)
{
    // A value is one line: a pasted line break would start a key or a
    // section of its own in the file.
    QString value = text;
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section &s = sectionFor(section);
    if (Line *l = findEntry(s, key)) {
        l->value = value;
        return;
    }
    s.index.insert(key.toCaseFolded(), s.lines.size());
    s.lines.append({key, value, false});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &s : m_sections)
        names << s.name;
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.raw)
                names << l.key;
    return names;
}
