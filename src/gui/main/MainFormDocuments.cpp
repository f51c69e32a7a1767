// The "Documents" page of the main window: the pictures of the current
// article (a list of thumbnails) and its attached files (a grid), with their
// buttons and pop-up menus.

#include "main/MainForm.h"

#include "app/AppContext.h"
#include "main/Documents.h"
#include "main/EnterDocument.h"
#include "main/EnterObjectFile.h"
#include "main/PreviewImage.h"
#include "main/TextExtraction.h"
#include "main/ViewImage.h"
#include "storage/Database.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"
#include "toolkit/Dialogs.h"
#include "toolkit/GuiFeedback.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

const QString kFileIconField = QStringLiteral("FileIcon");

// Draws the icon column of the attached files: the stored icon reduced to
// 14 x 14 in a framed cell, without the bytes of the blob as text.
class FileIconDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the item's usual background, selection and focus with its text and icon blanked, so
    // the blob bytes that the model gives as text never show. It then frames the cell in the
    // palette's Mid colour and draws the decoded picture shrunk to 14 x 14.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // Text and icon are cleared only after initStyleOption has filled the option from the
        // model, so they cannot come back when the style draws the item.
        background.text.clear();
        background.icon = QIcon();
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        // Saving and restoring the painter keeps the pen change from reaching the painting of the
        // other cells.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        // The blob is read from the edit role. An empty or undecodable blob gives a null image,
        // and then only the frame is drawn.
        const QImage icon = PictureFromBlob(index.data(Qt::EditRole).toByteArray());
        if (!icon.isNull()) {
            const QImage small = Resampled(icon, 14, 14);
            // The icon sits 1 pixel inside the frame's left edge and is centred vertically. For
            // example, a 20-pixel-high cell puts its top at rect.top() + 3.
            const QRect square(option.rect.left() + 1, option.rect.top() + (option.rect.height() - 14) / 2,
                               14, 14);
            painter->drawImage(square, small);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cell is at least 16 x 16, enough for the 14-pixel icon plus the 1-pixel frame on
        // each side, even when the text needs less room.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(16, 16));
    }
};

// Calls back when a key is released in the watched control.
class KeyUpFilter : public QObject
{
public:
    // The filter is a child of the object passed as parent. Given the grid, it is deleted with the
    // grid.
    KeyUpFilter(QObject *parent, std::function<void(int)> onKeyUp)
        : QObject(parent)
        , m_onKeyUp(std::move(onKeyUp))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Auto-repeated releases are ignored, so a held key calls back once, on its real release.
        if (event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat())
                m_onKeyUp(key->key());
        }
        // The base filter is returned, so the control still gets every key event as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> m_onKeyUp;
};

} // namespace

