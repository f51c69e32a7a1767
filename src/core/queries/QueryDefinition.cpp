/*
 * Parses and builds the text definitions of queries and statistics. A definition is a
 * "[STATFIELD]" section (statistics only), a "[FIELDS]" section of descriptors with a "{sort}"
 * suffix, and a "[FILTERS]" section of conditions alternating with connector words.
 * Definition::Parse reads such text, and DefinitionLists keeps two parallel lists per section:
 * stored items and their display texts, which every edit changes at the same index. build() writes
 * the stored lists back in the layout that Parse reads, and DefinitionWords supplies the language
 * words used both as display text and as stored connectors.
 */
#include "queries/QueryDefinition.h"

#include "app/LanguageText.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"

namespace {

// Section markers are matched as whole, untrimmed lines in Parse and written back unchanged by
// build(), so both sides must use these same values.
const QLatin1String kFields("[FIELDS]");
const QLatin1String kFilters("[FILTERS]");
const QLatin1String kStatField("[STATFIELD]");

// The descriptor up to and including its "]" (the whole text without one).
QString specPart(const QString &text)
{
    // Keeping the caption and the bracketed descriptor but dropping any "{...}" suffix or
    // condition lets entries be compared by field alone.
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    return close < 0 ? text : text.left(close + 1);
}

QString captionOf(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('['));
    return open < 0 ? text : text.left(open);
}

} // namespace

FieldSpec FieldSpec::Parse(const QString &text)
{
    FieldSpec spec;
    const qsizetype open = text.indexOf(QLatin1Char('['));
    // "]" is searched after "[" so that a bracket in the caption does not count. The caption is
    // set even when parsing fails, and spec.valid stays false in that case.
    const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
    spec.caption = open < 0 ? text : text.left(open);
    if (open < 0 || close < 0)
        return spec;
    const QString inside = text.mid(open + 1, close - open - 1);
    const qsizetype dot = inside.indexOf(QLatin1Char('.'));
    const qsizetype dash = inside.lastIndexOf(QLatin1Char('-'));
    // The table and column must both be non-empty. The last "-" separates the type, so a column
    // may contain "-". For example, "Prix[BOOKS.Price-num]" gives BOOKS, Price and Num.
    if (dot <= 0 || dash <= dot + 1)
        return spec;
    spec.table = inside.left(dot);
    spec.column = inside.mid(dot + 1, dash - dot - 1);
    const QString type = inside.mid(dash + 1).toUpper();
    if (type == QLatin1String("STR"))
        spec.type = FieldType::Str;
    else if (type == QLatin1String("NUM"))
        spec.type = FieldType::Num;
    else if (type == QLatin1String("BOOL"))
        spec.type = FieldType::Bool;
    else if (type == QLatin1String("DATETIME"))
        spec.type = FieldType::DateTime;
    // Valid even for an unrecognised type word, which leaves spec.type as initialised;
    // CatalogueField checks the type separately.
    spec.valid = true;
    return spec;
}

CatalogueColumn CatalogueField(const SqlCatalogue &catalogue, const QString &descriptor, int line)
{
    const FieldSpec spec = FieldSpec::Parse(descriptor);
    const qsizetype open = descriptor.indexOf(QLatin1Char('['));
    const qsizetype close = descriptor.indexOf(QLatin1Char(']'), open + 1);
    // The text quoted in errors is what lies between the brackets, or after "[" when there is no
    // "]", or the whole trimmed descriptor without "[".
    const QString shown = open < 0    ? descriptor.trimmed()
                          : close < 0 ? descriptor.mid(open + 1)
                                      : descriptor.mid(open + 1, close - open - 1);
    if (!spec.valid || spec.type == FieldType::Unknown)
        throw DbError(UnknownFieldText(line, shown));
    // Field shape and type are checked here; whether the table and column exist is left to the
    // catalogue, which also receives the line number for its message.
    return catalogue.require(spec.table, spec.column, spec.type, line, shown);
}

