/*
 * Reads the installed definition files (DataBase.def and FieldsTree.def) and derives from them
 * what the query and statistic builders show. Every reader goes through readLines, which bounds
 * the file size, decodes it and splits it into lines. LoadFieldsTree turns FieldsTree.def into
 * depth/caption/descriptor nodes, filling captions from language texts and from SQL run against
 * the open dossier. TreeParents turns those depths into parent indexes. The statistic helpers
 * convert in both directions between kind texts such as "Somme (Prix)" and the counted column they
 * stand for.
 */
#include "queries/DefinitionFiles.h"

#include "storage/InputLimits.h"

#include "app/LanguageText.h"
#include "queries/QueryDefinition.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

#include <QFile>

namespace {

QStringList readLines(const QString &filePath)
{
    QFile file(filePath);
    QString refusal;
    if (!OpenInputFile(file, InputLimits::DefinitionBytes, refusal))
        throw DbError(QStringLiteral("Impossible de lire le fichier %1 : %2").arg(filePath, refusal));
    return SplitLines(DecodeUtf8OrWindows1252(file.readAll()));
}

} // namespace

DatabaseDef DatabaseDef::Read(const QString &filePath)
{
    const QStringList lines = readLines(filePath);
    DatabaseDef def;
    // Positional: the second line, or an empty string when the file is shorter. value() never
    // reads past the end.
    def.from = lines.value(1).trimmed();
    // The marker must be the whole, untrimmed line. The last occurrence wins, and a marker on the
    // final line leaves countField empty.
    const qsizetype count = lines.lastIndexOf(QStringLiteral("[COUNT FIELD]"));
    if (count >= 0)
        def.countField = lines.value(count + 1).trimmed();
    return def;
}

QList<FieldTreeLine> LoadFieldsTree(const QString &filePath, const QString &section,
                                    const LanguageTexts &texts, int dossierId,
                                    const std::function<QVariant(const QString &sql)> &scalar)
{
    const QLatin1String token("#String");
    QList<FieldTreeLine> nodes;
    bool topSeen = false;
    // The line is taken by value because the token and the statement are replaced in place before
    // the depth and caption are read.
    for (QString line : readLines(filePath)) {
        try {
            const qsizetype at = line.indexOf(token);
            if (at >= 0) {
                qsizetype end = line.indexOf(QLatin1Char('['), at);
                if (end < 0)
                    end = line.size();
                // The token runs up to the descriptor's "[" (or the line's end) without trailing
                // spaces. For example, "\t#String3 [BOOKS.Title-STR]" gives "#String3", looked up
                // as "String3", and every occurrence of it in the line is replaced.
                const QString name = TrimTrailingSpaces(line.mid(at, end - at));
                line.replace(name, texts.text(section, name.mid(1), QStringLiteral("Empty")));
            }
            const qsizetype select = line.indexOf(QLatin1String("SELECT "));
            if (select >= 0) {
                qsizetype end = line.indexOf(QLatin1Char('['), select);
                if (end < 0)
                    end = line.size();
                const QString statement = line.mid(select, end - select);
                QString sql = statement;
                sql.replace(QLatin1String("CurrentDossierId"), QString::number(dossierId));
                const QVariant value = scalar(sql);
                // When scalar gives no value the whole line is dropped, not just shown with the
                // statement unreplaced.
                if (!value.isValid())
                    continue;
                // The statement is searched again without regard to case, and only its first
                // occurrence is replaced by the value's text.
                const qsizetype first = line.indexOf(statement, 0, Qt::CaseInsensitive);
                line.replace(first, statement.size(), value.toString());
            }
            const int depth = LeadingTabCount(line);
            const QString body = StripLeadingTabs(line);
            if (body.trimmed().isEmpty())
                continue;
            // Lines before the first top-level line are left out, so the tree always starts at
            // depth 0.
            if (!topSeen && depth != 0)
                continue;
            topSeen = true;
            const qsizetype open = body.indexOf(QLatin1Char('['));
            // The caption is the body before "[". The spec keeps the whole body (caption
            // included), which is why columnOf and FieldSpec::Parse look for "[" themselves. A
            // line without "[" becomes a folder with an empty spec.
            nodes.append({depth, open < 0 ? body : body.left(open), open < 0 ? QString() : body});
        } catch (const std::exception &) {
            continue; // a line that cannot be processed is left out
        }
    }
    return nodes;
}

QStringList ReadFieldDescriptors(const QString &filePath)
{
    QStringList descriptors;
    for (const QString &line : readLines(filePath)) {
        const qsizetype open = line.indexOf(QLatin1Char('['));
        if (open >= 0)
            descriptors.append(line.mid(open).trimmed());
    }
    return descriptors;
}

