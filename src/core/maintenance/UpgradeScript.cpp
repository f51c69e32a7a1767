/*
 * Reads one line of an upgrade script into an UpgradeCommand, and maps declared column types to
 * the field type names that the NotFieldType guard compares. ClassifyUpgradeLine picks the kind by
 * searching kKindNames in order. ParseUpgradeLine then takes the arguments that kind needs from
 * the positions of the first brackets, point and comma of the line. The helpers in the anonymous
 * namespace throw std::runtime_error through badArguments when an argument is missing or out of
 * order. Nothing here touches a database or a file, and no state is kept between calls, so each
 * line is read on its own.
 */
#include "maintenance/UpgradeScript.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// One row of the search table: a line takes this kind when name appears anywhere in it.
struct KindName
{
    UpgradeLineKind kind;
    const char *name;
};

// Searched in this order: a name that contains another comes first.
constexpr KindName kKindNames[] = {
    {UpgradeLineKind::NotFieldType, "NotFieldType"},
    {UpgradeLineKind::NotFieldExists, "NotFieldExists"},
    {UpgradeLineKind::FieldExists, "FieldExists"},
    {UpgradeLineKind::NotTableExists, "NotTableExists"},
    {UpgradeLineKind::TableExists, "TableExists"},
    {UpgradeLineKind::TableEmpty, "TableEmpty"},
    {UpgradeLineKind::EngineIs, "EngineIs"},
    {UpgradeLineKind::ConvertStatScript, "ConvertStatScript"},
    {UpgradeLineKind::ReplaceStringInStatScript, "ReplaceStringInStatScript"},
    {UpgradeLineKind::ConvertQueryScript, "ConvertQueryScript"},
    {UpgradeLineKind::ReplaceStringInQueryScript, "ReplaceStringInQueryScript"},
    {UpgradeLineKind::ExtractImageToJpeg, "ExtractImageToJpeg"},
    {UpgradeLineKind::ExtractJpegImage, "ExtractJpegImage"},
    {UpgradeLineKind::ResizeBitmapInDataBase, "ResizeBitmapInDataBase"},
    {UpgradeLineKind::ConvertBitmapToJpegInDataBase, "ConvertBitmapToJpegInDataBase"},
    {UpgradeLineKind::CompactDataBase, "CompactDataBase"},
    {UpgradeLineKind::SqlExe, "SqlExe"},
};

// Every argument error of a line ends here, with the whole line quoted in the French message so
// that it shows the command as written.
[[noreturn]] void badArguments(const QString &line)
{
    throw std::runtime_error(
        QStringLiteral("Les arguments de la commande sont incorrects : %1").arg(line).toStdString());
}

// The text between the first `open` and the first `close` of the line.
QString between(const QString &line, QChar open, QChar close)
{
    // Only the first occurrence of each character counts. For "TableExists(BOOK)", from is 11 and
    // to is 16, so the result is mid(12, 4), "BOOK". A close before the open, or either one
    // missing, throws; "()" gives an empty string without error.
    const qsizetype from = line.indexOf(open);
    const qsizetype to = line.indexOf(close);
    if (from < 0 || to < 0 || to <= from)
        badArguments(line);
    return line.mid(from + 1, to - from - 1);
}

// An argument less one character at each end: the quotes, whatever they are.
QString unquoted(const QString &argument, const QString &line)
{
    // One or zero characters cannot hold two quotes, and "''" gives an empty argument. The removed
    // characters are not checked, so any pair serves as quotes.
    if (argument.size() < 2)
        badArguments(line);
    return argument.mid(1, argument.size() - 2);
}

QStringList quotedArguments(const QString &line, int count)
{
    // The text is split at every comma inside the first parentheses and the parts are not trimmed,
    // so each argument must touch its commas. In ('A', 'B') the second part is " 'B'" and comes
    // out as "'B". A comma inside an argument changes the count and throws.
    const QStringList parts = between(line, QLatin1Char('('), QLatin1Char(')')).split(QLatin1Char(','));
    if (parts.size() != count)
        badArguments(line);
    QStringList values;
    for (const QString &part : parts)
        values << unquoted(part, line);
    return values;
}

