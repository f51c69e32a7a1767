#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class DataBinding;
class Dataset;
class QLineEdit;
class QListWidget;

namespace Ui {
class StrList;
}

// The drop list: a borderless pop-up list under an edit, at most 8 rows
// high, that closes when it loses the focus. Choosing an item writes it
// into the edit (and, for a data-aware edit, into its field) and sets the
// edit's "tag" property to the item's index.
class TStrList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxRows = 8;

    // parent: the edit the list drops from (the pop-up is its own window).
    explicit TStrList(QWidget *parent = nullptr);
    ~TStrList() override;

    QListWidget *list() const;
    QStringList items() const;
    void setItems(const QStringList &items);
    // The edit to fill; record: its data binding, when it is data-aware.
    void attach(QLineEdit *control, DataBinding *record);
    QLineEdit *control() const { return m_control; }

    // Chooses the selected item, if any, and closes.
    void ListClick();
    void ListMouseUp();
    // Enter chooses, Escape closes without choosing; true when the key was used.
    bool ListKeyPress(int key);

    // Where the pop-up goes: under the control, as wide as it, rows high;
    // above it when it would pass the bottom of the screen.
    static QRect PopupGeometry(const QRect &controlOnScreen, int rowHeight, int rows, const QRect &screen);

Q_SIGNALS:
    void chosen(int index, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void choose();
    int rowHeight() const;

    std::unique_ptr<Ui::StrList> m_ui;
    QPointer<QLineEdit> m_control;
    QPointer<DataBinding> m_record;
};

// Opens the drop list under a control without waiting. The record's row is
// put into edit state first. Items: with a list column, an empty item on top
// of the lines of that COMBOITEMS column; otherwise the lines of itemsText.
// Throws DbError when the value list cannot be read.
TStrList *ShowDropList(QLineEdit *control, bool sorted, const QString &itemsText,
                       DataBinding *record = nullptr, Dataset *valueLists = nullptr,
                       const QString &listColumn = QString());
// The same with the items given one by one.
TStrList *ShowDropList(QLineEdit *control, bool sorted, const QStringList &items,
                       DataBinding *record = nullptr);
