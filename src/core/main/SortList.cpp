/*
 * Manages SortList.def in the data folder, the list of fields the articles can be sorted by. Each
 * non-blank line is one field: its first character is the mark ('*' when chosen), the text up to
 * '=' is the caption and the text after '=' is the ARTICLE column. Marked lines whose column is a
 * plain name become a bracketed ORDER BY list, with Article.Id when none qualifies. With a
 * database open, every marked column must exist in ARTICLE, otherwise the order falls back and a
 * warning names the file line. StoreSortFields marks the fields given by name, checks them and
 * writes the file back.
 */
#include "main/SortList.h"

#include "storage/InputLimits.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"
#include "storage/SqlCatalogue.h"
#include "storage/TextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace {
// Lines are cut to this many characters on reading and on writing, and so is the ORDER BY text.
constexpr int kMaxLine = 255;
}

QString SortListPath(const AppContext &context)
{
    return context.paths.dataDir + QStringLiteral("SortList.def");
}

namespace {

// The lines of the file and the file line of each.
QStringList readNumberedLines(const QString &path, QList<int> *fileLines)
{
    QFile file(path);
    QString refusal;
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        return {};
    QStringList lines;
    int number = 0;
    for (const QString &line : SplitLines(DecodeUtf8OrWindows1252(file.readAll()))) {
        ++number;
        // A blank line names no field; keeping it would show an empty entry.
        if (line.trimmed().isEmpty())
            continue;
        lines << line.left(kMaxLine);
        if (fileLines)
            *fileLines << number;
    }
    return lines;
}

} // namespace

QStringList ReadSortLines(const QString &path)
{
    return readNumberedLines(path, nullptr);
}

// Written as Windows-1252 with CRLF after every line, the last one included.
void WriteSortLines(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        QByteArray encoded;
        EncodeWindows1252(line.left(kMaxLine), encoded);
        bytes += encoded;
        bytes += "\r\n";
    }
    SaveBytesFile(path, bytes, WritePurpose::OwnFile);
}

bool IsSortLineMarked(const QString &line)
{
    return line.startsWith(QLatin1Char('*'));
}

// The first character is the mark and is skipped: "*Titre=Title" gives "Titre". A line without '='
// gives everything after the mark.
QString SortLineCaption(const QString &line)
{
    const int equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? line.mid(1) : line.mid(1, equals - 1);
}

// "*Titre=Title" gives "Title"; a line without '=' gives an empty column.
QString SortLineColumn(const QString &line)
{
    const int equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? QString() : line.mid(equals + 1);
}

// "*Titre=Title", " Auteur=Author", "*Date=PubDate" give "[Title], [PubDate]". Unmarked lines and
// columns that are not plain names are left out.
QString SortOrderTextFromLines(const QStringList &lines)
{
    QStringList pieces;
    for (const QString &line : lines) {
        // Only a plain name becomes a column of the ORDER BY; the database
        // check (CheckSortLines) then asks it to be one of ARTICLE's.
        if (IsSortLineMarked(line) && SqlCatalogue::IsPlainName(SortLineColumn(line)))
            pieces << QLatin1Char('[') + SortLineColumn(line) + QLatin1Char(']');
    }
    if (pieces.isEmpty())
        return QStringLiteral("Article.Id");
    return pieces.join(QStringLiteral(", ")).left(kMaxLine);
}

QString SortOrderText(const AppContext &context)
{
    return CheckedSortOrder(context).text;
}

// Column names match ARTICLE's without regard to case. The first marked line that fails returns
// Article.Id and a warning. It is numbered from fileLines when that list has an entry for it,
// otherwise by its position in lines plus one, which skips blank lines. Success gives the order
// text with an empty warning.
SortOrder CheckSortLines(const QStringList &lines, Database &db, const QList<int> &fileLines)
{
    const QStringList columns = db.columns(QStringLiteral("ARTICLE"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!IsSortLineMarked(line))
            continue;
        const QString column = SortLineColumn(line);
        if (SqlCatalogue::IsPlainName(column) && columns.contains(column, Qt::CaseInsensitive))
            continue;
        return {QStringLiteral("Article.Id"),
                QStringLiteral("La ligne %1 du fichier \"SortList.Def\" (« %2 ») nomme la colonne « %3 », "
                               "que la table des articles n'a pas : les articles sont triés dans l'ordre de "
                               "leur saisie. Choisissez à nouveau l'ordre de tri.")
                    .arg(i < fileLines.size() ? fileLines.at(i) : i + 1)
                    .arg(line, column)};
    }
    return {SortOrderTextFromLines(lines), QString()};
}

// No file gives a default-constructed SortOrder. Without an open database the order text is built
// but not checked against ARTICLE.
SortOrder CheckedSortOrder(const AppContext &context)
{
    const QString path = SortListPath(context);
    if (!QFileInfo::exists(path))
        return {};
    QList<int> fileLines;
    const QStringList lines = readNumberedLines(path, &fileLines);
    if (!context.database || !context.database->isOpen())
        return {SortOrderTextFromLines(lines), QString()};
    return CheckSortLines(lines, *context.database, fileLines);
}

QString SortListMissingText()
{
    return QStringLiteral("Fichier \"SortList.Def\" introuvable.");
}