int decimalArgument(const QString &text, const QString &line)
{
    bool ok = false;
    // Read in base 10 after trimming. Zero, a negative number or text such as "12px" throws, so a
    // width or height is always at least 1.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value <= 0)
        badArguments(line);
    return value;
}

} // namespace

UpgradeLineKind ClassifyUpgradeLine(const QString &line)
{
    // Tested before the names, so a comment that mentions a command is still a comment. The line
    // is not trimmed, so the two slashes must be its first characters.
    if (line.startsWith(QLatin1String("//")))
        return UpgradeLineKind::Comment;
    // The first match in table order wins. SqlExe comes last, so a statement whose text holds
    // another kind's name, such as "TableEmpty", takes that kind instead.
    for (const KindName &k : kKindNames)
        if (line.contains(QLatin1String(k.name)))
            return k.kind;
    // Empty lines, END lines and unknown text all end up here.
    return UpgradeLineKind::Ignored;
}

bool IsUpgradeGuard(UpgradeLineKind kind)
{
    // These are the kinds that test the database and govern a block up to its END line; every
    // other kind is a command or a line to skip.
    switch (kind) {
    case UpgradeLineKind::NotFieldType:
    case UpgradeLineKind::NotFieldExists:
    case UpgradeLineKind::FieldExists:
    case UpgradeLineKind::NotTableExists:
    case UpgradeLineKind::TableExists:
    case UpgradeLineKind::TableEmpty:
    case UpgradeLineKind::EngineIs:
        return true;
    default:
        return false;
    }
}

bool IsUpgradeBlockEnd(const QString &line)
{
    // Only the first three characters count, upper-cased: "END", "end" and "EndIf" all end a
    // block, while " END" with a leading space does not.
    return line.left(3).toUpper() == QLatin1String("END");
}

