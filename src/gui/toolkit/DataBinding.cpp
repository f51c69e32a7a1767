/*
 * Ties line edits, memos and check boxes to fields of a Dataset's current row. Each bind adds an
 * Entry and shows the field at once; dataChanged and stateChanged lead through onDataChanged and
 * refresh to show(), which fills controls under m_refreshing so the memo handler can tell program
 * fills from typing. User changes go through write(), which sets m_writing so the show() caused by
 * the dataset's own dataChanged skips the control being typed in, and which reports a DbError and
 * shows the stored value again. Number and date edits write only readable text while typing and
 * check the whole text when editing finishes, putting back the value held before typing began.
 */
#include "toolkit/DataBinding.h"

#include "main/ArticleEditing.h"
#include "storage/ColumnSizes.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>

namespace {

// Memos read from older databases carry CR LF; the editor works with LF.
QString memoText(const QString &text)
{
    // Works on a copy; only CR LF pairs change, a lone CR stays.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

} // namespace

DataBinding::DataBinding(Dataset &dataset, QObject *parent)
    : QObject(parent)
    , m_dataset(dataset)
{
    connect(&m_dataset, &Dataset::dataChanged, this, &DataBinding::onDataChanged);
    connect(&m_dataset, &Dataset::stateChanged, this, &DataBinding::refresh);
}

DataBinding::~DataBinding() = default;

int DataBinding::columnSize(const QString &field) const
{
    return ColumnSize(m_sizes, field);
}

// A null value is empty text in every kind; an integer that does not convert is shown as its plain
// string.
QString DataBinding::displayText(const QVariant &value, FieldKind kind)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case FieldKind::Text:
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value.toString();
    case FieldKind::Integer: {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        return ok ? QString::number(n) : value.toString();
    }
    case FieldKind::Date:
        return DateToDisplay(VariantToDate(value));
    }
    return {};
}

void DataBinding::bind(QLineEdit *edit, const QString &field, FieldKind kind, const QString &caption)
{
    // A column of size 0 is not sized, and the edit keeps Qt's default limit.
    if (kind == FieldKind::Text && columnSize(field) > 0)
        edit->setMaxLength(columnSize(field));
    // The caption falls back to the field name for the error messages.
    m_entries.push_back({edit, field, kind, caption.isEmpty() ? field : caption, false, {}});
    show(m_entries.back());
    if (edit->isReadOnly())
        return;
    // Handlers look the entry up by control each time: m_entries is a vector and a later bind can
    // move its elements.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        if (Entry *e = entryFor(edit))
            lineEdited(*e);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        if (Entry *e = entryFor(edit))
            lineFinished(*e);
    });
}

void DataBinding::bind(QPlainTextEdit *memo, const QString &field)
{
    m_entries.push_back({memo, field, FieldKind::Text, field, false, {}});
    show(m_entries.back());
    if (memo->isReadOnly())
        return;
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
        // textChanged also fires for setPlainText, which show() does while m_refreshing is set.
        if (m_refreshing)
            return; // the program filled it
        if (Entry *e = entryFor(memo))
            write(*e, memo->toPlainText());
    });
}

void DataBinding::bind(QCheckBox *check, const QString &field)
{
    m_entries.push_back({check, field, FieldKind::Integer, field, false, {}});
    show(m_entries.back());
    // clicked() comes from the user only.
    connect(check, &QCheckBox::clicked, this, [this, check](bool checked) {
        if (Entry *e = entryFor(check))
            write(*e, checked);
    });
}

QString DataBinding::fieldOf(const QWidget *control) const
{
    for (const Entry &e : m_entries)
        if (e.control == control)
            return e.field;
    return {};
}

QString DataBinding::captionOf(const QWidget *control) const
{
    for (const Entry &e : m_entries)
        if (e.control == control)
            return e.caption;
    return {};
}

// Linear search; the first entry bound to the control wins.
DataBinding::Entry *DataBinding::entryFor(const QWidget *control)
{
    for (Entry &e : m_entries)
        if (e.control == control)
            return &e;
    return nullptr;
}

void DataBinding::refresh()
{
    for (Entry &e : m_entries)
        show(e);
}

void DataBinding::onDataChanged(const QString &field)
{
    // An empty field name means the whole row changed; names compare without case.
    for (Entry &e : m_entries)
        if (field.isEmpty() || e.field.compare(field, Qt::CaseInsensitive) == 0)
            show(e);
}

QVariant DataBinding::currentValue(const Entry &entry) const
{
    // An empty dataset still shows values while a row is being edited in it.
    if (!m_dataset.isOpen() || (m_dataset.isEmpty() && !m_dataset.isEditing()))
        return {};
    if (!m_dataset.hasField(entry.field))
        return {};
    return m_dataset.value(entry.field);
}

