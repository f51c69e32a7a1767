#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A small Windows-style ini file: "[Section]" headers and "Key=Value" lines.
// Section and key names are matched without regard to case (as the Windows
// profile routines do) and written back verbatim, "#" included; booleans are
// written 1/0.
//
// Encoding: the files come from Windows installations, where they are in the
// Windows-1252 code page, and may have been edited since with a UTF-8 editor.
// Each line is read as UTF-8 when it is valid UTF-8, else as Windows-1252; a
// file with a UTF-16 or UTF-8 byte-order mark is read in that encoding. The
// file is written in Windows-1252, unless a value cannot be written in it (or
// would read back differently), in which case the whole file is UTF-8.
//
// Rewriting keeps what this class does not interpret: comment lines, lines
// without "=", repeated keys and anything before the first section.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QString &path);

    // Reads the file; a missing or unreadable file gives an empty ini. A
    // file beyond InputLimits::IniBytes, or one that is not a regular file,
    // is not read: the ini is empty, refusal() tells why, and save() to the
    // same path refuses (the file is never replaced by the few keys known).
    void load(const QString &path);
    // Why the file was not read (French, naming the limit); empty when it was.
    QString refusal() const { return m_refusal; }
    // Writes the file; throws std::runtime_error (French message) on failure.
    // Through the write guard, as one of the program's own files.
    void saveAs(const QString &path) const;
    void save() const { saveAs(m_path); }
    QString path() const { return m_path; }

    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    // Line breaks in the value are written as blanks.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // The bytes save() writes.
    QByteArray toBytes() const;

    // How many stored section and key names lookups have examined since the
    // file was loaded: reading or writing a key looks at a bounded number of
    // them, whatever the size of the file.
    qint64 namesExamined() const { return m_namesExamined; }

private:
    struct Line
    {
        QString key; // the whole line when raw
        QString value;
        bool raw = false; // kept as it was read, never interpreted
    };
    struct Section
    {
        QString name;
        QList<Line> lines;
        QHash<QString, qsizetype> index; // folded key -> its line
    };
    const Section *findSection(const QString &name) const;
    Section &sectionFor(const QString &name);
    const Line *findEntry(const Section &section, const QString &key) const;
    Line *findEntry(Section &section, const QString &key);

    QString m_path;
    QString m_refusal;
    QStringList m_preamble; // lines before the first section
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded name -> its section
    mutable qint64 m_namesExamined = 0;
};
