#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A small Windows-style ini file: "[Section]" headers and "Key=Value" lines.
// Section and key names are matched without regard to case (as the Windows
// profile routines do) and written back verbatim, "#" included; booleans are
// written 1/0. Files are read as UTF-8 when they are valid UTF-8 (or carry a
// BOM), else as Windows-1252; they are written as UTF-8.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QString &path);

    // Reads the file; a missing or unreadable file gives an empty ini.
    void load(const QString &path);
    // Writes the file; throws std::runtime_error (French message) on failure.
    void save(const QString &path) const;
    void save() const { save(m_path); }
    QString path() const { return m_path; }

    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };
    const Section *findSection(const QString &name) const;
    Section &sectionFor(const QString &name);

    QString m_path;
    QList<Section> m_sections;
};
