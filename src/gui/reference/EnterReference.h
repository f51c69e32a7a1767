#pragma once

#include "main/ReferenceRecords.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <memory>

class AppContext;
class DataBinding;
class Dataset;
class DatasetTableModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace Ui {
class EnterReference;
}

// The window of one magazine, publisher or author: the current row of the
// kind's list dataset, which the list window has put into insert or edit
// state. Every control writes straight into that row; "Ok" posts it,
// "Annuler" (or Escape) cancels it, and for a record the list window has just
// created, removes it with whatever a photo or a document stored meanwhile.
class TEnterReference : public QDialog
{
    Q_OBJECT
public:
    TEnterReference(AppContext &context, RecordKind kind, bool newRecord, QWidget *parent = nullptr);
    ~TEnterReference() override;

    RecordKind kind() const { return m_kind; }
    // Refreshes which buttons can be used (after every relevant change).
    void UpdateButtons();

    void accept() override;
    void reject() override;

Q_SIGNALS:
    // A double-click on the magazine's publisher asks for the publisher list.
    void publisherListRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    struct ValueField
    {
        QString edit;  // "Ed_Country"
        QString field; // "Country"
        QString list;  // COMBOITEMS column
        QString title; // title of the list editor; empty: the label's caption
        bool date = false;
    };

    void build();
    void buildGeneralPage();
    void buildSubscriptionPage();
    void buildCustomPage();
    void buildDocumentsPage();
    QLineEdit *addLine(QWidget *page, class QGridLayout *grid, int row, int column, const QString &field,
                       const QString &caption, const QString &list = QString(),
                       const QString &listTitle = QString(), bool date = false, bool readOnly = false);
    void loadLabels();
    void showPublisher();
    void showPhoto();

    // Field buttons, by name (also Enter in the field beside them).
    void fieldButtonClick(const QString &buttonName);
    bool editDblClick(const QString &editName);
    void labelDblClick(QLabel *label);
    void Btn_PublisherClick();
    void Ed_PublisherChange(int index);
    void Btn_Select_CategoryClick();
    void Btn_Delete_CategoryClick();
    void openAddress(const QString &field, bool mail);

    // Photo
    void Btn_Photo_SelectClick();
    void Btn_Photo_DeleteClick();
    void Btn_Photo_ScanClick();
    void Btn_Photo_ViewClick();
    void Btn_Photo_PrintClick();
    void Btn_Photo_SaveClick();

    // Documents
    void PageChange(int index);
    void reloadImages();
    qint64 recordKey() const;
    qint64 selectedImageId() const;
    void Btn_Document_Img_AddClick();
    void Btn_Document_Img_EditClick();
    void Btn_Document_Img_DeleteClick();
    void Btn_Document_Img_ExeClick();
    void Btn_Document_Img_SaveClick();
    void Btn_Document_File_AddClick();
    void Btn_Document_File_DeleteClick();
    void Btn_Document_File_ExeClick();
    void Btn_Document_File_SaveClick();
    void syncFileGrid();

    bool run(const std::function<void()> &command, bool waitCursor = false);
    template <typename T = QWidget> T *control(const QString &name) const;

    AppContext &m_context;
    RecordKind m_kind;
    const RecordKindInfo &m_info;
    bool m_newRecord;
    Dataset &m_record;
    std::unique_ptr<Ui::EnterReference> m_ui;
    std::unique_ptr<DataBinding> m_binding;
    QList<ValueField> m_valueFields;
    QTabWidget *m_pages = nullptr;
    QLabel *m_photo = nullptr;
    QMenu *m_photoMenu = nullptr;
    QListWidget *m_images = nullptr;
    QTableView *m_files = nullptr;
    DatasetTableModel *m_fileModel = nullptr;
    PublisherChoices m_publishers;
    // Only a choice made in the publisher list the user opened changes the publisher.
    QPointer<QObject> m_publisherPopup;
    // The name as the record bore it when the window opened: a name kept is not checked again.
    QString m_initialName;
    bool m_closing = false;
    bool m_shownOnce = false;
};

class TEnterMagazine : public TEnterReference
{
    Q_OBJECT
public:
    explicit TEnterMagazine(AppContext &context, bool newRecord = false, QWidget *parent = nullptr)
        : TEnterReference(context, RecordKind::Magazine, newRecord, parent)
    {}
};

class TEnterPublisher : public TEnterReference
{
    Q_OBJECT
public:
    explicit TEnterPublisher(AppContext &context, bool newRecord = false, QWidget *parent = nullptr)
        : TEnterReference(context, RecordKind::Publisher, newRecord, parent)
    {}
};

class TEnterAuthor : public TEnterReference
{
    Q_OBJECT
public:
    explicit TEnterAuthor(AppContext &context, bool newRecord = false, QWidget *parent = nullptr)
        : TEnterReference(context, RecordKind::Author, newRecord, parent)
    {}
};

// The window of the kind, on the current row of its list dataset.
std::unique_ptr<TEnterReference> CreateRecordWindow(AppContext &context, RecordKind kind, bool newRecord,
                                                    QWidget *parent);
