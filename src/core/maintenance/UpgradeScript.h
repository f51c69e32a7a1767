#pragma once

#include <QString>
#include <QStringList>

// The language of the upgrade scripts (".maj"): one command per line.
// Reading a line needs nothing but the line; running it is Upgrade.h's work.

enum class UpgradeLineKind {
    Ignored, // anything else, the END lines included
    Comment,
    NotFieldType,
    NotFieldExists,
    FieldExists,
    NotTableExists,
    TableExists,
    TableEmpty,
    // EngineIs(SQLITE | EMBEDDED | POSTGRESQL): its block runs on that engine
    // only. SQLITE is any SQLite database (the file, or one behind ODBC);
    // EMBEDDED is the program's own connection to its file, which has the
    // program's functions and full-text tokenizer; POSTGRESQL the server.
    EngineIs,
    ConvertStatScript,
    ReplaceStringInStatScript,
    ConvertQueryScript,
    ReplaceStringInQueryScript,
    ExtractImageToJpeg,
    ExtractJpegImage,
    ResizeBitmapInDataBase,
    ConvertBitmapToJpegInDataBase,
    CompactDataBase,
    SqlExe,
};

// The first test that succeeds, in the order of the enumeration: a comment
// starts with "//"; every other kind is a case-sensitive search of its name
// anywhere in the line (so "NotFieldExists" wins over "FieldExists").
UpgradeLineKind ClassifyUpgradeLine(const QString &line);
bool IsUpgradeGuard(UpgradeLineKind kind);
// A guarded block ends at the next line whose first three characters are "END"
// in any case.
bool IsUpgradeBlockEnd(const QString &line);

// A line with its arguments, taken by position from the first "(", ".", ",",
// ")", "{" and "}" of the line.
struct UpgradeCommand
{
    UpgradeLineKind kind = UpgradeLineKind::Ignored;
    QString text;    // comment text, SqlExe statement, ConvertStatScript text, CompactDataBase file
    QString table;   // guards and picture commands; EngineIs: the engine's name, in capitals
    QString field;   // field guards and picture commands
    QString type;    // NotFieldType: the type name as written
    QString oldText; // ReplaceString...
    QString newText;
    QString prefix; // Extract...: file name prefix
    int width = 0;  // ResizeBitmapInDataBase
    int height = 0;
    bool keepInDatabase = false; // ExtractImageToJpeg with "ExtractImageToJpegCopy" on the line
    bool whiteBox = false;       // ResizeBitmapInDataBase with "ResizeBitmapDataBaseInWhiteRect"
};

// Throws std::runtime_error (French message) when the arguments a command
// needs are not where they should be.
UpgradeCommand ParseUpgradeLine(const QString &line);

// The field type names of NotFieldType, "ftUnknown" first.
const QStringList &UpgradeFieldTypeNames();
// The name itself when it is one of them, "ftUnknown" otherwise.
QString KnownFieldTypeName(const QString &name);
// The field type name for a column declared with this type in the embedded
// engine ("VARCHAR(128)" gives ftWideString, "TEXT" ftWideMemo, an INTEGER
// primary key ftAutoInc).
QString FieldTypeOfDeclaredType(const QString &declaredType, bool integerPrimaryKey);
