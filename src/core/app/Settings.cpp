/*
 * Moves the user's settings between a `Settings` value and an INI file, section by section, with
 * the keys for automatic numbering stored per dossier. `ReadSettings` and `WriteSettings` use the
 * same sections and key names, so what one writes the other reads back. The three counter routines
 * each load the file, touch the one "CodeCount#" key and save, so they can be called at any time
 * without going through `ReadSettings`. `ApplyProperties` turns confirmed dialog values into
 * settings in memory, storing a changed counter first.
 */
#include "app/Settings.h"

#include "app/CodeCounter.h"
#include "app/IniFile.h"
#include "storage/TextHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <limits>
#include <stdexcept>

namespace {

// Section names shared by reading and writing; renaming one here moves both sides together, but
// old files keep their keys under the former name.
const QString kProperties = QStringLiteral("Properties");
const QString kAutoCalc = QStringLiteral("AutoCalc");
const QString kWindows = QStringLiteral("Windows");
const QString kScan = QStringLiteral("Scan");

// Prefix and suffix are held to 255 characters; longer values (from a
// hand-edited file) are cut rather than rejected.
constexpr qsizetype kMaxAffixLength = 255;

// The automatic-numbering keys carry the dossier key after a literal "#".
QString dossierKey(const char *name, int dossierId)
{
    // For example, `dossierKey("CodePrefix", 12)` gives "CodePrefix#12", so each dossier keeps its
    // own prefix, suffix, width and counter in the one [AutoCalc] section.
    return QLatin1String(name) + QLatin1Char('#') + QString::number(dossierId);
}

} // namespace

void ReadSettings(Settings &settings, const QString &iniPath, int dossierId)
{
    const IniFile ini(iniPath);
    // A default-constructed `Settings` supplies the fallback for every key, so a missing key takes
    // the struct's initial value rather than the value already in memory.
    const Settings defaults;

    settings.FirstLaunch = ini.readBool(kProperties, QStringLiteral("FirstLaunch"), defaults.FirstLaunch);
    settings.TestMdac = ini.readBool(kProperties, QStringLiteral("TestMdac"), defaults.TestMdac);
    settings.Splash = ini.readBool(kProperties, QStringLiteral("Splash"), defaults.Splash);
    settings.SortId = ini.readInteger(kProperties, QStringLiteral("SortId"), defaults.SortId);
    settings.HideBigFontMsg =
        ini.readBool(kProperties, QStringLiteral("HideBigFontMsg"), defaults.HideBigFontMsg);
    settings.ShowCalendar = ini.readBool(kProperties, QStringLiteral("ShowCalendar"), defaults.ShowCalendar);

    // With no dossier open the numbering values in memory are left as they are.
    if (dossierId >= 0) {
        // Only the four per-dossier keys are read here; "CodeCount#" is left to the counter
        // routines.
        settings.AutoCalcCode =
            ini.readBool(kAutoCalc, dossierKey("AutoCalcCode", dossierId), defaults.AutoCalcCode);
        settings.CodePrefix =
            ini.readString(kAutoCalc, dossierKey("CodePrefix", dossierId), defaults.CodePrefix)
                .left(kMaxAffixLength);
        settings.CodeSufix = ini.readString(kAutoCalc, dossierKey("CodeSufix", dossierId), defaults.CodeSufix)
                                 .left(kMaxAffixLength);
        settings.FormatCodeCount =
            ini.readInteger(kAutoCalc, dossierKey("FormatCodeCount", dossierId), defaults.FormatCodeCount);
    }

    settings.Left = ini.readInteger(kWindows, QStringLiteral("Left"), defaults.Left);
    settings.Top = ini.readInteger(kWindows, QStringLiteral("Top"), defaults.Top);
    settings.Width = ini.readInteger(kWindows, QStringLiteral("Width"), defaults.Width);
    settings.Height = ini.readInteger(kWindows, QStringLiteral("Height"), defaults.Height);
    settings.State = ini.readString(kWindows, QStringLiteral("State"), defaults.State);
    settings.Style = ini.readBool(kWindows, QStringLiteral("Style"), defaults.Style);

    settings.TwainSource = ini.readString(kScan, QStringLiteral("TwainSource"), defaults.TwainSource);
    settings.ShowTwainUI = ini.readBool(kScan, QStringLiteral("ShowTwainUI"), defaults.ShowTwainUI);
    settings.MaxWidth = ini.readInteger(kScan, QStringLiteral("MaxWidth"), defaults.MaxWidth);
    settings.JpegQuality = ini.readInteger(kScan, QStringLiteral("JpegQuality"), defaults.JpegQuality);
}