// Builds both pop-up menus and ties each menu entry and its button to the same click handler. Only
// when a data module exists does it give the file grid a model; otherwise m_fileModel stays unset,
// and syncFileGridFromDataset checks for that.
void TMainForm::createDocumentsPage()
{
    Ui::MainForm &ui = *m_ui;

    Popup_Document_Img = addMenu("Popup_Document_Img");
    addAction(Popup_Document_Img, "Popup_Document_Img_Add", QStringLiteral("&Ajouter un document"));
    addAction(Popup_Document_Img, "Popup_Document_Img_Edit", QStringLiteral("&Modifier ce document"));
    addAction(Popup_Document_Img, "Popup_Document_Img_Delete", QStringLiteral("&Supprimer ce document"));
    Popup_Document_Img->addSeparator();
    addAction(Popup_Document_Img, "Popup_Document_Img_Exe", QStringLiteral("&Visualiser  et imprimer"));
    addAction(Popup_Document_Img, "Popup_Document_Img_Save",
              QStringLiteral("&Enregistrer le document sous .."));

    Popup_Document_File = addMenu("Popup_Document_File");
    addAction(Popup_Document_File, "Popup_Document_File_Add", QStringLiteral("&Ajouter un fichier"));
    // Never offered: a file is replaced by deleting it and attaching the new one.
    addAction(Popup_Document_File, "Popup_Document_File_Edit", QStringLiteral("&Modifier ce fichier"))
        ->setVisible(false);
    addAction(Popup_Document_File, "Popup_Document_File_Delete", QStringLiteral("&Supprimer ce fichier"));
    Popup_Document_File->addSeparator();
    addAction(Popup_Document_File, "Popup_Document_File_Exe", QStringLiteral("&Exécuter"));
    addAction(Popup_Document_File, "Popup_Document_File_Save",
              QStringLiteral("&Enregistrer le document sous .."));

    // Each menu entry is paired with the handler its button uses. The hidden
    // "Popup_Document_File_Edit" action has no entry here and so is never connected.
    const std::pair<const char *, void (TMainForm::*)()> entries[] = {
        {"Popup_Document_Img_Add", &TMainForm::Btn_Document_Img_AddClick},
        {"Popup_Document_Img_Edit", &TMainForm::Btn_Document_Img_EditClick},
        {"Popup_Document_Img_Delete", &TMainForm::Btn_Document_Img_DeleteClick},
        {"Popup_Document_Img_Exe", &TMainForm::Btn_Document_Img_ExeClick},
        {"Popup_Document_Img_Save", &TMainForm::Btn_Document_Img_SaveClick},
        {"Popup_Document_File_Add", &TMainForm::Btn_Document_File_AddClick},
        {"Popup_Document_File_Delete", &TMainForm::Btn_Document_File_DeleteClick},
        {"Popup_Document_File_Exe", &TMainForm::Btn_Document_File_ExeClick},
        {"Popup_Document_File_Save", &TMainForm::Btn_Document_File_SaveClick}};
    for (const auto &[name, handler] : entries)
        connect(action(name), &QAction::triggered, this, handler);
    // aboutToShow recomputes the entries' enabled state just before each showing, from the
    // buttons' current state.
    connect(Popup_Document_Img, &QMenu::aboutToShow, this, &TMainForm::Popup_Document_ImgPopup);
    connect(Popup_Document_File, &QMenu::aboutToShow, this, &TMainForm::Popup_Document_FilePopup);

    connect(ui.Btn_Document_Img_Add, &QPushButton::clicked, this, &TMainForm::Btn_Document_Img_AddClick);
    connect(ui.Btn_Document_Img_Edit, &QPushButton::clicked, this, &TMainForm::Btn_Document_Img_EditClick);
    connect(ui.Btn_Document_Img_Delete, &QPushButton::clicked, this,
            &TMainForm::Btn_Document_Img_DeleteClick);
    connect(ui.Btn_Document_Img_Exe, &QPushButton::clicked, this, &TMainForm::Btn_Document_Img_ExeClick);
    connect(ui.Btn_Document_Img_Save, &QPushButton::clicked, this, &TMainForm::Btn_Document_Img_SaveClick);
    connect(ui.Btn_Document_File_Add, &QPushButton::clicked, this, &TMainForm::Btn_Document_File_AddClick);
    connect(ui.Btn_Document_File_Delete, &QPushButton::clicked, this,
            &TMainForm::Btn_Document_File_DeleteClick);
    connect(ui.Btn_Document_File_Exe, &QPushButton::clicked, this, &TMainForm::Btn_Document_File_ExeClick);
    connect(ui.Btn_Document_File_Save, &QPushButton::clicked, this, &TMainForm::Btn_Document_File_SaveClick);

    QListWidget *images = ui.ListView_Document_Img;
    connect(images, &QListWidget::itemSelectionChanged, this, &TMainForm::ListView_Document_ImgClick);
    // A double click opens the viewer only when its button is enabled, so the gesture follows the
    // same rules as the button.
    connect(images, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_ui->Btn_Document_Img_Exe->isEnabled())
            Btn_Document_Img_ExeClick();
    });
    images->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list's position is mapped from the list widget. The grid's is mapped from its viewport,
    // because a scroll area reports context-menu positions in viewport coordinates.
    connect(images, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        Popup_Document_Img->popup(m_ui->ListView_Document_Img->mapToGlobal(pos));
    });

    QTableView *grid = ui.Grid_Document_File;
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        Popup_Document_File->popup(m_ui->Grid_Document_File->viewport()->mapToGlobal(pos));
    });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_ui->Btn_Document_File_Exe->isEnabled())
            Btn_Document_File_ExeClick();
    });
    // Key releases on the grid go to Grid_Document_FileKeyUp, which acts only on Delete.
    grid->installEventFilter(new KeyUpFilter(grid, [this](int key) { Grid_Document_FileKeyUp(key); }));

    // Without a data module the page still has its menus and buttons, but the grid gets no model.
    if (!m_context.dataModule)
        return;
    m_fileModel = new DatasetTableModel(&m_context.dataModule->MainDocumentFile(), this);
    // The first list holds field names and the second the headers, in the same order. Column 0
    // must stay the icon field, because the icon delegate is installed on column 0.
    m_fileModel->setColumns(
        {kFileIconField, QStringLiteral("FileName"), QStringLiteral("FileType"), QStringLiteral("FileSize")},
        {QStringLiteral(" "), QStringLiteral("Nom"), QStringLiteral("Type"), QStringLiteral("Taille")});
    grid->setModel(m_fileModel);
    grid->setItemDelegateForColumn(0, new FileIconDelegate(grid));
    // Rows are at least 18 pixels high, more than the 14-pixel icon, or the font height plus 4
    // when that is larger.
    grid->verticalHeader()->setDefaultSectionSize(qMax(18, grid->fontMetrics().height() + 4));
    // The grid is narrow: the name takes what the icon, type and size leave.
    QHeaderView *header = grid->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(16);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    // 18 pixels fits the 14-pixel icon with its frame and a small margin.
    header->resizeSection(0, 18);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // The grid and the dataset follow each other both ways: a model reset or a change in the
    // dataset moves the grid to the dataset's record, and a new current row in the grid moves the
    // dataset. Each side returns early when both are already on the same row, which stops them
    // from calling each other in a loop.
    connect(m_fileModel, &QAbstractItemModel::modelReset, this, &TMainForm::syncFileGridFromDataset);
    connect(&m_context.dataModule->MainDocumentFile(), &Dataset::dataChanged, this,
            &TMainForm::syncFileGridFromDataset);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TMainForm::syncDatasetFromFileGrid);
}

