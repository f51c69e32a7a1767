#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <deque>
#include <vector>

class QSqlRecord;

// What a report form is filled with: an object of named values, each a text,
// a flag or a list of objects (a data set and its rows). Forms are Mustache
// templates: {{Name}} prints a text (always HTML-escaped), {{#Name}}...{{/Name}}
// repeats over a list or shows when a flag is set or a text is not empty,
// {{^Name}}...{{/Name}} shows when it is empty.
class ReportRecord;

// A value of a record: a text, a flag or the rows of a data set.
struct ReportValue
{
    enum class Kind { Text, Flag, List };
    Kind kind = Kind::Text;
    QString text;
    bool flag = false;
    std::vector<ReportRecord> rows;
};

class ReportRecord
{
public:
    // A later value of the same name replaces the earlier one.
    void setText(const QString &name, const QString &text);
    void setFlag(const QString &name, bool on);
    // The list of that name, created empty when missing.
    std::vector<ReportRecord> &list(const QString &name);

    // The text or flag of a name ("" when none); the list of a name (nullptr when none).
    QString text(const QString &name) const;
    const std::vector<ReportRecord> *findList(const QString &name) const;

    const std::deque<std::pair<QString, ReportValue>> &values() const { return m_values; }

private:
    ReportValue &slot(const QString &name);
    // A deque: adding a value keeps the references to the others (a list
    // being filled while another value is set).
    std::deque<std::pair<QString, ReportValue>> m_values;
};

// The pictures a report shows, by the name its form writes into <img src>.
// A thumbnail column that holds no picture shows the blank picture: a white
// 10 x 10 square, so that a row of pictures keeps its places. Pictures are
// kept as their stored bytes (one copy for the same bytes, as an author's
// picture is on every article he wrote) and decoded only when a page shows
// them.
class ReportImages
{
public:
    static QString BlankName();
    static QImage BlankPicture();

    // The name of a stored picture (a blob as the thumbnail columns hold
    // it); the blank picture's name when the blob is empty.
    QString add(const QByteArray &blob);
    bool contains(const QString &name) const { return name == BlankName() || m_blobs.contains(name); }
    // The picture of a name: the blank picture for the blank name and for
    // bytes that are not a picture; a null picture for an unknown name.
    QImage picture(const QString &name) const;
    int count() const { return int(m_blobs.size()); }

private:
    QHash<QString, QByteArray> m_blobs;
    QHash<QByteArray, QString> m_names;
};

// Everything a report prints: the variables and data sets of the root object
// and the pictures they name.
struct ReportContent
{
    ReportRecord root;
    ReportImages images;
    // The main data set's name in the root and its number of rows, so that
    // the form editor can preview a few rows of a long list.
    QString mainList;
    int mainRows = 0;
};

// The names a statement writes (its aliases first, then the other names),
// keyed in lower case. The server hands the columns over with names folded
// to lower case: a form reads them under the statement's own spelling, as
// the embedded engine gives them.
QHash<QString, QString> ReportColumnSpellings(const QString &sql);

// One row of a query as a record: each column under its name (the alias the
// statement gives it, spelt as in `spellings` when there), as a reader
// expects to see it printed: dates as dd/mm/yyyy, decimal numbers with two
// decimals, pictures (blob columns) as picture names, the blank picture's
// when the column holds none.
ReportRecord ReportRecordFromRow(const QSqlRecord &row, ReportImages &images,
                                 const QHash<QString, QString> &spellings = {});
// The columns the reports print as dates (names compared without regard to
// case): the engine hands dates over as ISO texts.
bool IsReportDateColumn(const QString &name);

// What a form may ask of the machine. A form that nests a section inside a
// section of the same name, nests sections or tables deeper than these
// limits, or would produce more text or repeat its sections more often is
// refused before it takes the memory and the time. Tests lower them.
struct ReportFormLimits
{
    static int MaxSectionDepth;
    static int MaxTableDepth;
    // Bytes of page text (UTF-8).
    static qint64 MaxOutput;
    // Section repetitions and tags visited.
    static qint64 MaxSteps;
};

// Renders a form over a record. With `rowLimit` >= 0 the list `limitedList`
// of the root keeps only its first rows (the form editor's quick preview).
// Values are always escaped for HTML, line breaks become <br>: a text can
// never add markup to the page. Throws std::runtime_error with a French
// message ("Le modèle du rapport contient une erreur : ...") when the form
// is not a valid template or goes beyond ReportFormLimits. A form never
// reads a value as a template of its own ({{>Name}} prints nothing).
QString RenderReportForm(const QString &form, const ReportRecord &root,
                         const QString &limitedList = QString(), int rowLimit = -1);
