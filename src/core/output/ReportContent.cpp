/*
 * Turns database rows into report records and renders them through a mustache form. ReportRecord
 * keeps named values in the order they were first set: a text, a flag, or a list of nested
 * records. ReportRecordFromRow fills a record from a QSqlRecord. It formats numbers and dates, and
 * it hands byte-array columns to ReportImages, which replaces each picture with a
 * "report-image:/N" name that picture() resolves later. RenderReportForm checks the form three
 * times. It first parses the form with its own reader, then walks it over the data to bound output
 * size and steps, and only then lets the library render it. After rendering it checks how deeply
 * tables are nested. Every failure throws std::runtime_error with a French message built by
 * formError, using the adjustable limits in ReportFormLimits.
 */
#include "output/ReportContent.h"

#include "main/Picture.h"
#include "storage/TextHelpers.h"

#include <QLocale>
#include <QSqlField>
#include <QSqlRecord>

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mu = kainjow::mustache;

// ---------------------------------------------------------------- ReportRecord

ReportValue &ReportRecord::slot(const QString &name)
{
    // Exact, case-sensitive search. An unknown name is appended at the end, so values keep the
    // order they were first set in, and that is the order toData and FormMeasure walk them.
    for (auto &entry : m_values)
        if (entry.first == name)
            return entry.second;
    m_values.emplace_back(name, ReportValue());
    return m_values.back().second;
}

void ReportRecord::setText(const QString &name, const QString &text)
{
    ReportValue &v = slot(name);
    // Resetting to a fresh value first drops any flag or rows left under the same name by an
    // earlier kind.
    v = ReportValue();
    v.text = text;
}

void ReportRecord::setFlag(const QString &name, bool on)
{
    ReportValue &v = slot(name);
    v = ReportValue();
    v.kind = ReportValue::Kind::Flag;
    v.flag = on;
}

std::vector<ReportRecord> &ReportRecord::list(const QString &name)
{
    ReportValue &v = slot(name);
    // An existing list is kept, so repeated calls with one name add to the same rows. A text or
    // flag under that name is replaced by an empty list.
    if (v.kind != ReportValue::Kind::List) {
        v = ReportValue();
        v.kind = ReportValue::Kind::List;
    }
    return v.rows;
}

QString ReportRecord::text(const QString &name) const
{
    for (const auto &entry : m_values)
        if (entry.first == name) {
            // A flag reads as "1" when on and as an empty string when off. A list gives its text
            // member, which list() leaves empty.
            if (entry.second.kind == ReportValue::Kind::Flag)
                return entry.second.flag ? QStringLiteral("1") : QString();
            return entry.second.text;
        }
    return QString();
}

const std::vector<ReportRecord> *ReportRecord::findList(const QString &name) const
{
    // Only a list-kind value counts: a text or flag under the name gives nullptr, just like an
    // unknown name.
    for (const auto &entry : m_values)
        if (entry.first == name && entry.second.kind == ReportValue::Kind::List)
            return &entry.second.rows;
    return nullptr;
}

// ---------------------------------------------------------------- pictures

QString ReportImages::BlankName()
{
    // A reserved name for an empty blob. picture() recognises it before it looks anything up in
    // m_blobs.
    return QStringLiteral("report-image:/blank");
}