SqlCatalogue InstalledCatalogue(const QString &definitionDir)
{
    QList<SqlCatalogue::Entry> entries;
    for (const QString &descriptor : ReadFieldDescriptors(definitionDir + QStringLiteral("FieldsTree.def"))) {
        const FieldSpec spec = FieldSpec::Parse(descriptor);
        // Descriptors that FieldSpec::Parse cannot split into table, column and type are skipped.
        // One with an unrecognised type word is still marked valid and is kept.
        if (spec.valid)
            entries.append({spec.table, spec.column, spec.type});
    }
    const DatabaseDef database = DatabaseDef::Read(definitionDir + DatabaseDef::FileName());
    return SqlCatalogue(entries, database.from, database.countField);
}

QList<FieldTreeLine> LoadInstalledFieldsTree(Database &db, const QString &definitionDir,
                                             const QString &section, const LanguageTexts &texts,
                                             int dossierId)
{
    return LoadFieldsTree(definitionDir + QStringLiteral("FieldsTree.def"), section, texts, dossierId,
                          [&db](const QString &sql) { return db.scalar(sql); });
}

QList<int> TreeParents(const QList<int> &depths)
{
    QList<int> parents;
    parents.reserve(depths.size());
    for (int i = 0; i < depths.size(); ++i) {
        // Depths are read against the previous node. Example: [0,1,1,2,0,1] gives [-1,0,0,2,-1,4].
        // Index 4 is shallower, so the search goes back to index 0 (depth 0) and takes its parent
        // -1. A jump of several levels deeper still takes the previous node as parent.
        int parent = -1;
        if (i > 0) {
            const int current = i - 1;
            if (depths[i] == depths[current]) {
                parent = parents[current];
            } else if (depths[i] > depths[current]) {
                parent = current;
            } else {
                int k = current - 1;
                // The search starts two nodes back, since the previous node is already known to
                // differ in depth.
                while (k >= 0 && depths[k] != depths[i])
                    --k;
                parent = k >= 0 ? parents[k] : -1;
            }
        }
        parents.append(parent);
    }
    return parents;
}

namespace {

QString sumWord(const LanguageTexts &texts)
{
    return texts.text(QStringLiteral("StatBuilder"), QStringLiteral("String1"), QStringLiteral("Somme"));
}

QString countKind(const LanguageTexts &texts)
{
    // With the default texts this gives "Compteur (Id)". KindOfCountColumn compares against the
    // same text, so both must stay built the same way.
    return texts.text(QStringLiteral("StatBuilder"), QStringLiteral("String2"), QStringLiteral("Compteur")) +
           QStringLiteral(" (Id)");
}

// TABLE.Column of a field descriptor.
QString columnOf(const QString &spec)
{
    const qsizetype open = spec.indexOf(QLatin1Char('['));
    const qsizetype dash = spec.lastIndexOf(QLatin1Char('-'));
    // The column runs between "[" and the last "-": "Prix[BOOKS.Price-NUM]" gives "BOOKS.Price".
    // The result is empty without "[" or when the last "-" comes before it.
    return open < 0 || dash < open ? QString() : spec.mid(open + 1, dash - open - 1);
}

} // namespace

QStringList StatisticKinds(const QList<FieldTreeLine> &fields, const LanguageTexts &texts)
{
    QStringList kinds{countKind(texts)};
    for (const FieldTreeLine &f : fields) {
        // Numeric fields are recognised by the case-sensitive "-NUM" in their spec; folders have
        // an empty spec and never match.
        if (f.spec.contains(QLatin1String("-NUM")))
            kinds.append(sumWord(texts) + QStringLiteral(" (") + f.caption + QLatin1Char(')'));
    }
    return kinds;
}

QString CountColumnOfKind(const QString &kind, const QList<FieldTreeLine> &fields, const LanguageTexts &texts,
                          const QString &countField)
{
    if (!kind.startsWith(sumWord(texts)))
        return countField;
    const qsizetype open = kind.indexOf(QLatin1Char('('));
    // The caption lies between the first "(" and the last character, which is taken to be ")":
    // "Somme (Prix)" gives "Prix".
    const QString caption = open < 0 ? QString() : kind.mid(open + 1, kind.size() - open - 2);
    for (const FieldTreeLine &f : fields) {
        if (f.spec.contains(QLatin1String("-NUM")) && f.caption == caption)
            return columnOf(f.spec);
    }
    return countField;
}

QString KindOfCountColumn(const QString &countColumn, const QList<FieldTreeLine> &fields,
                          const LanguageTexts &texts)
{
    // ".ID" is matched without regard to case, so "BOOKS.Id" counts rather than sums.
    if (countColumn.right(3).toUpper() == QLatin1String(".ID"))
        return countKind(texts);
    for (const FieldTreeLine &f : fields) {
        // The first field whose column matches wins, whether or not it is numeric; an unmatched
        // column falls back to the count kind.
        if (!f.spec.isEmpty() && columnOf(f.spec).compare(countColumn, Qt::CaseInsensitive) == 0)
            return sumWord(texts) + QStringLiteral(" (") + f.caption + QLatin1Char(')');
    }
    return countKind(texts);
}
