#include "output/ReportContent.h"

#include "main/Picture.h"
#include "storage/TextHelpers.h"

#include <QLocale>
#include <QSqlField>
#include <QSqlRecord>

#include <kainjow/mustache.hpp>

#include <stdexcept>

namespace mu = kainjow::mustache;

// ---------------------------------------------------------------- ReportRecord

ReportValue &ReportRecord::slot(const QString &name)
{
    for (auto &entry : m_values)
        if (entry.first == name)
            return entry.second;
    m_values.emplace_back(name, ReportValue());
    return m_values.back().second;
}

void ReportRecord::setText(const QString &name, const QString &text)
{
    ReportValue &v = slot(name);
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
            if (entry.second.kind == ReportValue::Kind::Flag)
                return entry.second.flag ? QStringLiteral("1") : QString();
            return entry.second.text;
        }
    return QString();
}

const std::vector<ReportRecord> *ReportRecord::findList(const QString &name) const
{
    for (const auto &entry : m_values)
        if (entry.first == name && entry.second.kind == ReportValue::Kind::List)
            return &entry.second.rows;
    return nullptr;
}

// ---------------------------------------------------------------- pictures

QString ReportImages::BlankName()
{
    return QStringLiteral("report-image:/blank");
}

QImage ReportImages::BlankPicture()
{
    QImage blank(10, 10, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

QString ReportImages::add(const QByteArray &blob)
{
    if (blob.isEmpty())
        return BlankName();
    const auto known = m_names.constFind(blob);
    if (known != m_names.cend())
        return known.value();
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
    if (blob == m_blobs.cend())
        return QImage();
    const QImage picture = PictureFromBlob(blob.value());
    return picture.isNull() ? BlankPicture() : picture;
}

// ---------------------------------------------------------------- rows

bool IsReportDateColumn(const QString &name)
{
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
        return QLocale(QLocale::French, QLocale::France).toString(value.toDouble(), 'f', 2);
    case QMetaType::QDate:
        return DateToDisplay(value.toDate());
    case QMetaType::QDateTime:
        return DateToDisplay(value.toDateTime().date());
    default:
        break;
    }
    const QString text = value.toString();
    if (IsReportDateColumn(name)) {
        const QDate date = VariantToDate(value);
        return date.isValid() ? DateToDisplay(date) : text;
    }
    return text;
}

ReportRecord ReportRecordFromRow(const QSqlRecord &row, ReportImages &images)
{
    ReportRecord record;
    for (int i = 0; i < row.count(); ++i) {
        const QString name = row.fieldName(i);
        const QVariant value = row.value(i);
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

} // namespace

QString RenderReportForm(const QString &form, const ReportRecord &root, const QString &limitedList,
                         int rowLimit)
{
    mu::mustache tmpl(form.toStdString());
    if (!tmpl.is_valid())
        throw std::runtime_error(QStringLiteral("Le modèle du rapport contient une erreur : %1")
                                     .arg(QString::fromStdString(tmpl.error_message()))
                                     .toStdString());
    tmpl.set_custom_escape(escapeValue);
    const mu::data data = toData(root, limitedList, rowLimit);
    std::string out;
    out.reserve(std::size_t(form.size()) * 4);
    tmpl.render(data, [&out](const std::string &piece) { out += piece; });
    if (!tmpl.is_valid())
        throw std::runtime_error(QStringLiteral("Le modèle du rapport contient une erreur : %1")
                                     .arg(QString::fromStdString(tmpl.error_message()))
                                     .toStdString());
    return QString::fromStdString(out);
}
