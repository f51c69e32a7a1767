/*
 * Tests the program's INI settings file, the per-dossier code counter, the window placement
 * arithmetic and the properties dialog's effect on settings. The SettingsFile fixture gives each
 * test a fresh temporary directory. writeRaw stages exact bytes there, and fileLines reads back
 * what reached the disk, so expectations check the file itself and not only the Settings struct.
 * Most tests write bytes or settings, call ReadSettings or WriteSettings with a dossier number,
 * then compare the struct or the file. A dossier of -1 stands for no dossier open in every test
 * that uses it.
 */
#include "app/IniFile.h"
#include "app/Settings.h"
#include "app/WindowPlacement.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class SettingsFile : public ::testing::Test
{
protected:
    // Every path below lives in this directory, which is removed with the fixture; without a valid
    // directory nothing else can run, so the test stops here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString iniPath() const { return m_dir.filePath(QStringLiteral("gazeta.ini")); }

    // Replaces the file with exactly these bytes, with no change of encoding or line ending, so a
    // test can stage any encoding or damage; a failed open ends only this helper, not the calling
    // test.
    void writeRaw(const QByteArray &bytes) const
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The file's non-blank lines, as they are on disk.
    QStringList fileLines() const
    {
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        // Splitting on LF and trimming strips the CR of each CRLF line, so expectations are
        // written without it; blank lines, such as those written before sections, are dropped.
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            if (!text.isEmpty())
                lines << text;
        }
        return lines;
    }

    QTemporaryDir m_dir;
};

// Every value of the struct, so that two settings can be compared with a readable diff.
QStringList describe(const Settings &s)
{
    return {
        QStringLiteral("FirstLaunch=%1").arg(s.FirstLaunch),
        QStringLiteral("TestMdac=%1").arg(s.TestMdac),
        QStringLiteral("Splash=%1").arg(s.Splash),
        QStringLiteral("SortId=%1").arg(s.SortId),
        QStringLiteral("HideBigFontMsg=%1").arg(s.HideBigFontMsg),
        QStringLiteral("ShowCalendar=%1").arg(s.ShowCalendar),
        QStringLiteral("AutoCalcCode=%1").arg(s.AutoCalcCode),
        QStringLiteral("CodePrefix=%1").arg(s.CodePrefix),
        QStringLiteral("CodeSufix=%1").arg(s.CodeSufix),
        QStringLiteral("FormatCodeCount=%1").arg(s.FormatCodeCount),
        QStringLiteral("Left=%1").arg(s.Left),
        QStringLiteral("Top=%1").arg(s.Top),
        QStringLiteral("Width=%1").arg(s.Width),
        QStringLiteral("Height=%1").arg(s.Height),
        QStringLiteral("State=%1").arg(s.State),
        QStringLiteral("Style=%1").arg(s.Style),
        QStringLiteral("TwainSource=%1").arg(s.TwainSource),
        QStringLiteral("ShowTwainUI=%1").arg(s.ShowTwainUI),
        QStringLiteral("MaxWidth=%1").arg(s.MaxWidth),
        QStringLiteral("JpegQuality=%1").arg(s.JpegQuality),
    };
}

// A settings value in which nothing is at its default.
Settings customised()
{
    Settings s;
    s.FirstLaunch = false;
    s.TestMdac = true;
    s.Splash = false;
    s.SortId = 3;
    s.HideBigFontMsg = true;
    s.ShowCalendar = true;
    s.AutoCalcCode = true;
    s.CodePrefix = QStringLiteral("ART-");
    s.CodeSufix = QStringLiteral("/B");
    s.FormatCodeCount = 4;
    s.Left = 120;
    s.Top = 80;
    s.Width = 1000;
    s.Height = 700;
    s.State = QStringLiteral("wsNormal");
    s.Style = true;
    s.TwainSource = QStringLiteral("Scanner 2");
    s.ShowTwainUI = true;
    s.MaxWidth = 2400;
    s.JpegQuality = 85;
    return s;
}

} // namespace

