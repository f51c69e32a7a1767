#pragma once

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <QByteArray>
#include <QFile>

#include <functional>
#include <optional>

class AppContext;
class Database;

// Import of delimited text files into new articles of one dossier: reading
// the file, splitting and repairing its lines, linking its columns to
// article fields, and the import itself.

// --- Separators and lines

// Fields of a record: the text before each separator, then what remains (no
// extra empty field after a final separator; an empty line gives one empty
// field). A field that opens with a double quote runs to the quote that
// closes it, before a separator or the end: separators and line breaks
// inside belong to the value, and a doubled quote inside stands for one. A
// field whose quote never closes that way is read as it stands, then through
// StripQuotes. An empty separator gives one field.
QStringList SplitImportLine(const QString &line, const QString &separator);
// Separators of the record outside quoted fields, counted as SplitImportLine
// finds them. `open` (when given) tells whether the text ends inside a
// quoted field, whose value then goes on on the next line of the file.
int CountSeparators(const QString &line, const QString &separator, bool *open = nullptr);
// Why a file whose first line is `header` cannot be imported with this
// separator: more than InputLimits::ImportColumns columns. Empty when it can.
// Lines longer than InputLimits::ImportLineBytes are refused by
// ImportTextReader::open, which stops at the first one.
QString ImportHeaderRefusal(const QString &header, const QString &separator);
// The separator line 1 most likely uses: the tab when it has one, else the
// more frequent of ";" and "," (";" on a tie), else "|"; the tab when none.
QString GuessImportSeparator(const QString &header);

// A record of the file and the file line it starts on (the header is line 1).
struct ImportLine
{
    QString text;
    int fileLine = 0;
};

// The next line of a file and the line break that ended it ("\r\n", "\n",
// "\r"; empty at the end of the file); false at the end.
using ImportLineSource = std::function<bool(QString &line, QString &lineBreak)>;

// Records from the file's lines. A line ending inside a quoted field is
// joined with the lines that follow (their line breaks kept) up to the
// closing quote; a quote that does not close within a thousand lines leaves
// the line alone. Then line repair: with N separators in the header (N > 0),
// a line with fewer than N that is followed by a line bringing the count to
// exactly N is joined with it (no line break between), and so is a line of
// exactly N followed by a line without separator (its last field held the
// line break); the walk goes on after the pair. Works on a stream.
class RepairedLines
{
public:
    RepairedLines(ImportLineSource next, QString separator);
    // Lines without their line breaks (read as CR LF).
    RepairedLines(const std::function<bool(QString &)> &next, QString separator);
    // The next record, the header first; false at the end.
    bool next(ImportLine &record);

private:
    struct Physical
    {
        QString text;
        QString lineBreak;
    };
    struct Record
    {
        QString text;
        int count = 0; // separators outside quotes
        int lines = 0; // lines of the file it takes
    };
    bool pull(Physical &line);
    bool read(Record &record);

    ImportLineSource m_next;
    QString m_separator;
    QList<Physical> m_ahead; // lines read beyond a quote that did not close
    int m_wanted = -1;       // separators of the header, once read
    int m_fileLine = 1;
    bool m_hasPending = false;
    Record m_pending;
};
// `lineBreaks` (when given) holds the line break after each line.
QList<ImportLine> RepairLines(const QStringList &lines, const QString &separator,
                              const QStringList *lineBreaks = nullptr);

// Reads a text file line by line without holding it whole: UTF-16 when it
// starts with its byte order mark; UTF-8 (with or without its mark) when the
// bytes are valid UTF-8; otherwise each line on its own, UTF-8 when it is
// valid UTF-8 and Windows-1252 when not, so that one stray byte spoils no
// other line. CR LF, LF or CR end a line; a final line break does not start
// an empty line.
class ImportTextReader
{
public:
    enum class Encoding { Utf8, Utf16, Mixed };
    // False with a French message when the file cannot be read.
    bool open(const QString &path, QString &error);
    // The next line; false at the end of the file.
    bool next(QString &line);
    bool next(QString &line, QString &lineBreak);
    // Lines of the file (known once open), for progress.
    int lineCount() const { return m_lineCount; }
    Encoding encoding() const { return m_encoding; }

private:
    bool fill();
    void decodeLines(QByteArrayView bytes);

    QFile m_file;
    Encoding m_encoding = Encoding::Utf8;
    int m_lineCount = 0;
    QStringDecoder m_decoder;
    QByteArray m_raw; // bytes of an unfinished line, read line by line
    bool m_start = true;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

// Every line of the file, as the wizard shows it, and (when given) the line
// break after each. False with a French message when the file cannot be read.
bool LoadImportFile(const QString &path, QStringList &lines, QString &error,
                    QStringList *lineBreaks = nullptr);

// --- Destination fields and links

// What a destination caption writes to.
struct ImportTarget
{
    enum class Kind { Column, Magazine, Publisher, AuthorName, AuthorQuality, AuthorList };
    enum class Type { Text, Memo, Integer, Date };
    Kind kind = Kind::Column;
    QString column;    // ARTICLE column
    QString valueList; // COMBOITEMS column extended with the values, or empty
    Type type = Type::Text;
    int author = 0; // 1 to 5 for the author captions
};

// The field list, in its order, with the dossier's twelve free-field labels.
// "Catégorie", "Localisation" and "Auteur(s)" are there too, so that every
// column of the text export links back to its field.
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
// their letters a to z upper-cased (accented letters must match exactly); a
// column naming a free field ("Champ paramètrable n°3 (...)") links to that
// free field whatever its label.
QList<ImportLink> AutomaticLinks(const QStringList &columns, const QStringList &captions);

// The authors of an "Auteur(s)" value as the text export writes it:
// "Name (Quality), Name", a name or quality holding a comma, a parenthesis
// or a double quote written between double quotes (inner quotes doubled).
struct ImportAuthor
{
    QString name;
    QString quality;
};
QList<ImportAuthor> ParseAuthorList(const QString &text);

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
// of the dossier. Texts are cut to the sizes of their columns. An import
// whose links reach no column of the header (a wrong separator, a file that
// is not text) is refused before anything is written. Each record is checked
// before anything is written: a value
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
