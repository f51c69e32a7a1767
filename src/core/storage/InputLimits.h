#pragma once

#include <QString>

#include <stdexcept>

class QFile;

// The bounds of every input the program reads. A small file can claim a
// huge picture, hold a line of a gigabyte or a form of a million
// paragraphs: each reader checks its bound before the work, from what the
// input declares (a header, a size, a count), and refuses beyond it with a
// French message naming the limit (BeyondLimitText). The values leave ample
// room for real use: an A3 page scanned at 600 dpi, a book-length PDF, an
// archive of a hundred thousand articles.
namespace InputLimits {

// Pictures: a side, declared by a file or asked for (thumbnail, resample),
// and the points of the whole picture (an A3 page at 600 dpi is 70 million).
constexpr qint64 PictureSide = 20000;
constexpr qint64 PicturePoints = 150'000'000;

// A line of an imported text file (bytes), and its columns.
constexpr qint64 ImportLineBytes = qint64(1) << 20;
constexpr qint64 ImportColumns = 1000;

// A report form (bytes) and the pages a report lays out.
constexpr qint64 FormBytes = qint64(1) << 20;
constexpr qint64 ReportPages = 10000;

// An ini file (settings, db.ini, directories.ini): a few kilobytes in use.
constexpr qint64 IniBytes = qint64(1) << 20;

// The small text files the user edits and the program reads whole:
// criteria, query and statistic definitions, export scripts, sort list.
constexpr qint64 DefinitionBytes = qint64(4) << 20;

// A picture inside a backup or attached archive, once unpacked.
constexpr qint64 PictureMemberBytes = qint64(256) << 20;

// The pages of a PDF whose text is read, and the time one document may hold
// a reader before the next document gets its turn (it resumes later where
// it stopped).
constexpr qint64 PdfPages = 2000;
constexpr qint64 DocumentSecondsPerTurn = 120;

// The text of one document (or one article's texts) that the full-text
// index takes and the snippets look through, in characters.
constexpr qint64 IndexedTextChars = 1'000'000;
// The start of each text a search hit's snippet looks through: a page of
// hits stays quick however long its documents are.
constexpr qint64 SnippetTextChars = 200'000;

// The words and phrases of one full-text query.
constexpr qint64 QueryTerms = 64;

} // namespace InputLimits

// The refusal every reader gives: "<what> : au-delà de la limite de <limit>
// <unit>." — e.g. BeyondLimitText("L'image déclare 60000 × 60000 points",
// InputLimits::PictureSide, "points de côté").
QString BeyondLimitText(const QString &what, qint64 limit, const QString &unit);
// A size in bytes as the messages give it: "1 Mo", "2,5 Go", "512 octets".
QString ByteSizeText(qint64 bytes);

// Raised by the readers when an input is beyond its bound; a runtime_error
// carrying the French message, so that the existing handlers show it.
class InputLimitError : public std::runtime_error
{
public:
    explicit InputLimitError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Opens a file the program reads as an input. Anything that is not a
// regular file (a FIFO, a device, a folder) is refused before it is opened:
// opening a FIFO waits forever for a writer, a device never ends. When
// maxBytes >= 0, a larger file is refused before a byte is read. False with
// the French reason in `error`.
bool OpenInputFile(QFile &file, qint64 maxBytes, QString &error);
// The same for a path; the reason when it cannot be read, empty when it can.
QString InputFileRefusal(const QString &path, qint64 maxBytes = -1);
// The whole of a small input file. Throws InputLimitError beyond maxBytes,
// std::runtime_error (French) when it cannot be read.
QByteArray ReadInputFile(const QString &path, qint64 maxBytes);
