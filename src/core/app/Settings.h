#pragma once

#include <QString>

#include <optional>

class Database;

// The user's settings, held in memory for the whole run and kept in the
// settings file of the data folder (gazeta.ini).
struct Settings
{
    // [Properties]
    bool FirstLaunch = true;
    bool TestMdac = false;
    bool Splash = true;
    int SortId = 0;
    bool HideBigFontMsg = false;
    bool ShowCalendar = false;
    // [AutoCalc], keys suffixed with "#" + dossier key
    bool AutoCalcCode = false;
    QString CodePrefix;
    QString CodeSufix;
    int FormatCodeCount = 1;
    // [Windows]
    int Left = -1;
    int Top = -1;
    int Width = -1;
    int Height = -1;
    QString State;
    bool Style = false;
    // [Scan]
    QString TwainSource;
    bool ShowTwainUI = false;
    int MaxWidth = 5000;
    int JpegQuality = 100;
};

// Reads every key except CodeCount# into settings (defaults for missing keys).
// The AutoCalc keys are read only when dossierId >= 0.
void ReadSettings(Settings &settings, const QString &iniPath, int dossierId);
// Writes the same keys back, in the file's documented order. Throws
// std::runtime_error when the file cannot be written.
void WriteSettings(const Settings &settings, const QString &iniPath, int dossierId);
// The counter routines below work on the settings file alone; the program
// reaches the counter through CodeCounter.h, which keeps it in the database on
// a server.
// The dossier's next article counter (default 1); 0 when no dossier is open.
int ReadCodeCounter(const QString &iniPath, int dossierId);
// Stores the dossier's next article counter; does nothing when no dossier is open.
void WriteCodeCounter(const QString &iniPath, int dossierId, int value);
// Hands out the dossier's counter for a new article's code and stores the
// next one at once. Throws std::runtime_error (French message) when the
// stored counter cannot go one further without overflowing, rather than
// wrapping round to negative codes or back to 1.
int TakeCodeCounter(const QString &iniPath, int dossierId);

// What the properties dialog hands back when it is confirmed.
struct PropertiesInput
{
    bool autoCalc = false;
    QString prefix;
    QString code; // the counter as typed: its length is the width
    // The counter the dialog showed, when known: the same number typed back
    // leaves the stored counter alone, so that codes another machine took
    // while the dialog was open are not handed out again.
    std::optional<int> shownCounter;
    QString suffix;
    QString twainSource;
    bool showTwainUI = false;
    int maxWidth = 5000;
    int jpegQuality = 100;
};

// Limits of the scanner values: the dialog raises the width and the quality
// to their minimum on OK; the encoder takes a percentage.
inline constexpr int kMinScanWidth = 500;
inline constexpr int kMaxScanWidth = 5000;
inline constexpr int kMinJpegQuality = 10;
inline constexpr int kMaxJpegQuality = 100;

// Stores the confirmed properties in memory: a numeric code becomes the
// dossier's counter at once (where the connection `db` keeps it, see
// CodeCounter.h) and its length the counter's width ("007": counter 7,
// width 3; empty: no padding). With no dossier open the numbering values are
// left alone: they belong to a dossier. When the counter cannot be stored
// (an error is thrown) nothing changes in memory either.
void ApplyProperties(Settings &settings, const QString &iniPath, int dossierId, const PropertiesInput &input,
                     Database *db = nullptr);