namespace {

const QString kStringToken = QStringLiteral("#String");
const QString kSelectWord = QStringLiteral("SELECT ");

// The key runs from just after the '#' to the end of the caption, less trailing blanks, so "Date
// #String12 " looks up "String12" in the SortField section. The token and key are replaced, and
// the trailing blanks stay.
QString replaceStringToken(QString caption, const LanguageTexts &texts)
{
    const int at = caption.indexOf(kStringToken);
    if (at < 0)
        return caption;
    int end = caption.size();
    while (end > at && caption.at(end - 1).isSpace())
        --end;
    const QString key = caption.mid(at + 1, end - at - 1);
    return caption.replace(at, end - at,
                           texts.text(QStringLiteral("SortField"), key, QStringLiteral("Empty")));
}

} // namespace

// A caption holding "SELECT " is never run. The column must match Misc followed by two digits and
// exist in ARTICLE before it goes into the statement. The dossier's CUSTOMLAB label is then read,
// with a numbered default when it is empty or NULL: Misc04 gives "Champ paramètrable n°4". No
// CUSTOMLAB row for the dossier gives an empty caption.
QString SortFieldCaption(const QString &line, const LanguageTexts &texts, Database &db, int dossierId)
{
    const QString caption = replaceStringToken(SortLineCaption(line), texts);
    if (!caption.contains(kSelectWord))
        return caption;
    // The file lives in the data folder: its statement is never run. A
    // free field's caption is read by the program's own statement, from
    // the column the line sorts on, which must be a free field of the
    // articles (Misc01, Misc02...).
    static const QRegularExpression freeField(QStringLiteral("^Misc([0-9]{2})$"));
    const QString column = SortLineColumn(line).trimmed();
    const QRegularExpressionMatch match = freeField.match(column);
    if (!match.hasMatch() || !db.columns(QStringLiteral("ARTICLE")).contains(column, Qt::CaseInsensitive))
        throw DbError(QStringLiteral("La ligne « %1 » du fichier \"SortList.Def\" ne nomme pas un champ "
                                     "paramètrable des articles.")
                          .arg(line));
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(NULLIF(Article_%1,''),'Champ paramètrable n°%2') "
                                         "FROM CUSTOMLAB WHERE Id_File=?")
                              .arg(column, QString::number(match.captured(1).toInt())),
                          {dossierId});
    return q.next() ? q.value(0).toString() : QString();
}

// Needs no database: a caption that would need the SELECT lookup gives an empty text.
QString SortFieldPlainCaption(const QString &line, const LanguageTexts &texts)
{
    const QString caption = replaceStringToken(SortLineCaption(line), texts);
    return caption.contains(kSelectWord) ? QString() : caption;
}

QString TooManySortFieldsText()
{
    return QStringLiteral("Vous ne pouvez pas sélectionner plus de %1 champs.").arg(kMaxSortFields);
}

int MarkedSortLineCount(const QStringList &lines)
{
    return int(std::count_if(lines.begin(), lines.end(), IsSortLineMarked));
}

namespace {

// Replaces the first character with the mark; an empty line becomes just the mark.
QString withMark(const QString &line, bool marked)
{
    const QChar mark = marked ? QLatin1Char('*') : QLatin1Char(' ');
    return line.isEmpty() ? QString(mark) : mark + line.mid(1);
}

} // namespace

// Refuses an index out of range, and refuses marking a new line when kMaxSortFields lines are
// already marked. Unmarking, or marking a line that is already marked, always succeeds.
bool SetSortLineMark(QStringList &lines, int index, bool marked)
{
    if (index < 0 || index >= lines.size())
        return false;
    if (marked && !IsSortLineMarked(lines.at(index)) && MarkedSortLineCount(lines) >= kMaxSortFields)
        return false;
    lines[index] = withMark(lines.at(index), marked);
    return true;
}

// Starts from a copy with every line unmarked, so only the given names end up marked. Each name
// matches a line by column first, over all lines, and only then by plain caption, both without
// regard to case. Blank names are skipped. A name given twice marks the same line again and counts
// once. Unknown names and going over the limit throw std::runtime_error.
QStringList MarkSortFields(const QStringList &lines, const QStringList &names, const LanguageTexts &texts)
{
    QStringList marked;
    marked.reserve(lines.size());
    for (const QString &line : lines)
        marked << withMark(line, false);
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        int found = -1;
        for (int i = 0; i < lines.size() && found < 0; ++i) {
            if (SortLineColumn(lines.at(i)).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        }
        for (int i = 0; i < lines.size() && found < 0; ++i) {
            const QString caption = SortFieldPlainCaption(lines.at(i), texts).trimmed();
            if (!caption.isEmpty() && caption.compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found < 0)
            throw std::runtime_error(QStringLiteral("Le champ \"%1\" ne fait pas partie des champs de tri.")
                                         .arg(name)
                                         .toStdString());
        // The window's rule: an eleventh field is refused.
        if (!SetSortLineMark(marked, found, true))
            throw std::runtime_error(TooManySortFieldsText().toStdString());
    }
    return marked;
}

// The language texts for captions come from the program folder. A warning from the database check
// is thrown before anything is written, so the file keeps its old marks. Without an open database
// the marks are written unchecked. Returns the new ORDER BY text.
QString StoreSortFields(const AppContext &context, const QStringList &names)
{
    const QString path = SortListPath(context);
    if (!QFileInfo::exists(path))
        throw std::runtime_error(SortListMissingText().toStdString());
    const QStringList lines =
        MarkSortFields(ReadSortLines(path), names, LanguageTexts::ForProgram(context.paths.programDir));
    // A field whose line names a column the articles do not have is not stored.
    if (context.database && context.database->isOpen()) {
        const SortOrder checked = CheckSortLines(lines, *context.database);
        if (!checked.warning.isEmpty())
            throw std::runtime_error(checked.warning.toStdString());
    }
    WriteSortLines(path, lines);
    return SortOrderTextFromLines(lines);
}