TEST_F(SettingsFile, FirstWriteHoldsEveryKeyWithItsDefaultInOrder)
{
    // Values left in memory must not leak into a first start: a missing file gives the defaults.
    Settings s = customised();
    // The file does not exist yet, so the read must reset every customised field to its default
    // rather than keep what is in memory.
    ReadSettings(s, iniPath(), 0);
    WriteSettings(s, iniPath(), 0);

    // CodeCount#0 only appears once a counter is stored.
    const QStringList expected = {
        "[Properties]",     "FirstLaunch=1",       "TestMdac=0",    "Splash=1",         "SortId=0",
        "HideBigFontMsg=0", "ShowCalendar=0",      "[AutoCalc]",    "AutoCalcCode#0=0", "CodePrefix#0=",
        "CodeSufix#0=",     "FormatCodeCount#0=1", "[Windows]",     "Left=-1",          "Top=-1",
        "Width=-1",         "Height=-1",           "State=",        "Style=0",          "[Scan]",
        "TwainSource=",     "ShowTwainUI=0",       "MaxWidth=5000", "JpegQuality=100",
    };
    // The -1 window values are the ones ComputeWindowPlacement treats as a first start, centring
    // an 800 by 600 window.
    EXPECT_EQ(fileLines(), expected);
}

TEST_F(SettingsFile, RoundTripUnderDossierKey)
{
    const Settings written = customised();
    // Dossier 7 suffixes each AutoCalc key with #7; the other sections carry no dossier suffix.
    WriteSettings(written, iniPath(), 7);

    const QStringList lines = fileLines();
    for (const char *line : {"AutoCalcCode#7=1", "CodePrefix#7=ART-", "CodeSufix#7=/B", "FormatCodeCount#7=4",
                             "FirstLaunch=0", "TestMdac=1", "ShowTwainUI=1", "State=wsNormal"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << "\n" << lines.join('\n').toStdString();
    // Not even default-valued keys for dossier 0 may be written alongside dossier 7's.
    EXPECT_FALSE(lines.join('\n').contains(QLatin1String("#0"))) << "keys of another dossier written";

    Settings read;
    ReadSettings(read, iniPath(), 7);
    EXPECT_EQ(describe(read), describe(written));

    // Dossier 0 has no numbering stored: defaults, while the other sections still read back.
    Settings other;
    ReadSettings(other, iniPath(), 0);
    EXPECT_FALSE(other.AutoCalcCode);
    EXPECT_EQ(other.CodePrefix, QString());
    EXPECT_EQ(other.FormatCodeCount, 1);
    // 2400 comes from the customised Scan section written above, so a missing dossier narrows only
    // the AutoCalc keys.
    EXPECT_EQ(other.MaxWidth, 2400);
}

TEST_F(SettingsFile, ValuesKeepTheirBlanksAndQuotes)
{
    // Prefixes a user may well type: the code is prefix + number + suffix,
    // so a lost blank or quote changes every new code after a restart.
    const QString values[] = {QStringLiteral("N° "),      QStringLiteral(" bis"), QStringLiteral(" "),
                              QStringLiteral("\"cité\""), QStringLiteral("'A'"),  QStringLiteral("\"x")};
    // Each round writes and reads under dossier 2, overwriting the previous round's file.
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        Settings written;
        written.CodePrefix = value;
        written.CodeSufix = value;
        WriteSettings(written, iniPath(), 2);
        Settings read;
        ReadSettings(read, iniPath(), 2);
        EXPECT_EQ(read.CodePrefix, value);
        EXPECT_EQ(read.CodeSufix, value);
    }

    // A pasted line break cannot slip a key of its own into the file.
    Settings pasted;
    // Written as is, the embedded CR and LF would start new lines, creating a CodePrefix#3 key and
    // a MaxWidth under [Scan].
    pasted.CodePrefix = QStringLiteral("A\r\nCodePrefix#3=B\n[Scan]\nMaxWidth=1");
    WriteSettings(pasted, iniPath(), 2);
    Settings other;
    // Dossier 3 finds no prefix, and MaxWidth keeps its default, so neither injected line became a
    // key.
    ReadSettings(other, iniPath(), 3);
    EXPECT_EQ(other.CodePrefix, QString());
    EXPECT_EQ(other.MaxWidth, Settings().MaxWidth);
    Settings read;
    ReadSettings(read, iniPath(), 2);
    // Each CR and each LF turns into one space: the CRLF after A gives two spaces, and each lone
    // LF gives one.
    EXPECT_EQ(read.CodePrefix, QStringLiteral("A  CodePrefix#3=B [Scan] MaxWidth=1"));
}

TEST_F(SettingsFile, NoDossierOpenLeavesNumberingAlone)
{
    WriteSettings(customised(), iniPath(), 7);

    Settings inMemory;
    inMemory.AutoCalcCode = true;
    inMemory.CodePrefix = QStringLiteral("MEM");
    inMemory.FormatCodeCount = 6;
    // With dossier -1 the AutoCalc values in memory stay as they are, while the other sections are
    // still read from the file written for dossier 7.
    ReadSettings(inMemory, iniPath(), -1);
    EXPECT_TRUE(inMemory.AutoCalcCode);
    EXPECT_EQ(inMemory.CodePrefix, QStringLiteral("MEM"));
    EXPECT_EQ(inMemory.FormatCodeCount, 6);
    EXPECT_EQ(inMemory.JpegQuality, 85); // the rest is still read

    // Writing with no dossier open adds no #-1 keys and leaves dossier 7's stored numbering in
    // place.
    WriteSettings(inMemory, iniPath(), -1);
    const QString text = fileLines().join('\n');
    EXPECT_FALSE(text.contains(QLatin1String("#-1")));
    EXPECT_TRUE(text.contains(QLatin1String("CodePrefix#7=ART-"))); // untouched
}

TEST_F(SettingsFile, RewriteKeepsUnknownKeysAndCounters)
{
    // CRLF lines holding an unknown key, an unknown section, a known key in lower case and a
    // stored counter for dossier 3.
    writeRaw("[Properties]\r\n"
             "Language=fr\r\n"
             "splash=0\r\n"
             "[AutoCalc]\r\n"
             "CodeCount#3=42\r\n"
             "[Plugins]\r\n"
             "LastPath=/home/user/Revue de presse\r\n");

    Settings s;
    ReadSettings(s, iniPath(), 3);
    EXPECT_FALSE(s.Splash); // key names match whatever their case
    s.ShowCalendar = true;
    // The rewrite must update the lower-case splash line in place rather than append a second one,
    // and must carry through what Settings does not model.
    WriteSettings(s, iniPath(), 3);

    const QStringList lines = fileLines();
    EXPECT_TRUE(lines.contains(QLatin1String("Language=fr")));
    EXPECT_TRUE(lines.contains(QLatin1String("[Plugins]")));
    EXPECT_TRUE(lines.contains(QLatin1String("LastPath=/home/user/Revue de presse")));
    EXPECT_TRUE(lines.contains(QLatin1String("ShowCalendar=1")));
    EXPECT_EQ(lines.filter(QLatin1String("splash="), Qt::CaseInsensitive).size(), 1) << "key duplicated";
    // The counter is not part of Settings, yet it still reads 42 after the rewrite.
    EXPECT_EQ(ReadCodeCounter(iniPath(), 3), 42);
}

TEST_F(SettingsFile, CodeCounter)
{
    // No dossier open: nothing is read or written, whatever the file holds.
    writeRaw("[AutoCalc]\r\nCodeCount#-1=9\r\n");
    // For dossier -1 the read gives 0 and the write is ignored, so the file keeps only its
    // original key.
    EXPECT_EQ(ReadCodeCounter(iniPath(), -1), 0);
    WriteCodeCounter(iniPath(), -1, 5);
    EXPECT_EQ(fileLines(), QStringList({"[AutoCalc]", "CodeCount#-1=9"}));

    // A dossier with no stored counter reads 1, the number its first code gets.
    EXPECT_EQ(ReadCodeCounter(iniPath(), 3), 1);
    WriteCodeCounter(iniPath(), 3, 42);
    EXPECT_TRUE(fileLines().contains(QLatin1String("CodeCount#3=42")));
    EXPECT_EQ(ReadCodeCounter(iniPath(), 3), 42);
    // Counters are kept per dossier: dossier 4 stays at its default after dossier 3 is set.
    EXPECT_EQ(ReadCodeCounter(iniPath(), 4), 1);

    // A settings rewrite does not reset it.
    WriteSettings(Settings(), iniPath(), 3);
    EXPECT_EQ(ReadCodeCounter(iniPath(), 3), 42);
}

TEST_F(SettingsFile, ReadsWindows1252File)
{
    // As written by the Windows profile routines: single-byte code page, "€" is 0x80.
    writeRaw("[AutoCalc]\r\n"
             "CodePrefix#0=R\xE9\x66-\r\n"
             "CodeSufix#0=-\xC9t\xE9\r\n"
             "[Scan]\r\n"
             "TwainSource=Num\xE9riseur \x80 2\r\n");
    Settings s;
    ReadSettings(s, iniPath(), 0);
    EXPECT_EQ(s.CodePrefix, QStringLiteral("Réf-"));
    EXPECT_EQ(s.CodeSufix, QStringLiteral("-Été"));
    EXPECT_EQ(s.TwainSource, QStringLiteral("Numériseur € 2"));

    // Written back as text that reads the same.
    WriteSettings(s, iniPath(), 0);
    // The second read compares every field, so the rewrite must not change the accented values,
    // whatever encoding it picks.
    Settings again;
    ReadSettings(again, iniPath(), 0);
    EXPECT_EQ(describe(again), describe(s));
}

TEST_F(SettingsFile, EncodingsReadAndWrittenBack)
{
    // What a file holds on disk, and the prefix it must give. Every file is
    // then written back and must be Windows-1252 unless a value cannot be.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString prefix;
        QByteArray written; // the prefix's line as saved
    };
    // Every case but the last two must read this same prefix, whatever the file's encoding.
    const QString rue = QStringLiteral("Réf-€");
    const Case cases[] = {
        {"Windows-1252", "[AutoCalc]\r\nCodePrefix#0=R\xE9\x66-\x80\r\n", rue, "CodePrefix#0=R\xE9\x66-\x80"},
        {"UTF-8", "[AutoCalc]\r\nCodePrefix#0=R\xC3\xA9\x66-\xE2\x82\xAC\r\n", rue,
         "CodePrefix#0=R\xE9\x66-\x80"},
        // One stray Windows-1252 line must not turn the UTF-8 lines into mojibake.
        {"UTF-8 with one Windows-1252 line",
         "[AutoCalc]\r\nCodePrefix#0=R\xC3\xA9\x66-\xE2\x82\xAC\r\nCodeSufix#0=\xE9t\xE9\r\n", rue,
         "CodePrefix#0=R\xE9\x66-\x80"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[AutoCalc]\r\nCodePrefix#0=R\xC3\xA9\x66-\xE2\x82\xAC\r\n", rue,
         "CodePrefix#0=R\xE9\x66-\x80"},
        {"UTF-16 LE with BOM",
         [] {
             // Builds the UTF-16 little-endian form by hand, low byte then high byte of each code
             // unit after the FF FE mark; each character of this text fits one code unit.
             QByteArray out("\xFF\xFE", 2);
             for (QChar c : QStringLiteral("[AutoCalc]\r\nCodePrefix#0=Réf-€\r\n"))
                 out += char(c.unicode() & 0xFF), out += char(c.unicode() >> 8);
             return out;
         }(),
         rue, "CodePrefix#0=R\xE9\x66-\x80"},
        {"UTF-16 BE with BOM",
         [] {
             // The same text big-endian: high byte first, after the FE FF mark.
             QByteArray out("\xFE\xFF", 2);
             for (QChar c : QStringLiteral("[AutoCalc]\r\nCodePrefix#0=Réf-€\r\n"))
                 out += char(c.unicode() >> 8), out += char(c.unicode() & 0xFF);
             return out;
         }(),
         rue, "CodePrefix#0=R\xE9\x66-\x80"},
        // No Windows-1252 byte for these: the whole file becomes UTF-8.
        {"beyond Windows-1252",
         "[AutoCalc]\r\nCodePrefix#0=\xC5\x81\xC3\xB3"
         "d\xC5\xBA-\xE2\x84\x96\r\n",
         QStringLiteral("Łódź-№"),
         "CodePrefix#0=\xC5\x81\xC3\xB3"
         "d\xC5\xBA-\xE2\x84\x96"},
        // "Ã©" in Windows-1252 is the UTF-8 form of "é": written so, it would
        // read back as "é", so this file stays UTF-8.
        {"Windows-1252 bytes that read as UTF-8", "[AutoCalc]\r\nCodePrefix#0=\xC3\x83\xC2\xA9\r\n",
         QStringLiteral("Ã©"), "CodePrefix#0=\xC3\x83\xC2\xA9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so one case's output never feeds the next.
        writeRaw(c.bytes);
        Settings s;
        ReadSettings(s, iniPath(), 0);
        EXPECT_EQ(s.CodePrefix, c.prefix);

        WriteSettings(s, iniPath(), 0);
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file is split on LF alone, so each saved line still ends in CR; matching the
        // expected line with CR appended also checks that CRLF endings are written.
        const QList<QByteArray> lines = file.readAll().split('\n');
        EXPECT_TRUE(lines.contains(c.written + '\r'));
        Settings again;
        // Reading the rewritten file must give every field back, so the chosen encoding lost
        // nothing.
        ReadSettings(again, iniPath(), 0);
        EXPECT_EQ(describe(again), describe(s));
    }
}

TEST_F(SettingsFile, RewriteKeepsCommentsAndLinesBeforeTheFirstSection)
{
    // Lines before any section, comments, a line with no equals sign and a repeated key, all of
    // which the rewrite must keep byte for byte.
    const QByteArray original = "; r\xE9glages \xE9"
                                "crits \xE0 la main\r\n"
                                "Version=3\r\n"
                                "\r\n"
                                "[Properties]\r\n"
                                "; l'\xE9"
                                "cran de d\xE9marrage\r\n"
                                "Splash=0\r\n"
                                "ligne sans signe \xE9gal\r\n"
                                "Splash=1\r\n";
    writeRaw(original);
    Settings s;
    ReadSettings(s, iniPath(), 0);
    EXPECT_FALSE(s.Splash); // the first occurrence wins; the second is kept but never read
    WriteSettings(s, iniPath(), 0);
    WriteSettings(s, iniPath(), 0); // a second rewrite changes nothing more

    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The original lines stay first and in order; the keys Properties lacked are appended after
    // that section's last line.
    EXPECT_TRUE(written.startsWith("; r\xE9glages \xE9"
                                   "crits \xE0 la main\r\nVersion=3\r\n\r\n[Properties]\r\n"
                                   "; l'\xE9"
                                   "cran de d\xE9marrage\r\nSplash=0\r\nligne sans signe \xE9gal\r\n"
                                   "Splash=1\r\nFirstLaunch=1\r\nTestMdac=0\r\n"))
        << written.toStdString();
    // The four sections Properties, AutoCalc, Windows and Scan each follow one blank line; the
    // original blank before Properties is kept, not doubled.
    EXPECT_EQ(written.count("\r\n\r\n"), 4) << "one blank line before each section";
}

TEST_F(SettingsFile, CounterThatWouldOverflowIsRefused)
{
    struct Case
    {
        const char *stored;
        int handedOut; // 0: refused
        const char *after;
    };
    // 2147483647 is the largest 32-bit int: handing it out would leave a next value of 2147483648
    // that cannot be stored, so it is refused, and 99999999999 does not fit an int at all. In both
    // cases the stored text stays as it was. A missing key hands out 1 and stores 2.
    const Case cases[] = {
        {nullptr, 1, "2"},
        {"41", 41, "42"},
        {"2147483646", 2147483646, "2147483647"},
        {"2147483647", 0, "2147483647"},
        {"99999999999", 0, "99999999999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        // Removing the file makes the missing case start with no file at all, whatever the
        // previous case left.
        QFile::remove(iniPath());
        if (c.stored)
            writeRaw(QByteArray("[AutoCalc]\r\nCodeCount#3=") + c.stored + "\r\n");
        if (c.handedOut == 0) {
            try {
                TakeCodeCounter(iniPath(), 3);
                ADD_FAILURE() << "no refusal";
            } catch (const std::runtime_error &e) {
                const QString text = QString::fromUtf8(e.what());
                // The refusal names the key and its stored value, so the user can find the line to
                // fix.
                EXPECT_TRUE(text.contains(QStringLiteral("CodeCount#3=") + QLatin1String(c.stored)));
                EXPECT_TRUE(text.contains(QStringLiteral("valeur maximale")));
            }
        } else {
            EXPECT_EQ(TakeCodeCounter(iniPath(), 3), c.handedOut);
        }
        // Reading through IniFile checks the raw stored text, including refused values that do not
        // fit an int.
        EXPECT_EQ(IniFile(iniPath()).readString(QStringLiteral("AutoCalc"), QStringLiteral("CodeCount#3")),
                  QLatin1String(c.after));
    }
}

TEST_F(SettingsFile, DamagedValuesFallBack)
{
    writeRaw("[Properties]\r\n"
             "Splash=yes\r\n"
             "SortId=\r\n"
             "[AutoCalc]\r\n"
             "CodePrefix#0=" +
             QByteArray(300, 'P') +
             "\r\n"
             "CodeSufix#0=" +
             QByteArray(256, 'S') +
             "\r\n"
             "[Scan]\r\n"
             "MaxWidth=large\r\n");
    // yes is not a number, so Splash keeps its default true; the empty SortId gives 0, and the
    // word in MaxWidth gives the default 5000. Prefix and suffix, 300 and 256 characters long, are
    // both cut to 255.
    Settings s;
    ReadSettings(s, iniPath(), 0);
    EXPECT_TRUE(s.Splash);
    EXPECT_EQ(s.SortId, 0);
    EXPECT_EQ(s.MaxWidth, 5000);
    EXPECT_EQ(s.CodePrefix, QString(255, 'P'));
    EXPECT_EQ(s.CodeSufix, QString(255, 'S'));
}

// A db.ini or .odbc.ini of many keys and sections: reading, finding and
// changing each key looks at a bounded number of stored names, so the work
// grows with the file's size and not with its square (a scan of the
// section would examine about n * n / 2 names here).
TEST_F(SettingsFile, ManyKeysAreFoundWithoutScanningTheirSection)
{
    constexpr int keyCount = 20000;
    constexpr int sectionCount = 2000;
    QByteArray bytes = "[Big]\r\n";
    for (int i = 0; i < keyCount; ++i)
        bytes += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    // KEY7 differs from Key7 only in case, so it repeats that key, and lookups always find the
    // earlier line.
    bytes += "KEY7=repeated, never read\r\n";
    for (int i = 0; i < sectionCount; ++i)
        bytes += "[Section" + QByteArray::number(i) + "]\r\nName=" + QByteArray::number(i) + "\r\n";
    // [big] matches [Big] ignoring case, so its key joins the first section and no new section is
    // counted.
    bytes += "[big]\r\nLater=in the first section\r\n";
    writeRaw(bytes);

    IniFile ini(iniPath());
    const qint64 afterLoad = ini.namesExamined();
    // Loading may look at about two names per line: 20000 keys and 2000 sections give a bound of
    // 44008.
    EXPECT_LE(afterLoad, 2 * (keyCount + sectionCount + 4));

    const QString big = QStringLiteral("BIG");
    // Lookups spell sections and keys in a different case from the file, so both must match
    // case-insensitively.
    for (int i = 0; i < keyCount; ++i)
        ASSERT_EQ(ini.readInteger(big, QStringLiteral("key%1").arg(i), -1), i);
    for (int i = 0; i < sectionCount; ++i)
        ASSERT_EQ(ini.readInteger(QStringLiteral("section%1").arg(i), QStringLiteral("NAME"), -1), i);
    EXPECT_EQ(ini.readString(big, QStringLiteral("Later")), QStringLiteral("in the first section"));
    // 20000 Key names plus Later; the repeated KEY7 is not counted again.
    EXPECT_EQ(ini.keys(big).size(), keyCount + 1);
    EXPECT_EQ(ini.sections().size(), sectionCount + 1);
    EXPECT_FALSE(ini.contains(big, QStringLiteral("Missing")));
    // Rewrites the 10000 even keys, each to its negation, then adds one new key; all of this must
    // stay within four names per line, 88000.
    for (int i = 0; i < keyCount; i += 2)
        ini.writeInteger(big, QStringLiteral("Key%1").arg(i), -i);
    ini.writeString(big, QStringLiteral("New"), QStringLiteral("added"));
    EXPECT_LE(ini.namesExamined() - afterLoad, 4 * (keyCount + sectionCount));

    ini.save();
    const IniFile again(iniPath());
    // Key7 is odd, so it was not rewritten, and the repeated line still does not take over.
    EXPECT_EQ(again.readInteger(big, QStringLiteral("Key7"), 0), 7); // the first occurrence still wins
    EXPECT_EQ(again.readInteger(big, QStringLiteral("Key8"), 0), -8);
    EXPECT_EQ(again.readString(big, QStringLiteral("New")), QStringLiteral("added"));
    // New raises the count of distinct keys to 20002.
    EXPECT_EQ(again.keys(big).size(), keyCount + 2);
}

TEST_F(SettingsFile, UnwritableFileRaises)
{
    // The parent directory does not exist, so the file cannot be created.
    const QString path = m_dir.filePath(QStringLiteral("missing/gazeta.ini"));
    EXPECT_THROW(WriteSettings(Settings(), path, 0), std::runtime_error);
    EXPECT_THROW(WriteCodeCounter(path, 0, 2), std::runtime_error);
    // Neither failing call may leave a file behind.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(WindowPlacement, RestoreCases)
{
    struct Case
    {
        const char *name;
        int left, top, width, height;
        const char *state;
        QRect workArea;
        QRect expected;
        // True when the window should be shown maximised over the computed rectangle.
        bool maximize;
    };
    // A 1920 by 1040 work area; the fallback centres 800 by 600 at ((1920 - 800) / 2, (1040 - 600)
    // / 2) = (560, 220). With an odd size the halves are truncated: (1365 - 800) / 2 = 282.5 gives
    // 282, and (767 - 600) / 2 = 83.5 gives 83.
    const QRect fullHd(0, 0, 1920, 1040);
    // 896 + 1024 ends exactly at 1920 and 272 + 768 at 1040, so that rectangle is kept, while 897
    // + 1024 = 1921 drops it for the fallback. A work area starting at y 40 and 1000 high ends at
    // 1040: 1000 + 40 fits, and 1001 + 40 does not.
    const Case cases[] = {
        {"fits", 100, 50, 1024, 768, "wsNormal", fullHd, QRect(100, 50, 1024, 768), false},
        {"touches the far edges", 896, 272, 1024, 768, "", fullHd, QRect(896, 272, 1024, 768), false},
        {"one pixel too wide", 897, 0, 1024, 768, "", fullHd, QRect(560, 220, 800, 600), false},
        {"smaller screen", 1500, 100, 1600, 900, "wsNormal", QRect(0, 0, 1280, 984),
         QRect(240, 192, 800, 600), false},
        {"first start", -1, -1, -1, -1, "", fullHd, QRect(560, 220, 800, 600), false},
        {"odd width truncates", -1, -1, -1, -1, "", QRect(0, 0, 1365, 767), QRect(282, 83, 800, 600), false},
        {"negative left", -50, 20, 1000, 700, "", fullHd, QRect(460, 20, 1000, 700), false},
        {"negative top", 30, -8, 1000, 700, "", fullHd, QRect(30, 170, 1000, 700), false},
        {"screen smaller than 800x600", -1, -1, -1, -1, "", QRect(0, 0, 640, 480), QRect(0, 0, 800, 600),
         false},
        {"task bar on top", 0, 1000, 400, 40, "", QRect(0, 40, 1920, 1000), QRect(0, 1000, 400, 40), false},
        {"task bar on top, too low", 0, 1001, 400, 40, "", QRect(0, 40, 1920, 1000),
         QRect(560, 220, 800, 600), false},
        {"damaged height", 10, 10, 500, -1, "", fullHd, QRect(560, 220, 800, 600), false},
        {"maximized", 100, 50, 1024, 768, "wsMaximized", fullHd, QRect(100, 50, 1024, 768), true},
        {"maximized, rect lost", -1, -1, -1, -1, "wsMaximized", fullHd, QRect(560, 220, 800, 600), true},
        {"minimized", 100, 50, 1024, 768, "wsMinimized", fullHd, QRect(100, 50, 1024, 768), false},
        // Hand-edited values near the integer limits: their sums must not wrap round.
        {"huge left and width", 2000000000, 10, 2000000000, 700, "", fullHd, QRect(560, 220, 800, 600),
         false},
        {"huge top and height", 10, 2000000000, 1000, 2000000000, "", fullHd, QRect(560, 220, 800, 600),
         false},
        {"far negative corner, huge size", -2000000000, -2000000000, 2000000000, 2000000000, "", fullHd,
         QRect(0, 0, 1920, 1040), false},
        {"larger than the screen", -3000, 0, 4000, 700, "", fullHd, QRect(0, 0, 1920, 700), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.Left = c.left;
        s.Top = c.top;
        s.Width = c.width;
        s.Height = c.height;
        s.State = QLatin1String(c.state);
        // A negative left with a width that fits recentres only that axis: (1920 - 1000) / 2 =
        // 460, and a negative top gives (1040 - 700) / 2 = 170. On 640 by 480 the window goes to
        // the corner rather than to the centring offsets -80 and -60. 2000000000 + 2000000000
        // exceeds 2147483647, and the expected fallback shows the sum never wraps into range. A
        // 4000 width is cut to 1920, with left moved to 0.
        const PlacementResult result = ComputeWindowPlacement(s, c.workArea);
        EXPECT_EQ(result.clientRect, c.expected);
        EXPECT_EQ(result.maximize, c.maximize);
    }
}

TEST(WindowPlacement, ClosedWhileMaximizedReopensMaximizedOverLastNormalRect)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gazeta.ini"));
    const QRect workArea(0, 0, 1920, 1040);

    Settings s;
    RecordWindowPlacement(s, QRect(120, 80, 1000, 700), QStringLiteral("wsNormal"));
    // Maximised later: the screen-sized rectangle must not replace the normal one.
    RecordWindowPlacement(s, QRect(0, 0, 1920, 1040), QStringLiteral("wsMaximized"));
    WriteSettings(s, path, 0);

    Settings next;
    ReadSettings(next, path, 0);
    const PlacementResult placement = ComputeWindowPlacement(next, workArea);
    // The normal rectangle recorded first survives the maximised recording, and the saved state
    // still asks for a maximised window over it.
    EXPECT_EQ(placement.clientRect, QRect(120, 80, 1000, 700));
    EXPECT_TRUE(placement.maximize);

    // Closed while minimised: the rectangle is recorded and the window comes back normal.
    RecordWindowPlacement(next, QRect(200, 100, 900, 650), QStringLiteral("wsMinimized"));
    EXPECT_EQ(next.State, QStringLiteral("wsMinimized"));
    const PlacementResult restored = ComputeWindowPlacement(next, workArea);
    EXPECT_EQ(restored.clientRect, QRect(200, 100, 900, 650));
    EXPECT_FALSE(restored.maximize);
}

TEST(PropertiesDialog, TheCodeSetsCounterAndWidth)
{
    struct Case
    {
        const char *code;
        int dossier;
        int width;
        int counter; // stored afterwards; 0 when no dossier is open
    };
    // 007 gives width 3 and counter 7, and 42 gives width 2; the empty code leaves dossier 7's
    // counter at the 5 written below and sets width 0.
    const Case cases[] = {
        {"007", 7, 3, 7}, // leading zeros ask for the width
        {"42", 7, 2, 42},
        {"", 7, 0, 5}, // empty: the stored counter stays, no padding
        // No dossier open: the numbering belongs to no dossier, nothing changes.
        {"12", -1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QTemporaryDir dir;
        const QString ini = dir.path() + QStringLiteral("/gazeta.ini");
        // Each case starts in a fresh directory with dossier 7's counter at 5.
        WriteCodeCounter(ini, 7, 5);
        Settings s;
        PropertiesInput input;
        input.autoCalc = true;
        input.code = QString::fromLatin1(c.code);
        input.prefix = QStringLiteral("PR-");
        input.maxWidth = 1200;
        ApplyProperties(s, ini, c.dossier, input);
        // With dossier -1 neither the flag nor the prefix is applied and the width keeps its
        // default of 1, while ReadCodeCounter for -1 reads 0.
        EXPECT_EQ(s.AutoCalcCode, c.dossier >= 0);
        EXPECT_EQ(s.CodePrefix, c.dossier >= 0 ? QStringLiteral("PR-") : QString());
        EXPECT_EQ(s.FormatCodeCount, c.width);
        EXPECT_EQ(ReadCodeCounter(ini, c.dossier), c.counter);
        EXPECT_EQ(s.MaxWidth, 1200); // the scanner values apply either way
    }
}
