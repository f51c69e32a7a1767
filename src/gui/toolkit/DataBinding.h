#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <vector>

class Dataset;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Data-aware controls: each bound control shows one field of the dataset's
// current row and writes what the user types back into that row (the
// dataset goes into edit state on the first change). Values set by the
// program are never written back. While the dataset's controls are
// disabled, nothing is shown or written; the controls catch up when they
// are enabled again.
class DataBinding : public QObject
{
    Q_OBJECT
public:
    enum class FieldKind {
        Text,
        Integer, // shown in decimal, stored as a number; an empty edit stores NULL
        Date,    // shown and typed as dd/mm/yyyy, stored as a QDate
    };

    explicit DataBinding(Dataset &dataset, QObject *parent = nullptr);
    ~DataBinding() override;

    // A read-only edit only shows the field.
    void bind(QLineEdit *edit, const QString &field, FieldKind kind = FieldKind::Text);
    void bind(QPlainTextEdit *memo, const QString &field);
    void bind(QCheckBox *check, const QString &field);

    Dataset &dataset() const { return m_dataset; }
    // The field bound to a control; empty when the control is not bound.
    QString fieldOf(const QWidget *control) const;
    // Shows the current row again in every bound control.
    void refresh();

    // The messages shown when a number or date field is given text it cannot hold.
    static QString invalidIntegerText(const QString &text);
    static QString invalidDateText(const QString &text);
    static QDate acceptedDate(const QString &text);
    // The text a field value is shown as.
    static QString displayText(const QVariant &value, FieldKind kind);

private:
    struct Entry
    {
        QPointer<QWidget> control;
        QString field;
        FieldKind kind = FieldKind::Text;
        // The value the field held when the user started typing in it: a
        // number or date that cannot be read brings it back.
        bool typing = false;
        QVariant before;
    };

    void onDataChanged(const QString &field);
    void show(Entry &entry);
    QVariant currentValue(const Entry &entry) const;
    bool canWrite() const;
    void write(Entry &entry, const QVariant &value);
    void lineEdited(Entry &entry);
    void lineFinished(Entry &entry);
    Entry *entryFor(const QWidget *control);

    Dataset &m_dataset;
    std::vector<Entry> m_entries;
    // The control whose value is being written: it already shows what the
    // user typed and must not be rewritten under the cursor.
    const QWidget *m_writing = nullptr;
    bool m_refreshing = false;
};