// ---------------------------------------------------------------- reloads

void TMainForm::ReloadImages()
{
    // The list is cleared first, so an absent data module or a failed load leaves it empty rather
    // than showing the previous article's pictures.
    m_ui->ListView_Document_Img->clear();
    if (!m_context.dataModule)
        return;
    // runCommand reports whether the work succeeded. On failure the picture dataset is closed.
    const bool loaded = runCommand([&] {
        const QList<DocumentImageItem> items =
            LoadDocumentImages(m_context.dataModule->MainDocumentImg(), DoArticle, documentOwnerKey());
        for (const DocumentImageItem &item : items)
            addImageItem(item);
    });
    if (!loaded)
        m_context.dataModule->MainDocumentImg().close();
}

void TMainForm::ReloadFiles()
{
    if (!m_context.dataModule)
        return;
    Dataset &files = m_context.dataModule->MainDocumentFile();
    // enableControls runs after runCommand whether or not the reopening succeeded.
    files.disableControls();
    runCommand([&] { OpenDocumentFiles(files, DoArticle, documentOwnerKey()); }, true);
    files.enableControls();
}

qint64 TMainForm::documentOwnerKey() const
{
    Dataset &article = m_context.dataModule->Article();
    // -1 stands for "no article". Add and view refuse to work with a negative key.
    return IsDataSetEmpty(article) ? -1 : article.currentKey();
}

void TMainForm::addImageItem(const DocumentImageItem &item)
{
    // The list widget takes the item through its parent argument. The picture id stored in
    // UserRole is what selectedImageId reads back.
    auto *entry = new QListWidgetItem(QIcon(QPixmap::fromImage(item.thumbnail)), item.title,
                                      m_ui->ListView_Document_Img);
    entry->setData(Qt::UserRole, item.id);
}

qint64 TMainForm::selectedImageId() const
{
    const QListWidgetItem *item = m_ui->ListView_Document_Img->currentItem();
    // An item can stay current while nothing is selected, so both conditions are checked. -1 means
    // no picture is chosen.
    if (item == nullptr || !item->isSelected())
        return -1;
    return item->data(Qt::UserRole).toLongLong();
}

// ---------------------------------------------------------------- pictures

void TMainForm::ListView_Document_ImgClick()
{
    UpdateControls();
}

void TMainForm::Popup_Document_ImgPopup()
{
    UpdateControls();
    const Ui::MainForm &ui = *m_ui;
    // Each entry copies the enabled state that UpdateControls has just given its button.
    action("Popup_Document_Img_Add")->setEnabled(ui.Btn_Document_Img_Add->isEnabled());
    action("Popup_Document_Img_Edit")->setEnabled(ui.Btn_Document_Img_Edit->isEnabled());
    action("Popup_Document_Img_Delete")->setEnabled(ui.Btn_Document_Img_Delete->isEnabled());
    action("Popup_Document_Img_Exe")->setEnabled(ui.Btn_Document_Img_Exe->isEnabled());
    action("Popup_Document_Img_Save")->setEnabled(ui.Btn_Document_Img_Delete->isEnabled());
}

