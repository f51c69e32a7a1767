/*
 * Answers window-text lookups from the program's French language file through an IniFile, falling
 * back to the caller's default.
 */
#include "app/LanguageText.h"

#include <QFileInfo>

LanguageTexts::LanguageTexts(const QString &filePath)
{
    // Anything but a regular file leaves m_loaded false, so every lookup gives its default.
    if (QFileInfo(filePath).isFile()) {
        m_file.load(filePath);
        m_loaded = true;
    }
}

QString LanguageTexts::FileName()
{
    return QStringLiteral("Langue/Francais.ini");
}

LanguageTexts LanguageTexts::ForProgram(const QString &programDir)
{
    return LanguageTexts(programDir + FileName());
}

QString LanguageTexts::text(const QString &section, const QString &key, const QString &def) const
{
    QString value = m_loaded && m_file.contains(section, key) ? m_file.readString(section, key) : def;
    // Applies to defaults as well as file texts.
    value.replace(QLatin1String("{CR}"), QLatin1String("\r"));
    return value;
}
