#pragma once

#include <QDate>
#include <QHash>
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

    // The sizes of the dataset's text columns (TextColumnSizes): every text
    // edit bound afterwards takes no more characters than its column holds.
    void setColumnSizes(const QHash<QString, int> &sizes) { m_sizes = sizes; }
    // The characters the field's column holds; 0 when it is not sized.
    int columnSize(const QString &field) const;

    // A read-only edit only shows the field. The caption names the field in
    // the message about a number or date it cannot hold (the field's name
    // when empty).
    void bind(QLineEdit *edit, const QString &field, FieldKind kind = FieldKind::Text,
              const QString &caption = QString());
    void bind(QPlainTextEdit *memo, const QString &field);
    void bind(QCheckBox *check, const QString &field);

    Dataset &dataset() const { return m_dataset; }
    // The field bound to a control; empty when the control is not bound.
    QString fieldOf(const QWidget *control) const;
    // The caption of the field bound to a control.
    QString captionOf(const QWidget *control) const;
    // Shows the current row again in every bound control.
    void refresh();

    // A typed date: dd/mm/yyyy, or shorter ("1/2/2020"), of 1900 to 2099.
    static QDate acceptedDate(const QString &text);
    // The text a field value is shown as.
    static QString displayText(const QVariant &value, FieldKind kind);

private:
    struct Entry
    {
        QPointer<QWidget> control;
        QString field;
        FieldKind kind = FieldKind::Text;
        QString caption;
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
    QHash<QString, int> m_sizes;
    // The control whose value is being written: it already shows what the
    // user typed and must not be rewritten under the cursor.
    const QWidget *m_writing = nullptr;
    bool m_refreshing = false;
};