void TMainForm::Btn_Document_Img_AddClick()
{
    // Adding needs an article row. A negative key means there is none.
    if (!m_context.dataModule || documentOwnerKey() < 0)
        return;
    TEnterDocument dialog(m_context.settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    runCommand(
        [&] {
            // The list item is added only after AddDocumentImage returns, so a failed add leaves
            // no entry in the list.
            addImageItem(AddDocumentImage(m_context.dataModule->MainDocumentImg(), m_context, DoArticle,
                                          documentOwnerKey(), dialog.title(), dialog.picture()));
        },
        true);
    kickTextWork();
    UpdateControls();
}

void TMainForm::Btn_Document_Img_EditClick()
{
    // The item and its id are read before the dialog runs, and both are used after it closes.
    QListWidgetItem *entry = m_ui->ListView_Document_Img->currentItem();
    const qint64 id = selectedImageId();
    if (!m_context.dataModule || id < 0)
        return;
    TEnterDocument dialog(m_context.settings, this);
    // On failure the title can still be changed, and a new picture put in place of the unreadable one.
    runCommand([&] { dialog.setPicture(LoadDocumentImage(m_context, id)); });
    // The dialog starts with the title shown in the list.
    dialog.setTitle(entry->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    runCommand(
        [&] {
            const QImage picture = dialog.picture();
            const DocumentImageItem item =
                UpdateDocumentImage(m_context.dataModule->MainDocumentImg(), m_context, DoArticle, id,
                                    dialog.title(), dialog.pictureChanged() ? &picture : nullptr);
            entry->setText(item.title);
            if (dialog.pictureChanged())
                entry->setIcon(QIcon(QPixmap::fromImage(item.thumbnail)));
        },
        true);
    // Text work is restarted only when the picture itself changed.
    if (dialog.pictureChanged())
        kickTextWork();
    UpdateControls();
}

void TMainForm::Btn_Document_Img_DeleteClick()
{
    const qint64 id = selectedImageId();
    if (m_context.dataModule && id >= 0 &&
        Dialogs::instance().confirm(this, QStringLiteral("Confirmez-vous la suppression de ce document ?"))) {
        runCommand([&] {
            DeleteDocumentImage(m_context.dataModule->MainDocumentImg(), m_context, DoArticle, id);
            // Deleting the QListWidgetItem removes it from the list. ReloadImages then rebuilds
            // the list from the database anyway, whether or not the command succeeded.
            delete m_ui->ListView_Document_Img->currentItem();
        });
        ReloadImages();
    }
    UpdateControls();
}

void TMainForm::Btn_Document_Img_ExeClick()
{
    if (!m_context.dataModule || documentOwnerKey() < 0)
        return;
    // The viewer opens on the selected picture. When none is selected, -1 is passed and the viewer
    // starts at its first row.
    TPreviewImage preview(*m_context.database, QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), m_context.paths.dbDir + QStringLiteral("Images/"),
                          DocumentImagesPreviewSql(DoArticle, documentOwnerKey()), selectedImageId(),
                          TPreviewImage::Placement::WorkArea, this);
    // An article's pictures carry the text read from them.
    preview.showDocumentText(DocumentKind::Picture);
    preview.exec();
}

void TMainForm::Btn_Document_Img_SaveClick()
{
    const qint64 id = selectedImageId();
    if (id < 0)
        return;
    // A non-negative id means a current item exists (see selectedImageId), so currentItem() is not
    // null here.
    SavePictureAs(DocumentImagePath(m_context, id), m_ui->ListView_Document_Img->currentItem()->text(), this);
}

// ---------------------------------------------------------------- attached files

void TMainForm::Popup_Document_FilePopup()
{
    UpdateControls();
    const Ui::MainForm &ui = *m_ui;
    // An enabled Delete button is taken to mean a file row is present. Delete, Exe and Save all
    // follow it.
    const bool any = ui.Btn_Document_File_Delete->isEnabled();
    action("Popup_Document_File_Add")->setEnabled(ui.Btn_Document_File_Add->isEnabled());
    action("Popup_Document_File_Delete")->setEnabled(any);
    action("Popup_Document_File_Exe")->setEnabled(any);
    action("Popup_Document_File_Save")->setEnabled(any);
}

void TMainForm::Btn_Document_File_AddClick()
{
    if (!m_context.dataModule || documentOwnerKey() < 0)
        return;
    TEnterObjectFile holder(this);
    // When ChooseFile returns false, nothing is attached.
    if (!holder.ChooseFile())
        return;
    runCommand(
        [&] {
            AttachFile(m_context.dataModule->MainDocumentFile(), m_context, DoArticle, documentOwnerKey(),
                       holder.info(), holder.remark(), holder.iconImage());
        },
        true);
    kickTextWork();
    UpdateControls();
}

void TMainForm::Grid_Document_FileKeyUp(int key)
{
    // Only the Delete key acts, and only while the Delete button is enabled: the same rule as the
    // button.
    if (key == Qt::Key_Delete && m_ui->Btn_Document_File_Delete->isEnabled())
        Btn_Document_File_DeleteClick();
}

void TMainForm::Btn_Document_File_DeleteClick()
{
    if (!m_context.dataModule)
        return;
    Dataset &files = m_context.dataModule->MainDocumentFile();
    // Needs an open, non-empty dataset and the user's confirmation. The dataset's current record
    // is deleted, and syncDatasetFromFileGrid keeps that record on the grid's current row.
    if (files.isOpen() && !IsDataSetEmpty(files) &&
        Dialogs::instance().confirm(this, QStringLiteral("Confirmez-vous la suppression de ce fichier ?"))) {
        runCommand([&] { DeleteAttachedFile(files, m_context); });
    }
    UpdateControls();
}

void TMainForm::Btn_Document_File_ExeClick()
{
    if (!m_context.dataModule)
        return;
    Dataset &files = m_context.dataModule->MainDocumentFile();
    if (!files.isOpen() || IsDataSetEmpty(files))
        return;
    // The stored file is found from the current record's key. The name it runs under comes from
    // the FileName field.
    const QString archive = DocumentFilePath(m_context, files.currentKey());
    const QString fileName = files.asString(QStringLiteral("FileName"));
    GuiFeedback feedback(this);
    QString copy;
    // A failed command has already reported its error. An empty path without a failure ends
    // quietly.
    if (!runCommand([&] { copy = ExtractForRunning(archive, fileName, feedback); }))
        return;
    if (copy.isEmpty())
        return;
    // The check is short-circuited, so openUrl is not tried when no program is found. The same
    // message is shown when opening fails.
    if (!HasProgramToOpen(copy) || !QDesktopServices::openUrl(QUrl::fromLocalFile(copy)))
        showError(NoProgramToOpenText(copy));
}

void TMainForm::Btn_Document_File_SaveClick()
{
    if (!m_context.dataModule)
        return;
    Dataset &files = m_context.dataModule->MainDocumentFile();
    if (!files.isOpen() || IsDataSetEmpty(files))
        return;
    GuiFeedback feedback(this);
    // The question of replacing an existing file is asked once, here.
    runCommand([&] {
        // The stored path comes from the current record's key, and the name and type from its
        // fields.
        SaveAttachedFileAs(
            DocumentFilePath(m_context, files.currentKey()), files.asString(QStringLiteral("FileName")),
            files.asString(QStringLiteral("FileType")), feedback, DialogSaveAsChooser(this, false));
    });
}

void TMainForm::syncFileGridFromDataset()
{
    if (!m_context.dataModule || m_fileModel == nullptr)
        return;
    const Dataset &files = m_context.dataModule->MainDocumentFile();
    QTableView *grid = m_ui->Grid_Document_File;
    // recNo is used as the 0-based row of the model. A closed dataset, or a record beyond the
    // model's rows, clears the grid's current index.
    const int row = files.isOpen() ? files.recNo() : -1;
    if (row < 0 || row >= m_fileModel->rowCount()) {
        grid->selectionModel()->clearCurrentIndex();
        return;
    }
    // The current index is set only when the row differs, which stops currentRowChanged from
    // bouncing back into syncDatasetFromFileGrid. Column 1 is used because column 0 holds the
    // icon.
    if (grid->currentIndex().row() != row)
        grid->selectionModel()->setCurrentIndex(
            m_fileModel->index(row, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TMainForm::syncDatasetFromFileGrid()
{
    if (!m_context.dataModule)
        return;
    Dataset &files = m_context.dataModule->MainDocumentFile();
    const int row = m_ui->Grid_Document_File->currentIndex().row();
    // No move is made while the dataset is editing, when no grid row is current, or when the
    // dataset is already on that row. That last check ends the round trip with
    // syncFileGridFromDataset.
    if (!files.isOpen() || files.isEditing() || row < 0 || row == files.recNo())
        return;
    try {
        files.moveTo(row);
    } catch (const DbError &e) {
        // When moveTo fails, the error is shown and the grid's row and the dataset's record can
        // then differ.
        showError(e.message());
    }
}