void WriteSettings(const Settings &settings, const QString &iniPath, int dossierId)
{
    // Start from the file as it is, so that the counters and any key we do not
    // know about survive the rewrite.
    IniFile ini(iniPath);
    // A file left unread is never written over; the start said so once.
    if (!ini.refusal().isEmpty())
        return;

    ini.writeBool(kProperties, QStringLiteral("FirstLaunch"), settings.FirstLaunch);
    ini.writeBool(kProperties, QStringLiteral("TestMdac"), settings.TestMdac);
    ini.writeBool(kProperties, QStringLiteral("Splash"), settings.Splash);
    ini.writeInteger(kProperties, QStringLiteral("SortId"), settings.SortId);
    ini.writeBool(kProperties, QStringLiteral("HideBigFontMsg"), settings.HideBigFontMsg);
    ini.writeBool(kProperties, QStringLiteral("ShowCalendar"), settings.ShowCalendar);

    if (dossierId >= 0) {
        ini.writeBool(kAutoCalc, dossierKey("AutoCalcCode", dossierId), settings.AutoCalcCode);
        ini.writeString(kAutoCalc, dossierKey("CodePrefix", dossierId),
                        settings.CodePrefix.left(kMaxAffixLength));
        ini.writeString(kAutoCalc, dossierKey("CodeSufix", dossierId),
                        settings.CodeSufix.left(kMaxAffixLength));
        ini.writeInteger(kAutoCalc, dossierKey("FormatCodeCount", dossierId), settings.FormatCodeCount);
    }

    ini.writeInteger(kWindows, QStringLiteral("Left"), settings.Left);
    ini.writeInteger(kWindows, QStringLiteral("Top"), settings.Top);
    ini.writeInteger(kWindows, QStringLiteral("Width"), settings.Width);
    ini.writeInteger(kWindows, QStringLiteral("Height"), settings.Height);
    ini.writeString(kWindows, QStringLiteral("State"), settings.State);
    ini.writeBool(kWindows, QStringLiteral("Style"), settings.Style);

    ini.writeString(kScan, QStringLiteral("TwainSource"), settings.TwainSource);
    ini.writeBool(kScan, QStringLiteral("ShowTwainUI"), settings.ShowTwainUI);
    ini.writeInteger(kScan, QStringLiteral("MaxWidth"), settings.MaxWidth);
    ini.writeInteger(kScan, QStringLiteral("JpegQuality"), settings.JpegQuality);

    // Every key above is written into the loaded copy first, and the file is replaced only once,
    // here.
    ini.saveAs(iniPath);
}

int ReadCodeCounter(const QString &iniPath, int dossierId)
{
    // With no dossier there is no key to read, so 0 is returned rather than the default 1.
    if (dossierId < 0)
        return 0;
    const IniFile ini(iniPath);
    // A dossier that never stored a counter starts at 1.
    return ini.readInteger(kAutoCalc, dossierKey("CodeCount", dossierId), 1);
}

void WriteCodeCounter(const QString &iniPath, int dossierId, int value)
{
    if (dossierId < 0)
        return;
    // The whole file is loaded and saved back, so all other keys are kept while one counter
    // changes.
    IniFile ini(iniPath);
    ini.writeInteger(kAutoCalc, dossierKey("CodeCount", dossierId), value);
    ini.saveAs(iniPath);
}

int TakeCodeCounter(const QString &iniPath, int dossierId)
{
    if (dossierId < 0)
        return 0;
    IniFile ini(iniPath);
    const QString key = dossierKey("CodeCount", dossierId);
    // The raw text is checked before `readInteger` converts it, because a value past the int range
    // must be caught here and not turned into some other number.
    const QString text = ini.readString(kAutoCalc, key).trimmed();
    bool ok = false;
    const qlonglong stored = text.toLongLong(&ok);
    // A number too large for the counter (or the largest one, whose
    // successor is) stops the numbering with a reason instead.
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    // Cases: "41" parses and is in range, so numbering goes on; "2147483647" parses but its
    // successor would overflow, so it throws; "99999999999999999999" fails `toLongLong` but
    // matches the digit pattern, so it throws too. Text with no digits fails both tests and is
    // left to `readInteger`.
    if (ok ? stored >= std::numeric_limits<int>::max() || stored < std::numeric_limits<int>::min()
           : digits.match(text).hasMatch()) {
        throw std::runtime_error(
            QStringLiteral("Le compteur de la numérotation automatique (%1=%2 dans le fichier %3) a atteint "
                           "sa valeur maximale : le code de l'article ne peut pas être calculé.\r"
                           "Choisissez un nouveau compteur dans Fichier > Propriétés.")
                .arg(key, text, QFileInfo(iniPath).fileName())
                .toStdString());
    }
    const int counter = ini.readInteger(kAutoCalc, key, 1);
    // The next counter is saved before this one is returned: a later failure may skip a code but
    // never hands the same code out twice. Example: stored 41 returns 41 and leaves 42.
    ini.writeInteger(kAutoCalc, key, counter + 1);
    ini.saveAs(iniPath);
    return counter;
}

void ApplyProperties(Settings &settings, const QString &iniPath, int dossierId, const PropertiesInput &input,
                     Database *db)
{
    if (dossierId >= 0) {
        // An empty `shownCounter` never equals the typed number, so the counter is then always
        // stored. This write comes before any change in memory, so if it throws the settings stay
        // as they were.
        if (IsNumberText(input.code) && input.shownCounter != input.code.toInt())
            WriteDossierCodeCounter(db, iniPath, dossierId, input.code.toInt());
        settings.AutoCalcCode = input.autoCalc;
        // The typed length is the padding width: "007" gives 3, and an empty field gives 0.
        settings.FormatCodeCount = int(input.code.size());
        settings.CodePrefix = input.prefix.left(255);
        settings.CodeSufix = input.suffix.left(255);
    }
    // The scanner values apply with or without a dossier open, as they are not per dossier.
    settings.TwainSource = input.twainSource;
    settings.ShowTwainUI = input.showTwainUI;
    settings.MaxWidth = input.maxWidth;
    settings.JpegQuality = input.jpegQuality;
}