DefinitionWords DefinitionWords::ForQueries(const LanguageTexts &t)
{
    const QString s = QStringLiteral("CommonQuery");
    // The braces fill the struct's members in declaration order: the two sort words, the three
    // match words, then the two connectors.
    return {t.text(s, QStringLiteral("String1"), QStringLiteral("Croissant")),
            t.text(s, QStringLiteral("String2"), QStringLiteral("Décroissant")),
            t.text(s, QStringLiteral("String3"), QStringLiteral("Commence par")),
            t.text(s, QStringLiteral("String4"), QStringLiteral("Contient")),
            t.text(s, QStringLiteral("String5"), QStringLiteral("Finit par")),
            t.text(s, QStringLiteral("String6"), QStringLiteral("ET")),
            t.text(s, QStringLiteral("String7"), QStringLiteral("OU"))};
}

DefinitionWords DefinitionWords::ForStatistics(const LanguageTexts &t)
{
    const QString s = QStringLiteral("CommonStat");
    // The statistics section skips String3, so its match and connector words come from String4 to
    // String8.
    return {t.text(s, QStringLiteral("String1"), QStringLiteral("Croissant")),
            t.text(s, QStringLiteral("String2"), QStringLiteral("Décroissant")),
            t.text(s, QStringLiteral("String4"), QStringLiteral("Commence par")),
            t.text(s, QStringLiteral("String5"), QStringLiteral("Contient")),
            t.text(s, QStringLiteral("String6"), QStringLiteral("Finit par")),
            t.text(s, QStringLiteral("String7"), QStringLiteral("ET")),
            t.text(s, QStringLiteral("String8"), QStringLiteral("OU"))};
}

QString ConditionOperator(const QString &condition, QString *value)
{
    // Read after the descriptor, so that a "<" or "=" in a caption or
    // in the value is never taken for the operator.
    const qsizetype close = condition.indexOf(QLatin1Char(']'));
    // Without "]" close is -1 and the whole text is searched.
    const QString rest = condition.mid(close + 1);
    // Two-character operators are tried first, so that "<=" is not read as "<" followed by a value
    // starting with "=". Example: "Prix[BOOKS.Price-NUM]>=10" gives ">=" and value "10".
    static const QLatin1String ops[] = {QLatin1String("<>"), QLatin1String("<="), QLatin1String(">="),
                                        QLatin1String("<"),  QLatin1String(">"),  QLatin1String("=")};
    for (const QLatin1String &op : ops) {
        if (rest.startsWith(op)) {
            if (value)
                *value = rest.mid(op.size());
            return op;
        }
    }
    if (value)
        value->clear();
    return QString();
}

Definition Definition::Parse(const QString &text)
{
    Definition d;
    enum { None, Stat, Fields, Filters } section = None;
    int number = 0;
    for (const QString &line : SplitLines(text)) {
        // Numbering counts every line, blank and marker lines included, so the recorded numbers
        // match the text's own line numbers.
        ++number;
        if (line == kStatField) {
            section = Stat;
        } else if (line == kFields) {
            section = Fields;
        } else if (line == kFilters) {
            section = Filters;
        } else if (line.trimmed().isEmpty()) {
            continue;
        } else if (section == Stat && d.statField.isEmpty()) {
            d.statField = specPart(line);
            d.statLine = number;
            // The count column is the text in the first "{...}" after the descriptor, trimmed;
            // without braces it stays empty.
            const qsizetype open = line.indexOf(QLatin1Char('{'), d.statField.size());
            const qsizetype close = line.indexOf(QLatin1Char('}'), open + 1);
            if (open >= 0 && close > open)
                d.countColumn = line.mid(open + 1, close - open - 1).trimmed();
        } else if (section == Fields) {
            d.fields.append(line);
            d.fieldLines.append(number);
        } else if (section == Filters) {
            d.filters.append(line);
            d.filterLines.append(number);
        } else {
            // Lines before any marker also end up here, with their numbers, for the caller to
            // report.
            d.strayLines.append({number, line});
        }
    }
    return d;
}