UpgradeCommand ParseUpgradeLine(const QString &line)
{
    // The kind is classified first and each case fills only the fields it needs; the rest keep
    // UpgradeCommand's defaults.
    UpgradeCommand c;
    c.kind = ClassifyUpgradeLine(line);
    switch (c.kind) {
    case UpgradeLineKind::Ignored:
    // ConvertQueryScript takes no arguments from the line.
    case UpgradeLineKind::ConvertQueryScript:
        break;
    case UpgradeLineKind::Comment:
        // Everything after the two slashes, with spaces kept.
        c.text = line.mid(2);
        break;
    case UpgradeLineKind::NotFieldType: {
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype point = line.indexOf(QLatin1Char('.'));
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        // The four positions must come in this order, each being the first of its character in the
        // whole line. "NotFieldType(BOOK.Title, ftWideString)" gives table BOOK, field Title and
        // type ftWideString. A point placed before the parenthesis makes the check fail.
        if (open < 0 || point <= open || comma <= point || close <= comma)
            badArguments(line);
        c.table = line.mid(open + 1, point - open - 1).trimmed();
        c.field = line.mid(point + 1, comma - point - 1).trimmed();
        c.type = line.mid(comma + 1, close - comma - 1).trimmed();
        break;
    }
    case UpgradeLineKind::NotFieldExists:
    case UpgradeLineKind::FieldExists: {
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype point = line.indexOf(QLatin1Char('.'));
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        // This is NotFieldType without the type: the field runs from the point to the first
        // closing parenthesis.
        if (open < 0 || point <= open || close <= point)
            badArguments(line);
        c.table = line.mid(open + 1, point - open - 1).trimmed();
        c.field = line.mid(point + 1, close - point - 1).trimmed();
        break;
    }
    case UpgradeLineKind::NotTableExists:
    case UpgradeLineKind::TableExists:
    case UpgradeLineKind::TableEmpty:
        c.table = between(line, QLatin1Char('('), QLatin1Char(')')).trimmed();
        break;
    case UpgradeLineKind::EngineIs:
        // Upper-cased before the check, so "EngineIs(sqlite)" is accepted and stored as SQLITE;
        // any other engine name throws.
        c.table = between(line, QLatin1Char('('), QLatin1Char(')')).trimmed().toUpper();
        if (c.table != QLatin1String("SQLITE") && c.table != QLatin1String("EMBEDDED") &&
            c.table != QLatin1String("POSTGRESQL"))
            badArguments(line);
        break;
    case UpgradeLineKind::SqlExe:
    case UpgradeLineKind::ConvertStatScript:
        // Not trimmed, and cut at the first closing brace, so the statement cannot itself contain
        // "}".
        c.text = between(line, QLatin1Char('{'), QLatin1Char('}'));
        break;
    case UpgradeLineKind::CompactDataBase:
        c.text = between(line, QLatin1Char('('), QLatin1Char(')')).trimmed();
        break;
    case UpgradeLineKind::ReplaceStringInStatScript:
    case UpgradeLineKind::ReplaceStringInQueryScript: {
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        // The first comma splits the two texts, so the old text can hold neither a comma nor a
        // closing parenthesis. Both texts must carry their quoting characters.
        if (open < 0 || comma <= open || close <= comma)
            badArguments(line);
        c.oldText = unquoted(line.mid(open + 1, comma - open - 1), line);
        c.newText = unquoted(line.mid(comma + 1, close - comma - 1), line);
        break;
    }
    case UpgradeLineKind::ExtractImageToJpeg:
    case UpgradeLineKind::ExtractJpegImage: {
        const QStringList a = quotedArguments(line, 3);
        c.table = a.at(0);
        c.field = a.at(1);
        c.prefix = a.at(2);
        // "ExtractImageToJpegCopy" contains "ExtractImageToJpeg", so it is classified as that kind
        // and told apart only by this flag.
        c.keepInDatabase = line.contains(QLatin1String("ExtractImageToJpegCopy"));
        break;
    }
    case UpgradeLineKind::ResizeBitmapInDataBase: {
        const QStringList a = quotedArguments(line, 4);
        c.table = a.at(0);
        c.field = a.at(1);
        c.width = decimalArgument(a.at(2), line);
        c.height = decimalArgument(a.at(3), line);
        // whiteBox is set only when this longer name also appears somewhere on the line.
        c.whiteBox = line.contains(QLatin1String("ResizeBitmapDataBaseInWhiteRect"));
        break;
    }
    case UpgradeLineKind::ConvertBitmapToJpegInDataBase: {
        const QStringList a = quotedArguments(line, 2);
        c.table = a.at(0);
        c.field = a.at(1);
        break;
    }
    }
    return c;
}

const QStringList &UpgradeFieldTypeNames()
{
    // Built once on the first call and kept from then on; "ftUnknown" sits at index 0.
    static const QStringList names = {
        QStringLiteral("ftUnknown"),   QStringLiteral("ftString"),      QStringLiteral("ftSmallint"),
        QStringLiteral("ftInteger"),   QStringLiteral("ftWord"),        QStringLiteral("ftBoolean"),
        QStringLiteral("ftFloat"),     QStringLiteral("ftCurrency"),    QStringLiteral("ftBCD"),
        QStringLiteral("ftDate"),      QStringLiteral("ftTime"),        QStringLiteral("ftDateTime"),
        QStringLiteral("ftBytes"),     QStringLiteral("ftVarBytes"),    QStringLiteral("ftAutoInc"),
        QStringLiteral("ftBlob"),      QStringLiteral("ftMemo"),        QStringLiteral("ftWideMemo"),
        QStringLiteral("ftGraphic"),   QStringLiteral("ftFmtMemo"),     QStringLiteral("ftParadoxOle"),
        QStringLiteral("ftDBaseOle"),  QStringLiteral("ftTypedBinary"), QStringLiteral("ftCursor"),
        QStringLiteral("ftFixedChar"), QStringLiteral("ftWideString"),  QStringLiteral("ftLargeInt"),
        QStringLiteral("ftADT"),       QStringLiteral("ftArray"),       QStringLiteral("ftReference"),
        QStringLiteral("ftDataSet"),   QStringLiteral("ftOraBlob"),     QStringLiteral("ftOraClob"),
        QStringLiteral("ftVariant"),   QStringLiteral("ftInterface"),   QStringLiteral("ftIDispatch"),
        QStringLiteral("ftGuid")};
    return names;
}