void DataBinding::show(Entry &entry)
{
    QWidget *control = entry.control;
    // A deleted control leaves a null QPointer and is skipped.
    if (control == nullptr || control == m_writing || m_dataset.controlsDisabled())
        return;
    const QVariant value = currentValue(entry);
    m_refreshing = true;
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        const QString text = displayText(value, entry.kind);
        // Comparing first keeps the cursor and selection of an edit whose text did not change.
        if (edit->text() != text) {
            edit->setText(text);
            // A long value is read from its start.
            if (!edit->hasFocus())
                edit->setCursorPosition(0);
        }
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        const QString text = memoText(displayText(value, FieldKind::Text));
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        bool on = false;
        // Text values: "1" or " 2 " or "TRUE" check the box, "0" or "abc" do not.
        if (value.typeId() == QMetaType::QString)
            on = value.toString().trimmed().toInt() != 0 ||
                 value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else
            on = value.toBool();
        check->setChecked(on);
    }
    m_refreshing = false;
}

bool DataBinding::canWrite() const
{
    return m_dataset.isOpen() && !m_dataset.controlsDisabled();
}

void DataBinding::write(Entry &entry, const QVariant &value)
{
    // The control goes back to the stored value when nothing may be written.
    if (!canWrite()) {
        show(entry);
        return;
    }
    m_writing = entry.control;
    try {
        // A pasted or program-given text never goes past the column's size.
        if (value.typeId() == QMetaType::QString)
            m_dataset.setValue(entry.field, FitColumnText(value.toString(), columnSize(entry.field)));
        else
            m_dataset.setValue(entry.field, value);
    } catch (const DbError &e) {
        // Cleared before show() so the control can be rewritten with the value the dataset still
        // holds.
        m_writing = nullptr;
        show(entry);
        Dialogs::instance().error(entry.control ? entry.control->window() : nullptr, e.message());
        return;
    }
    m_writing = nullptr;
}

void DataBinding::lineEdited(Entry &entry)
{
    auto *edit = qobject_cast<QLineEdit *>(entry.control);
    if (edit == nullptr)
        return;
    const QString text = edit->text();
    // The first edit of a typing run keeps the value before it; lineFinished ends the run.
    if (!entry.typing) {
        entry.typing = true;
        entry.before = currentValue(entry);
    }
    switch (entry.kind) {
    case FieldKind::Text:
        write(entry, text);
        break;
    case FieldKind::Integer: {
        // Half-typed numbers ("15 0") wait: the field keeps its last good value.
        const FieldCheck check = CheckIntegerText(entry.caption, text);
        if (check.ok)
            write(entry, check.value);
        break;
    }
    case FieldKind::Date: {
        if (text.trimmed().isEmpty()) {
            // An emptied date stores NULL at once.
            write(entry, QVariant());
        } else {
            const QDate date = acceptedDate(text);
            if (date.isValid())
                write(entry, date);
        }
        break;
    }
    }
}

// A typed date is taken when, written out as dd/mm/yyyy, it passes the
// program's date check (real day, years 1900 to 2099); "1/2/2020" is fine.
QDate DataBinding::acceptedDate(const QString &text)
{
    // Parsed, written out again and checked; failing either step gives a null QDate.
    const QDate date = DisplayToDate(text);
    if (!date.isValid() || !IsValidDateText(DateToDisplay(date)))
        return QDate();
    return date;
}

void DataBinding::lineFinished(Entry &entry)
{
    auto *edit = qobject_cast<QLineEdit *>(entry.control);
    // The run ends in every case, even on the early returns, so the next edit records a fresh
    // value before.
    const bool typed = std::exchange(entry.typing, false);
    // Text fields were already written while typing and need no check.
    if (edit == nullptr || entry.kind == FieldKind::Text || !canWrite())
        return;
    const QString text = edit->text();
    // An empty edit is left as it is, with no message.
    if (text.trimmed().isEmpty())
        return;
    const bool valid = entry.kind == FieldKind::Integer ? CheckIntegerText(entry.caption, text).ok
                                                        : acceptedDate(text).isValid();
    if (valid) {
        show(entry); // "1/2/2020" is shown as 01/02/2020
        return;
    }
    // Put the last good value back first: the message box takes the focus,
    // which finishes the edit a second time.
    if (typed && currentValue(entry) != entry.before)
        write(entry, entry.before);
    show(entry);
    const QString message = entry.kind == FieldKind::Integer
                                ? InvalidIntegerMessage(entry.caption, text.trimmed())
                                : InvalidDateMessage(entry.caption, text.trimmed());
    Dialogs::instance().error(edit->window(), message);
}