DefinitionLists::DefinitionLists(const DefinitionWords &words)
    : m_words(words)
{}

QString DefinitionLists::fieldCaption(int index) const
{
    return captionOf(fieldEntries.value(index));
}

int DefinitionLists::addField(const QString &spec)
{
    const QString base = specPart(spec);
    bool present = false;
    // Duplicates are judged by the whole descriptor, caption included, not by the sort suffix.
    for (const QString &entry : fieldEntries)
        present = present || specPart(entry) == base;
    if (!present) {
        // "{}" marks a field with no sort; setSort later fills in the braces.
        fieldEntries.append(base + QStringLiteral("{}"));
        fieldDisplay.append(captionOf(base));
    }
    // The index of the last entry is returned, whether or not a field was added.
    return int(fieldEntries.size()) - 1;
}

void DefinitionLists::setSort(int index, Sort sort)
{
    if (index < 0 || index >= fieldEntries.size())
        return;
    // Any sort other than ascending or descending writes empty braces and shows the caption alone.
    const QString word = sort == Sort::Ascending    ? m_words.ascending
                         : sort == Sort::Descending ? m_words.descending
                                                    : QString();
    const QString base = specPart(fieldEntries[index]);
    fieldEntries[index] = base + QLatin1Char('{') + word + QLatin1Char('}');
    fieldDisplay[index] =
        captionOf(base) + (word.isEmpty() ? QString() : QLatin1Char('{') + word + QLatin1Char('}'));
}

int DefinitionLists::moveField(int index, int delta)
{
    const int to = index + delta;
    if (index < 0 || index >= fieldEntries.size() || to < 0 || to >= fieldEntries.size())
        return index;
    // Both lists move together so that display index i always describes entry i.
    fieldEntries.move(index, to);
    fieldDisplay.move(index, to);
    return to;
}

int DefinitionLists::removeField(int index)
{
    if (index < 0 || index >= fieldEntries.size())
        return fieldEntries.isEmpty() ? -1 : 0;
    // Conditions are matched on the whole descriptor: two fields may
    // share a caption (the title of an article and of a magazine).
    const QString base = specPart(fieldEntries[index]);
    // Each condition on the removed field is taken out together with the connector after it, or
    // alone when it is the last item. Example: [A=1, ET, B=2, OU, A=3] becomes [B=2, OU], and the
    // trailing OU is then dropped at the next step.
    for (qsizetype i = 0; i < filterItems.size();) {
        if (!isConnector(int(i)) && specPart(filterItems[i]) == base) {
            const qsizetype count = i + 1 < filterItems.size() ? 2 : 1;
            filterItems.remove(i, count);
            filterDisplay.remove(i, count);
        } else {
            ++i;
        }
    }
    if (!filterItems.isEmpty() && isConnector(int(filterItems.size()) - 1)) {
        filterItems.removeLast();
        filterDisplay.removeLast();
    }
    fieldEntries.removeAt(index);
    fieldDisplay.removeAt(index);
    return fieldEntries.isEmpty() ? -1 : 0;
}

int DefinitionLists::addCondition(int fieldIndex, const QString &op, const QString &value)
{
    if (fieldIndex < 0 || fieldIndex >= fieldEntries.size())
        return filterItems.size() - 1;
    // Each condition after the first is joined by an "and" connector, which toggleConnector can
    // later turn into "or".
    if (!filterItems.isEmpty()) {
        filterItems.append(m_words.andWord);
        filterDisplay.append(m_words.andWord);
    }
    QString stored = specPart(fieldEntries[fieldIndex]);
    // Match words are stored as "=" with SQL-style % wildcards: contains "chat" gives "=%chat%",
    // starts with gives "=chat%", ends with gives "=%chat". Any other op is stored as written.
    if (op == m_words.endsWith)
        stored += QStringLiteral("=%") + value;
    else if (op == m_words.startsWith)
        stored += QLatin1Char('=') + value + QLatin1Char('%');
    else if (op == m_words.contains)
        stored += QStringLiteral("=%") + value + QLatin1Char('%');
    else
        stored += op + value;
    filterItems.append(stored);
    filterDisplay.append(fieldCaption(fieldIndex) + QLatin1Char(' ') + op + QLatin1Char(' ') + value);
    return int(filterItems.size()) - 1;
}