QString KnownFieldTypeName(const QString &name)
{
    // The match is exact and case-sensitive, so "ftstring" comes back as ftUnknown.
    return UpgradeFieldTypeNames().contains(name) ? name : QStringLiteral("ftUnknown");
}

QString FieldTypeOfDeclaredType(const QString &declaredType, bool integerPrimaryKey)
{
    // hasSize means a digit follows the first parenthesis, with spaces allowed between them.
    static const QRegularExpression sized(QStringLiteral("\\(\\s*\\d+"));
    const QString type = declaredType.trimmed().toUpper();
    // base is the upper-cased name before any parenthesis: "varchar(128)" gives VARCHAR with
    // hasSize true, and "DECIMAL(10,2)" gives DECIMAL.
    const QString base = type.section(QLatin1Char('('), 0, 0).trimmed();
    const bool hasSize = sized.match(type).hasMatch();
    // Checked first, so an INTEGER primary key becomes ftAutoInc while any other INTEGER or
    // COUNTER column falls through to ftInteger.
    if (integerPrimaryKey && (base == QLatin1String("INTEGER") || base == QLatin1String("COUNTER") ||
                              base == QLatin1String("AUTOINCREMENT")))
        return QStringLiteral("ftAutoInc");
    // Any name containing CHAR (VARCHAR, NCHAR, CHARACTER) is a sized string. TEXT counts as one
    // only with a size, as in TEXT(50); plain TEXT goes on to the memo test below.
    if (base.contains(QLatin1String("CHAR")) || ((base == QLatin1String("TEXT")) && hasSize))
        return QStringLiteral("ftWideString");
    if (base == QLatin1String("TEXT") || base == QLatin1String("MEMO") || base == QLatin1String("CLOB") ||
        base == QLatin1String("LONGTEXT") || base == QLatin1String("NOTE"))
        return QStringLiteral("ftWideMemo");
    if (base == QLatin1String("SMALLINT") || base == QLatin1String("SHORT"))
        return QStringLiteral("ftSmallint");
    if (base == QLatin1String("TINYINT") || base == QLatin1String("BYTE"))
        return QStringLiteral("ftWord");
    if (base == QLatin1String("BIGINT"))
        return QStringLiteral("ftLargeInt");
    if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("LONG") ||
        base == QLatin1String("MEDIUMINT") || base == QLatin1String("COUNTER"))
        return QStringLiteral("ftInteger");
    if (base == QLatin1String("BOOLEAN") || base == QLatin1String("BIT") || base == QLatin1String("YESNO") ||
        base == QLatin1String("LOGICAL"))
        return QStringLiteral("ftBoolean");
    if (base == QLatin1String("DOUBLE") || base == QLatin1String("FLOAT") || base == QLatin1String("REAL") ||
        base == QLatin1String("DOUBLE PRECISION"))
        return QStringLiteral("ftFloat");
    if (base == QLatin1String("CURRENCY") || base == QLatin1String("MONEY") ||
        base == QLatin1String("DECIMAL") || base == QLatin1String("NUMERIC"))
        return QStringLiteral("ftBCD");
    if (base == QLatin1String("DATETIME") || base == QLatin1String("DATE") || base == QLatin1String("TIME") ||
        base == QLatin1String("TIMESTAMP"))
        return QStringLiteral("ftDateTime");
    if (base == QLatin1String("BLOB") || base == QLatin1String("LONGBINARY") ||
        base == QLatin1String("IMAGE") || base == QLatin1String("OLEOBJECT") ||
        base == QLatin1String("GENERAL"))
        return QStringLiteral("ftBlob");
    if (base == QLatin1String("BINARY") || base == QLatin1String("VARBINARY"))
        return QStringLiteral("ftVarBytes");
    if (base == QLatin1String("GUID") || base == QLatin1String("UNIQUEIDENTIFIER"))
        return QStringLiteral("ftGuid");
    // Names not listed, such as the multi-word "UNSIGNED BIG INT", and an empty type all come out
    // as ftUnknown.
    return QStringLiteral("ftUnknown");
}
