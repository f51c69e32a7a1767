#pragma once

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <QFile>

#include <functional>
#include <optional>

class AppContext;
class Database;

// Import of delimited text files into new articles of one dossier: reading
// the file, splitting and repairing its lines, linking its columns to
// article fields, and the import itself.

// --- Separators and lines

// Fields of a line: the text before each separator, then what remains (no
// extra empty field after a final separator; an empty line gives one empty
// field). Fields are not unquoted here. An empty separator gives the line.
QStringList SplitImportLine(const QString &line, const QString &separator);
// Separators in the line, counted as SplitImportLine finds them (from the
// left, without overlap).
int CountSeparators(const QString &line, const QString &separator);

// A record of the file and the file line it starts on (the header is line 1).
struct ImportLine
{
    QString text;
    int fileLine = 0;
};

// Line repair: with N separators in the header (N > 0), a line with fewer
// than N that is followed by a line bringing the count to exactly N is joined
// with it (no line break between), and the walk goes on after the pair. This
// rejoins records whose last field held one line break. Works on a stream,
// one line ahead: `next` hands the file's lines in order (false at the end).
class RepairedLines
{
public:
    RepairedLines(std::function<bool(QString &)> next, QString separator);
    // The next record, the header first; false at the end.
    bool next(ImportLine &record);

private:
    bool read(QString &line, int &count);

    std::function<bool(QString &)> m_next;
    QString m_separator;
    int m_wanted = -1; // separators of the header, once read
    int m_fileLine = 1;
    bool m_hasPending = false;
    QString m_pending;
    int m_pendingCount = 0;
};
QList<ImportLine> RepairLines(const QStringList &lines, const QString &separator);

// Reads a text file line by line without holding it whole: UTF-8 with or
// without its byte order mark when the bytes are valid UTF-8, Windows-1252
// otherwise. CR LF, LF or CR end a line; a final line break does not start
// an empty line.
class ImportTextReader
{
public:
    // False with a French message when the file cannot be read.
    bool open(const QString &path, QString &error);
    // The next line; false at the end of the file.
    bool next(QString &line);
    // Lines of the file (known once open), for progress.
    int lineCount() const { return m_lineCount; }
    bool isUtf8() const { return m_utf8; }

private:
    bool fill();

    QFile m_file;
    bool m_utf8 = false;
    int m_lineCount = 0;
    QStringDecoder m_decoder;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

// Every line of the file, as the wizard shows it. False with a French message
// when the file cannot be read.
bool LoadImportFile(const QString &path, QStringList &lines, QString &error);

// --- Destination fields and links

// What a destination caption writes to.
struct ImportTarget
{
    enum class Kind { Column, Magazine, Publisher, AuthorName, AuthorQuality };
    enum class Type { Text, Memo, Integer, Date };
    Kind kind = Kind::Column;
    QString column;    // ARTICLE column
    QString valueList; // COMBOITEMS column extended with the values, or empty
    Type type = Type::Text;
    int author = 0; // 1 to 5 for the author captions
};

// The field list, in its order, with the dossier's twelve free-field labels.
QStringList ImportFieldCaptions(const QStringList &miscLabels);
// The same with the open dossier's labels (its CUSTOMLAB row is created when
// missing). Throws DbError.
QStringList ImportFieldCaptions(AppContext &context);
// The target of a caption of the field list, also "Catégorie" and
// "Localisation"; a free field is known by "Champ paramètrable n°" and its
// number whatever label follows. Nothing for an unknown caption.
std::optional<ImportTarget> ImportTargetForCaption(const QString &caption);

struct ImportLink
{
    QString caption; // destination field
    QString column;  // column name of the header line
};
// "Caption = Column", as the link list shows it.
QString ImportLinkText(const ImportLink &link);
// Letters a to z upper-cased, every other character as it is.
QString UpperAsciiLetters(const QString &text);
// The links made when the wizard enters its second step: each column, in
// file order, to the first remaining caption equal to it once both have
// their letters a to z upper-cased (accented letters must match exactly).
QList<ImportLink> AutomaticLinks(const QStringList &columns, const QStringList &captions);

// --- Import

struct ImportOptions
{
    int dossierId = -1;
    QString separator = QStringLiteral("\t");
    QList<ImportLink> links;
    // Automatic codes: prefix + counter zero-padded to codeWidth + suffix,
    // the first imported article taking `start`.
    bool autoCode = false;
    QString prefix;
    QString suffix;
    int start = 0;
    int codeWidth = 1;
    // Lines committed together.
    int linesPerTransaction = 1000;
};

struct SkippedLine
{
    int line = 0; // file line, the header being line 1
    QString reason;
};

struct ImportResult
{
    int imported = 0; // articles inserted and committed
    QList<SkippedLine> skipped;
    bool cancelled = false;
    // Why the import stopped early (an engine error); empty when it ran to
    // its end or was cancelled. What was committed before stays.
    QString error;
};

// Called after each record with the file line reached and the file's line
// count; false cancels the import after that record.
using ImportProgress = std::function<bool(int fileLine, int lineCount)>;

// Imports the records handed by `next` (the header first) as new articles
// of the dossier. Each record is checked before anything is written: a value
// a number or date field cannot take skips the record, which is reported
// with its reason; so is a record whose code already exists in the dossier
// (when the codes are not automatic). Records are committed by
// linesPerTransaction. Throws DbError only when the import cannot start.
ImportResult ImportArticles(Database &db, const std::function<bool(ImportLine &)> &next, int lineCount,
                            const ImportOptions &options, const ImportProgress &progress = {});
// The same for records already in memory (the wizard's).
ImportResult ImportArticles(Database &db, const QList<ImportLine> &records, int lineCount,
                            const ImportOptions &options, const ImportProgress &progress = {});
// The same straight from a file, streamed. False with `error` set when the
// file cannot be read.
bool ImportArticlesFromFile(Database &db, const QString &path, const ImportOptions &options,
                            ImportResult &result, QString &error, const ImportProgress &progress = {});

// "Importation terminée.\r%1 enregistrements importés.", followed by the
// skipped lines with their reasons (the first 20, then how many more), the
// cancellation or the error.
QString ImportDoneMessage(const ImportResult &result);
