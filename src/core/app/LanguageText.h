#pragma once

#include "app/IniFile.h"

#include <QString>

// The text table through which window texts and some messages pass: the
// French language file shipped in the program folder, "[Section]" and
// "Key=Text" lines. A text missing from the file (or a missing file) gives
// the default; "{CR}" in a text is a line break.
class LanguageTexts
{
public:
    LanguageTexts() = default; // every lookup gives its default
    explicit LanguageTexts(const QString &filePath);
    // The language file of a program folder (ending with "/").
    static LanguageTexts ForProgram(const QString &programDir);
    static QString FileName();

    QString text(const QString &section, const QString &key, const QString &def) const;

private:
    IniFile m_file;
    bool m_loaded = false;
};