int DefinitionLists::removeCondition(int index)
{
    const qsizetype n = filterItems.size();
    if (index < 0 || index >= n)
        return n > 0 ? 0 : -1;
    qsizetype from = index;
    qsizetype count = 2;
    // A condition is removed with the connector after it, the last item with the connector before
    // it, and a sole item alone. For example, removing index 2 of [c1, ET, c2] removes items 1 and
    // 2, leaving [c1].
    if (n == 1)
        count = 1;
    else if (index == n - 1)
        from = index - 1;
    filterItems.remove(from, count);
    filterDisplay.remove(from, count);
    return filterItems.isEmpty() ? -1 : 0;
}

bool DefinitionLists::isConnector(int index) const
{
    const QString item = filterItems.value(index);
    return item == m_words.andWord || item == m_words.orWord;
}

void DefinitionLists::toggleConnector(int index)
{
    if (!isConnector(index))
        return;
    // Switching the stored word along with the displayed word keeps build() in step with what is
    // shown.
    const QString word = filterItems[index] == m_words.andWord ? m_words.orWord : m_words.andWord;
    filterItems[index] = word;
    filterDisplay[index] = word;
}

QStringList DefinitionLists::build() const
{
    return QStringList{kFields} + fieldEntries + QStringList{kFilters} + filterItems;
}

QString DefinitionLists::conditionDisplay(const QString &stored) const
{
    QString value;
    const QString op = ConditionOperator(stored, &value);
    const QString caption = captionOf(stored);
    // This reverses addCondition's wildcards. The size check makes a lone "%" read as ends-with,
    // not contains. Every "%" is removed from the shown value, so "=%chat%" shows as "Titre
    // Contient chat".
    if (op == QLatin1String("=") && value.contains(QLatin1Char('%'))) {
        const bool first = value.startsWith(QLatin1Char('%'));
        const bool last = value.size() > 1 && value.endsWith(QLatin1Char('%'));
        const QString word = first && last ? m_words.contains : first ? m_words.endsWith : m_words.startsWith;
        QString plain = value;
        plain.remove(QLatin1Char('%'));
        return caption + QLatin1Char(' ') + word + QLatin1Char(' ') + plain;
    }
    return caption + QLatin1Char(' ') + op + QLatin1Char(' ') + value;
}

void DefinitionLists::load(const QStringList &definition)
{
    // The lines are joined so that Parse numbers them; any statistic section in the list is read
    // but not kept here.
    const Definition d = Definition::Parse(definition.join(QLatin1Char('\n')));
    fieldEntries = d.fields;
    fieldDisplay.clear();
    for (const QString &entry : d.fields) {
        QString shown = entry;
        const qsizetype open = shown.indexOf(QLatin1Char('['));
        // Only the first "[...]" and an empty "{}" are removed, so a sorted field keeps its
        // "{word}" on screen, as setSort shows it.
        const qsizetype close = shown.indexOf(QLatin1Char(']'), open);
        if (open >= 0 && close > open)
            shown.remove(open, close - open + 1);
        shown.remove(QStringLiteral("{}"));
        fieldDisplay.append(shown);
    }
    filterItems = d.filters;
    filterDisplay.clear();
    for (int i = 0; i < filterItems.size(); ++i)
        filterDisplay.append(isConnector(i) ? filterItems[i] : conditionDisplay(filterItems[i]));
}

QStringList BuildStatisticDefinition(const QString &statFieldSpec, const QString &countColumn,
                                     const DefinitionLists &lists)
{
    // The count column is written in braces after the statistic descriptor, where Parse reads it
    // back into countColumn.
    return QStringList{kStatField,
                       specPart(statFieldSpec) + QLatin1Char('{') + countColumn + QLatin1Char('}')} +
           lists.build();
}
