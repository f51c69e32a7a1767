/*
 * Reads and writes the data folder's sort definition and turns its marked lines into a sort text.
 * Lines are cut to kMaxLine characters when read and when written. SortOrderText reads the file
 * only when it exists, then joins the bracketed columns of the lines starting with "*" in file
 * order.
 */
#include "exchange/SortList.h"

#include "app/AppContext.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Limit for each line and for the joined sort text.
constexpr int kMaxLine = 255;
}

QString SortListPath(const AppContext &context)
{
    return context.paths.dataDir + QStringLiteral("SortList.def");
}

QStringList ReadSortLines(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty list, not an error, unlike writing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : SplitLines(DecodeUtf8OrWindows1252(file.readAll()))) {
        // A blank line names no field; keeping it would show an empty entry.
        if (line.trimmed().isEmpty())
            continue;
        lines << line.left(kMaxLine);
    }
    return lines;
}

void WriteSortLines(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        QByteArray encoded;
        EncodeWindows1252(line.left(kMaxLine), encoded);
        bytes += encoded;
        bytes += "\r\n";
    }
    SaveBytesFile(path, bytes);
}

bool IsSortLineMarked(const QString &line)
{
    return line.startsWith(QLatin1Char('*'));
}

QString SortLineCaption(const QString &line)
{
    const int equals = line.indexOf(QLatin1Char('='));
    // "*Titre=Article.Title": "=" at 6, so mid(1, 5) gives "Titre"; without "=", everything after
    // the mark.
    return equals < 0 ? line.mid(1) : line.mid(1, equals - 1);
}

QString SortLineColumn(const QString &line)
{
    const int equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : line.mid(equals + 1);
}

QString SortOrderTextFromLines(const QStringList &lines)
{
    QStringList pieces;
    for (const QString &line : lines) {
        if (IsSortLineMarked(line))
            pieces << QLatin1Char('[') + SortLineColumn(line) + QLatin1Char(']');
    }
    if (pieces.isEmpty())
        return QStringLiteral("Article.Id");
    // The cut applies to the joined text, so the last column can lose its end.
    return pieces.join(QStringLiteral(", ")).left(kMaxLine);
}

QString SortOrderText(const AppContext &context)
{
    const QString path = SortListPath(context);
    // A missing file gives an empty text; an existing file with no marked line gives "Article.Id".
    if (!QFileInfo::exists(path))
        return {};
    return SortOrderTextFromLines(ReadSortLines(path));
}