QImage ReportImages::BlankPicture()
{
    // A 10x10 white square. It stands in for a missing picture and for a blob that cannot be
    // decoded.
    QImage blank(10, 10, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

QString ReportImages::add(const QByteArray &blob)
{
    if (blob.isEmpty())
        return BlankName();
    // m_names maps picture bytes to their name. Identical bytes met in many rows, such as an
    // author who recurs, are stored once and share one name.
    const auto known = m_names.constFind(blob);
    if (known != m_names.cend())
        return known.value();
    // Names are numbered from the current count plus one, so the first distinct blob is
    // "report-image:/1" and the second is "report-image:/2". add only inserts, so a number is
    // never given twice.
    const QString name = QStringLiteral("report-image:/%1").arg(m_blobs.size() + 1);
    m_blobs.insert(name, blob);
    m_names.insert(blob, name);
    return name;
}

QImage ReportImages::picture(const QString &name) const
{
    if (name == BlankName())
        return BlankPicture();
    const auto blob = m_blobs.constFind(name);
    // A name never handed out gives a null QImage. A stored blob that fails to decode gives the
    // blank square instead.
    if (blob == m_blobs.cend())
        return QImage();
    const QImage picture = PictureFromBlob(blob.value());
    return picture.isNull() ? BlankPicture() : picture;
}

// ---------------------------------------------------------------- rows

bool IsReportDateColumn(const QString &name)
{
    // Matched case-insensitively. A column with one of these names still prints as a date when the
    // engine returns it as text or a number.
    static const char *const dates[] = {"PressDate",  "BirthDay",          "DeathDay",        "DateEvent",
                                        "Date_Event", "SubscriptionBegin", "SubscriptionEnd", "Date_Return"};
    for (const char *d : dates)
        if (name.compare(QLatin1String(d), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

static QString printedValue(const QString &name, const QVariant &value, bool pictureColumn,
                            ReportImages &images)
{
    // A thumbnail column without a picture still shows one: the blank square.
    if (pictureColumn)
        return images.add(value.isNull() ? QByteArray() : value.toByteArray());
    if (value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Both floating types print with the French decimal comma and two decimals, for example
        // 3.5 becomes "3,50".
        return QLocale(QLocale::French, QLocale::France).toString(value.toDouble(), 'f', 2);
    case QMetaType::QDate:
        return DateToDisplay(value.toDate());
    case QMetaType::QDateTime:
        return DateToDisplay(value.toDateTime().date());
    default:
        break;
    }
    const QString text = value.toString();
    // For the named date columns the text is read back as a date. When VariantToDate gives an
    // invalid date, the raw text is kept.
    if (IsReportDateColumn(name)) {
        const QDate date = VariantToDate(value);
        return date.isValid() ? DateToDisplay(date) : text;
    }
    return text;
}

QHash<QString, QString> ReportColumnSpellings(const QString &sql)
{
    // Every name of the statement: a bracketed one whole, a bare one as a
    // word; text literals are skipped. Aliases (the name after AS) come
    // first, so that "ARTICLE.Id as [ID]" is read as ID.
    struct Name
    {
        QString text;
        bool alias;
    };
    QList<Name> names;
    bool afterAs = false;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        // Quoted text is skipped whole, and a doubled quote stays inside it, so 'it''s' is a
        // single literal and "s" is never read as a name.
        if (c == u'\'' || c == u'"') {
            qsizetype end = i + 1;
            while (end < sql.size()) {
                if (sql.at(end) == c) {
                    if (end + 1 < sql.size() && sql.at(end + 1) == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // Moves past the closing quote. An unterminated quote leaves end at the size of the
            // string, which ends the scan.
            i = end + 1;
            afterAs = false;
            continue;
        }
        if (c == u'[') {
            const qsizetype end = sql.indexOf(u']', i + 1);
            // An unmatched "[" stops the scan, and the names found so far are kept.
            if (end < 0)
                break;
            names.append({sql.mid(i + 1, end - i - 1), afterAs});
            afterAs = false;
            i = end + 1;
            continue;
        }
        // Keywords and table names are collected too. That does no harm, because the map is only
        // consulted for the field names the engine returns.
        if (c.isLetterOrNumber() || c == u'_') {
            qsizetype end = i;
            while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_'))
                ++end;
            const QString word = sql.mid(i, end - i);
            if (word.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0) {
                afterAs = true;
            } else {
                names.append({word, afterAs});
                afterAs = false;
            }
            i = end;
            continue;
        }
        // Any punctuation cancels a pending AS, while blanks keep it, so in "x AS , y" the name y
        // is not taken as an alias.
        if (!c.isSpace())
            afterAs = false;
        ++i;
    }
    QHash<QString, QString> spellings;
    // Aliases go in on the first pass and other names on the second, and the first spelling of
    // each lowercase key wins. For "SELECT ARTICLE.Id as [ID]" the first pass inserts id→ID. The
    // second pass adds article→ARTICLE and skips the Id spelling, so the field "id" prints as
    // "ID".
    for (bool aliases : {true, false})
        for (const Name &name : names)
            if (name.alias == aliases && !spellings.contains(name.text.toLower()))
                spellings.insert(name.text.toLower(), name.text);
    return spellings;
}

ReportRecord ReportRecordFromRow(const QSqlRecord &row, ReportImages &images,
                                 const QHash<QString, QString> &spellings)
{
    ReportRecord record;
    for (int i = 0; i < row.count(); ++i) {
        QString name = row.fieldName(i);
        // Only a name the engine folded: one it gives as spelt stays as it is.
        if (!spellings.isEmpty() && name == name.toLower())
            name = spellings.value(name, name);
        const QVariant value = row.value(i);
        // The field's declared type is tested as well as the value's, because a null value in a
        // blob column must still be treated as a picture.
        const bool picture = row.field(i).metaType().id() == QMetaType::QByteArray ||
                             value.metaType().id() == QMetaType::QByteArray;
        record.setText(name, printedValue(name, value, picture, images));
    }
    return record;
}

// ---------------------------------------------------------------- rendering

namespace {

// The escape of every value: the five HTML characters, and line breaks (memo
// fields) as <br>, so that a multi-line comment prints on several lines.
std::string escapeValue(const std::string &s)
{
    std::string out;
    // The reserve is only a guess; the string grows as escapes are appended.
    out.reserve(s.size() + 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        // CR LF counts as a single break, so "a\r\nb" becomes "a<br>b". A lone CR or LF is also a
        // break.
        case '\r':
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            out += "<br>";
            break;
        case '\n':
            out += "<br>";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// limitedList and rowLimit apply only to the top-level record. Nested rows are converted with no
// limit (an empty name and -1).
mu::data toData(const ReportRecord &record, const QString &limitedList, int rowLimit)
{
    mu::data object(mu::data::type::object);
    for (const auto &[name, value] : record.values()) {
        const std::string key = name.toStdString();
        switch (value.kind) {
        case ReportValue::Kind::Text:
            // An empty text is false, so that {{#Name}}...{{/Name}} prints a
            // line only for a value and {{^Name}} what stands in for none.
            if (value.text.isEmpty())
                object.set(key, mu::data(mu::data::type::bool_false));
            else
                object.set(key, mu::data(value.text.toStdString()));
            break;
        case ReportValue::Kind::Flag:
            object.set(key, mu::data(value.flag ? mu::data::type::bool_true : mu::data::type::bool_false));
            break;
        case ReportValue::Kind::List: {
            mu::data rows(mu::data::type::list);
            // A negative rowLimit means no limit. With rowLimit 3 only the first three rows are
            // converted, and with 0 none are.
            const bool limited = rowLimit >= 0 && name == limitedList;
            int n = 0;
            for (const ReportRecord &row : value.rows) {
                if (limited && n++ >= rowLimit)
                    break;
                rows.push_back(toData(row, QString(), -1));
            }
            object.set(key, rows);
            break;
        }
        }
    }
    return object;
}

[[noreturn]] void formError(const QString &why)
{
    // Every form error carries the same French prefix, followed by the reason.
    throw std::runtime_error(
        QStringLiteral("Le modèle du rapport contient une erreur : %1").arg(why).toStdString());
}

// ---------------------------------------------------------------- form structure

// A form read as the template library reads it (same delimiters, same tag
// kinds), so that its structure can be checked and its output measured
// before the library renders it.
struct FormNode
{
    // Text nodes keep only their byte count and not their contents, because the tree serves only
    // for checking structure and measuring output.
    enum class Type { Text, Variable, Unescaped, Section, Inverted, Ignored };
    Type type = Type::Text;
    std::string name;
    std::size_t textSize = 0;
    std::vector<FormNode> children;
};

int lineAt(const std::string &form, std::size_t position)
{
    // A 1-based line number: the newlines before the position, plus one. The position is clamped
    // to the size of the form.
    return 1 + int(std::count(form.begin(), form.begin() + qMin(position, form.size()), '\n'));
}

std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

FormNode parseForm(const std::string &form)
{
    FormNode root;
    // Holds the open sections, innermost last, with the root always at the bottom. openedAt runs
    // in parallel and records where each section began, for the message about a section left
    // unclosed.
    std::vector<FormNode *> open{&root};
    std::vector<std::size_t> openedAt{0};
    std::string begin = "{{";
    std::string end = "}}";
    std::size_t at = 0;
    // Adjacent runs of text merge into one node; a delimiter change, for example, leaves two runs
    // side by side.
    auto addText = [&](std::size_t size) {
        if (size == 0)
            return;
        std::vector<FormNode> &children = open.back()->children;
        if (children.empty() || children.back().type != FormNode::Type::Text)
            children.push_back(FormNode());
        children.back().textSize += size;
    };
    while (at < form.size()) {
        const std::size_t tag = form.find(begin, at);
        if (tag == std::string::npos) {
            addText(form.size() - at);
            break;
        }
        addText(tag - at);
        std::size_t contents = tag + begin.size();
        // A triple brace is recognised only with the default delimiters; after a delimiter change,
        // "{" is ordinary tag text.
        const bool triple = begin == "{{" && contents < form.size() && form[contents] == '{';
        const std::string &close = triple ? std::string("}}}") : end;
        if (triple)
            ++contents;
        const std::size_t tagEnd = form.find(close, contents);
        if (tagEnd == std::string::npos)
            formError(QStringLiteral("une balise n'est pas fermée (ligne %1).").arg(lineAt(form, tag)));
        // Tag contents are trimmed, and the name after a sigil is trimmed again, so "{{ # Name }}"
        // opens the section "Name".
        const std::string text = trimmed(form.substr(contents, tagEnd - contents));
        at = tagEnd + close.size();
        FormNode node;
        node.type = FormNode::Type::Variable;
        if (triple) {
            node.type = FormNode::Type::Unescaped;
            node.name = text;
        } else if (!text.empty() && text[0] == '=') {
            // "{{=<% %>=}}": new delimiters, without blanks or "=" in them.
            const std::string inner = text.size() >= 5 && text.back() == '='
                                          ? trimmed(text.substr(1, text.size() - 2))
                                          : std::string();
            const auto blank = inner.find(' ');
            const std::string newBegin = blank == std::string::npos ? std::string() : inner.substr(0, blank);
            const std::string newEnd =
                blank == std::string::npos ? std::string() : trimmed(inner.substr(blank));
            auto valid = [](const std::string &d) {
                return !d.empty() && d.find_first_of("= \t\r\n") == std::string::npos;
            };
            if (!valid(newBegin) || !valid(newEnd))
                formError(QStringLiteral("le changement de délimiteurs est incorrect (ligne %1).")
                              .arg(lineAt(form, tag)));
            begin = newBegin;
            end = newEnd;
            // A delimiter change adds no node to the tree.
            continue;
        } else if (!text.empty()) {
            const std::string name = trimmed(text.substr(1));
            switch (text[0]) {
            case '#':
                node.type = FormNode::Type::Section;
                node.name = name;
                break;
            case '^':
                node.type = FormNode::Type::Inverted;
                node.name = name;
                break;
            case '&':
                node.type = FormNode::Type::Unescaped;
                node.name = name;
                break;
            case '!':
            case '>':
                // Comments, and partials: a form never takes a value as a template.
                node.type = FormNode::Type::Ignored;
                break;
            case '/': {
                // Only the root is open, so nothing can be closed.
                if (open.size() == 1)
                    formError(
                        QStringLiteral("la section « %1 » est fermée sans avoir été ouverte (ligne %2).")
                            .arg(QString::fromStdString(name))
                            .arg(lineAt(form, tag)));
                // The closing name must match exactly, case included, while the self-nesting check
                // below ignores case.
                if (open.back()->name != name)
                    formError(
                        QStringLiteral("la section « %1 » est fermée par « %2 » (ligne %3).")
                            .arg(QString::fromStdString(open.back()->name), QString::fromStdString(name))
                            .arg(lineAt(form, tag)));
                open.pop_back();
                openedAt.pop_back();
                continue;
            }
            default:
                node.name = text;
            }
        }
        const bool section = node.type == FormNode::Type::Section || node.type == FormNode::Type::Inverted;
        // Checked against every open section, not only the direct parent. Inverted sections are
        // neither checked here nor counted as enclosing ones.
        if (section) {
            // A section repeated inside itself multiplies the page by the
            // rows at each level: never a form a person means.
            if (node.type == FormNode::Type::Section)
                for (const FormNode *outer : open)
                    if (outer->type == FormNode::Type::Section &&
                        QString::fromStdString(outer->name)
                                .compare(QString::fromStdString(node.name), Qt::CaseInsensitive) == 0)
                        formError(QStringLiteral("la section « %1 » est placée dans elle-même (ligne %2).")
                                      .arg(QString::fromStdString(node.name))
                                      .arg(lineAt(form, tag)));
            // The size of open includes the root, so with MaxSectionDepth at 24, up to 24 nested
            // sections are accepted and the 25th is refused.
            if (int(open.size()) > ReportFormLimits::MaxSectionDepth)
                formError(QStringLiteral("plus de %1 sections sont imbriquées (ligne %2).")
                              .arg(ReportFormLimits::MaxSectionDepth)
                              .arg(lineAt(form, tag)));
        }
        open.back()->children.push_back(std::move(node));
        if (section) {
            // The pointer into the parent's children stays valid: while this section is open, new
            // nodes go into its own children, so the parent's vector does not grow.
            open.push_back(&open.back()->children.back());
            openedAt.push_back(tag);
        }
    }
    // Only the innermost unclosed section is reported, with the line where it was opened.
    if (open.size() > 1)
        formError(QStringLiteral("la section « %1 » n'est pas fermée (ligne %2).")
                      .arg(QString::fromStdString(open.back()->name))
                      .arg(lineAt(form, openedAt.back())));
    return root;
}

// ---------------------------------------------------------------- measure

// What the library prints for a value: the escape below, in UTF-8 bytes.
qint64 escapedSize(const QString &text)
{
    qint64 size = 0;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
        case '\'':
            size += 5;
            break;
        case '<':
        case '>':
        case '\n':
        case '\r':
            size += 4;
            break;
        case '"':
            size += 6;
            break;
        default:
            // Surrogates count two bytes each, so a pair counts four, its UTF-8 size. A CR LF pair
            // counts 8 bytes while escapeValue prints one "<br>", so line breaks are never
            // measured short.
            size += c.unicode() < 0x80 ? 1 : (c.unicode() < 0x800 || c.isSurrogate()) ? 2 : 3;
        }
    }
    return size;
}

// Walks the form over the data as the library will, adding up the size of
// the page and the steps taken without building anything, and stops as soon
// as either goes beyond its limit.
class FormMeasure
{
public:
    FormMeasure(const ReportRecord &root, const QString &limitedList, int rowLimit)
        : m_root(root)
        , m_limitedList(limitedList)
        , m_rowLimit(rowLimit)
    {}

    void run(const FormNode &form)
    {
        // The root record is the bottom context frame; section items are pushed above it as the
        // walk descends.
        m_stack.push_back(Item::of(&m_root));
        walk(form);
    }

private:
    // A value as the library sees it: an empty text is false.
    struct Item
    {
        enum class Kind { None, Object, Text, False, True, List };
        Kind kind = Kind::None;
        const ReportRecord *object = nullptr;
        const QString *text = nullptr;
        const std::vector<ReportRecord> *rows = nullptr;
        std::size_t rowCount = 0;

        static Item of(const ReportRecord *r)
        {
            Item i;
            i.kind = Kind::Object;
            i.object = r;
            return i;
        }
    };

    Item valueOf(const ReportRecord &record, const std::string &name) const
    {
        Item item;
        const QString key = QString::fromStdString(name);
        for (const auto &[valueName, value] : record.values()) {
            if (valueName != key)
                continue;
            switch (value.kind) {
            case ReportValue::Kind::Text:
                item.kind = value.text.isEmpty() ? Item::Kind::False : Item::Kind::Text;
                item.text = &value.text;
                break;
            case ReportValue::Kind::Flag:
                item.kind = value.flag ? Item::Kind::True : Item::Kind::False;
                break;
            case ReportValue::Kind::List:
                item.kind = Item::Kind::List;
                item.rows = &value.rows;
                item.rowCount = value.rows.size();
                // The row limit applies only to the named list of the root record, the same list
                // toData cuts short.
                if (&record == &m_root && m_rowLimit >= 0 && valueName == m_limitedList)
                    item.rowCount = qMin(item.rowCount, std::size_t(m_rowLimit));
                break;
            }
            return item;
        }
        return item;
    }

    Item lookup(const std::string &name) const
    {
        // "." stands for the current item itself.
        if (name == ".")
            return m_stack.back();
        std::vector<std::string> parts;
        std::size_t from = 0;
        // "a.b.c" splits into three parts, and each part is looked up in the object found by the
        // one before it.
        for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', from)) {
            parts.push_back(name.substr(from, dot - from));
            from = dot + 1;
        }
        parts.push_back(name.substr(from));
        // Frames are searched from the innermost outwards. When a later part of a dotted name is
        // missing in a frame, that frame is given up and the next outer frame is tried.
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
            Item item = *it;
            for (const std::string &part : parts) {
                if (item.kind != Item::Kind::Object) {
                    item = Item();
                    break;
                }
                item = valueOf(*item.object, part);
                if (item.kind == Item::Kind::None)
                    break;
            }
            if (item.kind != Item::Kind::None)
                return item;
        }
        return Item();
    }

    void step()
    {
        // Each node visited and each list row costs a step. With MaxSteps at 50,000,000, a form
        // whose sections repeat beyond that is refused before rendering.
        if (++m_steps > ReportFormLimits::MaxSteps)
            formError(
                QStringLiteral("ses sections se répètent plus de %1 fois.").arg(ReportFormLimits::MaxSteps));
    }

    void add(qint64 bytes)
    {
        m_size += bytes;
        // The limit is reported in Mo when it is at least 1 MiB, so the default of 128 MiB reads
        // "plus de 128 Mo".
        if (m_size > ReportFormLimits::MaxOutput)
            formError(ReportFormLimits::MaxOutput >= 1024 * 1024
                          ? QStringLiteral("il produirait plus de %1 Mo de texte.")
                                .arg(ReportFormLimits::MaxOutput / (1024 * 1024))
                          : QStringLiteral("il produirait plus de %1 Ko de texte.")
                                .arg(ReportFormLimits::MaxOutput / 1024));
    }

    void walk(const FormNode &node)
    {
        for (const FormNode &child : node.children) {
            step();
            switch (child.type) {
            case FormNode::Type::Text:
                add(qint64(child.textSize));
                break;
            case FormNode::Type::Variable:
            case FormNode::Type::Unescaped: {
                const Item item = lookup(child.name);
                // Only a non-empty text adds bytes. A tag whose value is a flag, a list or missing
                // is measured as printing nothing.
                if (item.kind == Item::Kind::Text)
                    add(child.type == FormNode::Type::Variable ? escapedSize(*item.text)
                                                               : item.text->toUtf8().size());
                break;
            }
            case FormNode::Type::Section: {
                const Item item = lookup(child.name);
                if (item.kind == Item::Kind::List) {
                    for (std::size_t i = 0; i < item.rowCount; ++i) {
                        // Each row costs a step of its own, so a section over many rows whose body
                        // is empty still counts.
                        step();
                        m_stack.push_back(Item::of(&(*item.rows)[i]));
                        walk(child);
                        m_stack.pop_back();
                    }
                } else if (item.kind == Item::Kind::Text || item.kind == Item::Kind::True ||
                           item.kind == Item::Kind::Object) {
                    m_stack.push_back(item);
                    walk(child);
                    m_stack.pop_back();
                }
                break;
            }
            case FormNode::Type::Inverted: {
                const Item item = lookup(child.name);
                // The inverted body is walked for a missing or false value, and for a list whose
                // counted rows are zero; a root list limited to 0 rows counts as empty.
                if (item.kind == Item::Kind::None || item.kind == Item::Kind::False ||
                    (item.kind == Item::Kind::List && item.rowCount == 0)) {
                    m_stack.push_back(item);
                    walk(child);
                    m_stack.pop_back();
                }
                break;
            }
            case FormNode::Type::Ignored:
                break;
            }
        }
    }

    const ReportRecord &m_root;
    QString m_limitedList;
    int m_rowLimit;
    std::vector<Item> m_stack;
    qint64 m_size = 0;
    qint64 m_steps = 0;
};

// The deepest nesting of tables in a page: a table inside a table is laid
// out again for each width it tries, so the time doubles at every level.
int tableDepth(const std::string &html)
{
    int depth = 0;
    int deepest = 0;
    // The name must be followed by a character that is neither a letter nor a digit, so "<tablex"
    // does not count while "<table border=1>" does.
    auto isTag = [&html](std::size_t at, const char *name) {
        const std::size_t n = std::strlen(name);
        if (at + n > html.size())
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(html[at + i])) != name[i])
                return false;
        return at + n == html.size() || !std::isalnum(static_cast<unsigned char>(html[at + n]));
    };
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        // Tables inside an HTML comment are ignored. A comment left unterminated ends the scan.
        if (html.compare(at, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", at + 4);
            if (end == std::string::npos)
                break;
            at = end;
        } else if (isTag(at + 1, "table")) {
            deepest = qMax(deepest, ++depth);
        } else if (html.compare(at + 1, 1, "/") == 0 && isTag(at + 2, "table")) {
            // A stray closing tag never takes the depth below zero.
            // "<table><tr><td><table></table></td></tr></table>" gives 2.
            depth = qMax(0, depth - 1);
        }
    }
    return deepest;
}

// The library's context, without partials: "{{>Name}}" would read a value
// (an article's title, say) as a template.
class FormContext : public mu::context<std::string>
{
public:
    using mu::context<std::string>::context;
    // Every partial name finds nothing, so "{{>x}}" prints nothing.
    const mu::data *get_partial(const std::string &) const override { return nullptr; }
};

struct Appender
{
    // Collects the library's output pieces into one string through <<.
    std::string &out;
    Appender &operator<<(const std::string &piece)
    {
        out += piece;
        return *this;
    }
};

} // namespace

// Plain statics rather than constants, so the limits can be changed at run time before a render.
int ReportFormLimits::MaxSectionDepth = 24;
int ReportFormLimits::MaxTableDepth = 8;
qint64 ReportFormLimits::MaxOutput = qint64(128) * 1024 * 1024;
qint64 ReportFormLimits::MaxSteps = 50'000'000;

QString RenderReportForm(const QString &form, const ReportRecord &root, const QString &limitedList,
                         int rowLimit)
{
    const std::string text = form.toStdString();
    // The structure and the size of the page first, then the page.
    const FormNode parsed = parseForm(text);
    // Throws on a size or step overrun before the library builds any of the page.
    FormMeasure(root, limitedList, rowLimit).run(parsed);

    mu::mustache tmpl(text);
    // The library parses the same text on its own; if it rejects it, the error is generic because
    // it names no line.
    if (!tmpl.is_valid())
        formError(QStringLiteral("le modèle n'est pas un modèle de rapport valide."));
    tmpl.set_custom_escape(escapeValue);
    // The data handed to the library is cut to the same row limit the measure counted, so the two
    // agree on the rows.
    const mu::data data = toData(root, limitedList, rowLimit);
    std::string out;
    out.reserve(std::size_t(form.size()) * 4);
    FormContext context(&data);
    Appender appender{out};
    tmpl.render(context, appender);
    // Validity is checked again after rendering as well as after parsing.
    if (!tmpl.is_valid())
        formError(QStringLiteral("le modèle n'est pas un modèle de rapport valide."));
    // Checked on the finished page, since tables can come from repeated sections and from
    // unescaped values as well as from the form's own text.
    if (tableDepth(out) > ReportFormLimits::MaxTableDepth)
        formError(QStringLiteral("plus de %1 tableaux sont imbriqués.").arg(ReportFormLimits::MaxTableDepth));
    // The library's bytes are read back as UTF-8.
    return QString::fromStdString(out);
}
