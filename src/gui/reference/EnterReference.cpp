/*
 * One dialog class edits magazines, publishers and authors. RecordKindInfoOf(kind) gives the
 * table, names, titles and required field, and RecordDataset gives the record, whose fields a
 * DataBinding ties to the edits that build() creates. Fields with a list or a date picker go into
 * m_valueFields. Enter, the "..." buttons and double-clicks look there to open the picker or the
 * list editor. Photos, document images and attached files are keyed by recordKey(), which is -1
 * while the record is being inserted, so adding a document first posts a new record. Database
 * steps go through run(), and UpdateButtons recomputes button states after changes.
 */
#include "reference/EnterReference.h"

#include "app/AppContext.h"
#include "main/ComboList.h"
#include "main/Documents.h"
#include "main/EnterDocument.h"
#include "main/EnterObjectFile.h"
#include "main/EnterStr.h"
#include "main/Picture.h"
#include "main/PreviewImage.h"
#include "main/SelectDate.h"
#include "main/StrList.h"
#include "main/TwainScan.h"
#include "main/ViewImage.h"
#include "reference/SelectTreeCategory.h"
#include "storage/ColumnSizes.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"
#include "storage/WaitCursor.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "toolkit/ElidedLabel.h"
#include "toolkit/GuiFeedback.h"
#include "ui_EnterReference.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {

// The photo thumbnail is 105 by 105, passed as both width and height to StorePhoto and ScanPhoto.
constexpr int kPhotoSize = 105;

// Two digits, zero-padded: 1 gives "01" and 7 gives "07", matching names such as Lab_Misc01.
QString nn(int i)
{
    return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
}

} // namespace

TEnterReference::TEnterReference(AppContext &context, RecordKind kind, bool newRecord, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_kind(kind)
    , m_info(RecordKindInfoOf(kind))
    , m_newRecord(newRecord)
    , m_record(RecordDataset(context, kind))
    , m_ui(std::make_unique<Ui::EnterReference>())
{
    // setupUi gives the form's fixed pages and widgets. The per-kind field rows are added later by
    // build().
    m_ui->setupUi(this);
    // The generated set-up names the window after the form; the kind names it.
    setObjectName(QStringLiteral("TEnter") + m_info.name);
    setWindowTitle(CaptionFromTitle(m_info.windowTitle));
    // The binding must exist before build(), because addLine binds each edit it creates.
    m_binding = std::make_unique<DataBinding>(m_record);
    // The edits take no more than their columns hold.
    run([this] { m_binding->setColumnSizes(TextColumnSizes(*m_context.database, m_info.table)); });
    // Creates the rows, binds them and renames the custom labels, all of which the next steps rely
    // on.
    build();
    // Runs after build(), since loadLabels finds the labels by the names that buildCustomPage
    // gives them.
    run([this] { loadLabels(); });
    showPublisher();
    // Opens the shared document file dataset for this record; the files grid shows it. A record
    // being inserted passes -1.
    run([this] { OpenDocumentFiles(m_context.dataModule->DocumentFile(), m_info.docType, recordKey()); });
    // Loads the record's current values into the bound edits.
    m_binding->refresh();
    // Only an existing record keeps its name here. A new record keeps an empty initial name, so
    // accept checks any name typed. An existing "Le Monde" left unchanged is not checked again.
    if (m_record.isOpen() && m_record.recNo() >= 0 && m_record.state() != Dataset::State::Insert)
        m_initialName = m_record.asString(m_info.requiredField);
    showPhoto();
    // An empty field name or ImgMini1 reloads the thumbnail. Any change updates the buttons, for
    // example Ok when the required field is filled.
    connect(&m_record, &Dataset::dataChanged, this, [this](const QString &field) {
        if (field.isEmpty() || field.compare(QLatin1String("ImgMini1"), Qt::CaseInsensitive) == 0)
            showPhoto();
        UpdateButtons();
    });
    UpdateButtons();
}

TEnterReference::~TEnterReference() = default;

std::unique_ptr<TEnterReference> CreateRecordWindow(AppContext &context, RecordKind kind, bool newRecord,
                                                    QWidget *parent)
{
    // Author, and any value not listed, gives TEnterAuthor.
    switch (kind) {
    case RecordKind::Magazine:
        return std::make_unique<TEnterMagazine>(context, newRecord, parent);
    case RecordKind::Publisher:
        return std::make_unique<TEnterPublisher>(context, newRecord, parent);
    case RecordKind::Author:
        break;
    }
    return std::make_unique<TEnterAuthor>(context, newRecord, parent);
}

template <typename T> T *TEnterReference::control(const QString &name) const
{
    return findChild<T *>(name);
}

bool TEnterReference::run(const std::function<void()> &command, bool waitCursor)
{
    // Callers treat a false result as failure and stop the steps that follow.
    return RunCommand(this, command, waitCursor);
}

// ---------------------------------------------------------------- layout

// A picker button beside an edit of a field row.
static QPushButton *fieldButton(QWidget *page, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, page);
    button->setObjectName(name);
    button->setAutoDefault(false);
    // A narrow fixed button that takes no focus, so Tab moves from edit to edit.
    button->setFixedWidth(24);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Adds a caption and an edit named "Ed_" plus the field. With a list or a date, it also adds a
// "..." button named "Btn_" plus the field, recorded in m_valueFields. eventFilter and
// fieldButtonClick turn one name into the other by prefix, so field "Country" gives Ed_Country and
// Btn_Country.
QLineEdit *TEnterReference::addLine(QWidget *page, QGridLayout *grid, int row, int column,
                                    const QString &field, const QString &caption, const QString &list,
                                    const QString &listTitle, bool date, bool readOnly)
{
    auto *label = new QLabel(caption, page);
    auto *edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("Ed_") + field);
    edit->setReadOnly(readOnly);
    label->setBuddy(edit);
    grid->addWidget(label, row, column);
    auto *line = new QHBoxLayout;
    line->setSpacing(2);
    line->addWidget(edit, 1);
    if (!list.isEmpty() || date) {
        QPushButton *button = fieldButton(page, QStringLiteral("Btn_") + field, QStringLiteral("..."));
        line->addWidget(button);
        // The lambda captures the button's name, not its pointer; fieldButtonClick works from the
        // name.
        connect(button, &QPushButton::clicked, this,
                [this, name = button->objectName()] { fieldButtonClick(name); });
        m_valueFields.append({edit->objectName(), field, list, listTitle, date});
    }
    grid->addLayout(line, row, column + 1);
    // Date fields are bound as dates and all others as text. The caption goes to the binding with
    // the field.
    m_binding->bind(edit, field, date ? DataBinding::FieldKind::Date : DataBinding::FieldKind::Text, caption);
    // The filter handles Enter and double-click on every edit built here.
    edit->installEventFilter(this);
    return edit;
}

void TEnterReference::build()
{
    m_pages = m_ui->PageControl;
    m_photo = m_ui->Img_Photo;
    m_images = m_ui->ListView_Document_Img;
    m_files = m_ui->Grid_Document_File;
    // Only magazines have subscription data. For the others the page is removed and deleted, and
    // its pointer is set to null.
    if (m_kind != RecordKind::Magazine) {
        m_pages->removeTab(m_pages->indexOf(m_ui->Page_Subscription));
        delete m_ui->Page_Subscription;
        m_ui->Page_Subscription = nullptr;
    }
    // No button takes Enter when it has focus; only Ok, set as default next, does.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // Enter in a plain field confirms the record, as "Ok" does (a field with
    // a list opens its list instead).
    m_ui->Btn_Ok->setDefault(true);
    buildGeneralPage();
    if (m_kind == RecordKind::Magazine)
        buildSubscriptionPage();
    buildCustomPage();
    buildDocumentsPage();
    // Opens on the first page, whatever page the form was saved on.
    m_pages->setCurrentIndex(0);
    connect(m_pages, &QTabWidget::currentChanged, this, &TEnterReference::PageChange);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterReference::accept);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterReference::reject);
}

void TEnterReference::buildGeneralPage()
{
    QWidget *page = m_ui->Page_General;
    QGridLayout *grid = m_ui->GeneralFields;
    int row = 0;
    // Authors get name, real name and their lists and dates; magazines and publishers get title,
    // contact and postal address rows.
    if (m_kind == RecordKind::Author) {
        addLine(page, grid, row++, 0, QStringLiteral("Name"), QStringLiteral("Nom"));
        addLine(page, grid, row++, 0, QStringLiteral("RealName"), QStringLiteral("Nom civil"));
        addLine(page, grid, row++, 0, QStringLiteral("Category"), QStringLiteral("Qualité"),
                QStringLiteral("Author_Category"), QStringLiteral("Qualité"));
        addLine(page, grid, row++, 0, QStringLiteral("Nationality"), QStringLiteral("Nationalité"),
                QStringLiteral("Nationality"), QStringLiteral("Nationalités"));
        addLine(page, grid, row++, 0, QStringLiteral("Language"), QStringLiteral("Langue"),
                QStringLiteral("Language"), QStringLiteral("Langues"));
        addLine(page, grid, row++, 0, QStringLiteral("BirthDay"), QStringLiteral("Naissance"), QString(),
                QString(), true);
        addLine(page, grid, row++, 0, QStringLiteral("DeathDay"), QStringLiteral("Décès"), QString(),
                QString(), true);
    } else {
        addLine(page, grid, row++, 0, QStringLiteral("Title"), QStringLiteral("Titre"));
        addLine(page, grid, row++, 0, QStringLiteral("Name"), QStringLiteral("Contact"));
        addLine(page, grid, row++, 0, QStringLiteral("Address"), QStringLiteral("Adresse"));
        addLine(page, grid, row++, 0, QStringLiteral("CP"), QStringLiteral("Code postal"));
        addLine(page, grid, row++, 0, QStringLiteral("City"), QStringLiteral("Ville"));
        addLine(page, grid, row++, 0, QStringLiteral("Country"), QStringLiteral("Pays"),
                QStringLiteral("Country"), QStringLiteral("Pays"));
    }
    // Every kind ends with phone, fax, email and website.
    addLine(page, grid, row++, 0, QStringLiteral("Phone"), QStringLiteral("Téléphone"));
    addLine(page, grid, row++, 0, QStringLiteral("Fax"), QStringLiteral("Fax"));
    addLine(page, grid, row++, 0, QStringLiteral("Email"), QStringLiteral("Email"));
    addLine(page, grid, row++, 0, QStringLiteral("WebSite"), QStringLiteral("Site Web"));
    connect(m_ui->Btn_Email, &QPushButton::clicked, this,
            [this] { openAddress(QStringLiteral("Email"), true); });
    connect(m_ui->Btn_WebSite, &QPushButton::clicked, this,
            [this] { openAddress(QStringLiteral("WebSite"), false); });

    // A double-click on the photo opens it, through eventFilter.
    m_photo->installEventFilter(this);
    connect(m_ui->Btn_Photo_Select, &QPushButton::clicked, this, &TEnterReference::Btn_Photo_SelectClick);
    connect(m_ui->Btn_Photo_Delete, &QPushButton::clicked, this, &TEnterReference::Btn_Photo_DeleteClick);
    m_photoMenu = new QMenu(this);
    m_photoMenu->setObjectName(QStringLiteral("Popup_Photo"));
    // Each entry gives an action's object name, caption and handler; the object names are used to
    // enable the actions below.
    const std::tuple<const char *, const char *, void (TEnterReference::*)()> entries[] = {
        {"Popup_Photo_Select", "&Sélectionner une photo", &TEnterReference::Btn_Photo_SelectClick},
        {"Popup_Photo_Delete", "Su&pprimer cette photo", &TEnterReference::Btn_Photo_DeleteClick},
        {"Popup_Photo_Scan", "&Acquérir une image", &TEnterReference::Btn_Photo_ScanClick},
        {"Popup_Photo_View", "&Visualiser la photo", &TEnterReference::Btn_Photo_ViewClick},
        {"Popup_Photo_Print", "&Imprimer la photo", &TEnterReference::Btn_Photo_PrintClick},
        {"Popup_Photo_Save", "&Enregistrer la photo sous ..", &TEnterReference::Btn_Photo_SaveClick}};
    for (const auto &[name, text, handler] : entries) {
        QAction *a = m_photoMenu->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
    }
    // Every entry except selecting and scanning needs a photo. They follow the Delete button,
    // which UpdateButtons enables only while a pixmap shows.
    connect(m_photoMenu, &QMenu::aboutToShow, this, [this] {
        const bool hasPhoto = m_ui->Btn_Photo_Delete->isEnabled();
        for (const char *name :
             {"Popup_Photo_Delete", "Popup_Photo_View", "Popup_Photo_Print", "Popup_Photo_Save"})
            m_photoMenu->findChild<QAction *>(QLatin1String(name))->setEnabled(hasPhoto);
    });
    connect(m_photo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_photoMenu->popup(m_photo->mapToGlobal(pos)); });

    // Magazine-only fields. The publisher edit is read-only and unbound: showPublisher fills it
    // from Id_Publisher, and the "..." button changes it.
    if (m_kind == RecordKind::Magazine) {
        QGridLayout *extra = m_ui->GeneralExtra;
        int r = 0;
        auto *publisherLabel = new QLabel(QStringLiteral("Editeur"), page);
        auto *publisher = new QLineEdit(page);
        publisher->setObjectName(QStringLiteral("Ed_Publisher"));
        publisher->setReadOnly(true);
        publisherLabel->setBuddy(publisher);
        publisher->installEventFilter(this);
        QPushButton *pick = fieldButton(page, QStringLiteral("Btn_Publisher"), QStringLiteral("..."));
        connect(pick, &QPushButton::clicked, this, &TEnterReference::Btn_PublisherClick);
        auto *line = new QHBoxLayout;
        line->setSpacing(2);
        line->addWidget(publisher, 1);
        line->addWidget(pick);
        extra->addWidget(publisherLabel, r, 0);
        extra->addLayout(line, r++, 1);

        auto *categoryLabel = new QLabel(QStringLiteral("Catégorie"), page);
        auto *category = new QLineEdit(page);
        category->setObjectName(QStringLiteral("Ed_Category"));
        category->setReadOnly(true);
        categoryLabel->setBuddy(category);
        // Category is bound but read-only; only the select and delete buttons change it.
        m_binding->bind(category, QStringLiteral("Category"));
        QPushButton *selectCategory =
            fieldButton(page, QStringLiteral("Btn_Select_Category"), QStringLiteral("..."));
        QPushButton *deleteCategory =
            fieldButton(page, QStringLiteral("Btn_Delete_Category"), QStringLiteral("X"));
        connect(selectCategory, &QPushButton::clicked, this, &TEnterReference::Btn_Select_CategoryClick);
        connect(deleteCategory, &QPushButton::clicked, this, &TEnterReference::Btn_Delete_CategoryClick);
        auto *categoryLine = new QHBoxLayout;
        categoryLine->setSpacing(2);
        categoryLine->addWidget(category, 1);
        categoryLine->addWidget(selectCategory);
        categoryLine->addWidget(deleteCategory);
        extra->addWidget(categoryLabel, r, 0);
        extra->addLayout(categoryLine, r++, 1);

        // Format and type are read-only, so their values come only from their lists.
        addLine(page, extra, r++, 0, QStringLiteral("Format"), QStringLiteral("Format"),
                QStringLiteral("Magazine_Format"), QStringLiteral("Formats"), false, true);
        addLine(page, extra, r++, 0, QStringLiteral("MagType"), QStringLiteral("Type"),
                QStringLiteral("Magazine_Type"), QStringLiteral("Types"), false, true);
        addLine(page, extra, r++, 0, QStringLiteral("PressNumber"), QStringLiteral("Tirage (ex)"));
    }
    m_ui->Lab_Remark1->setBuddy(m_ui->Ed_Remark1);
    m_binding->bind(m_ui->Ed_Remark1, QStringLiteral("Remark1"));
}

void TEnterReference::buildSubscriptionPage()
{
    QWidget *page = m_ui->Page_Subscription;
    QGridLayout *grid = m_ui->SubscriptionFields;
    int row = 0;
    // Plain rows, with no list and no date.
    const auto line = [&](const char *field, const char *caption) {
        addLine(page, grid, row++, 0, QLatin1String(field), QString::fromUtf8(caption));
    };
    line("SubscriptionName", "Contact");
    line("SubscriptionAddress", "Adresse");
    line("SubscriptionCP", "Code postal");
    line("SubscriptionCity", "Ville");
    // Country is the one subscription row with a list, the same "Country" list as the general
    // page.
    addLine(page, grid, row++, 0, QStringLiteral("SubscriptionCountry"), QStringLiteral("Pays"),
            QStringLiteral("Country"), QStringLiteral("Pays"));
    line("SubscriptionPhone", "Téléphone");
    line("SubscriptionFax", "Fax");
    line("SubscriptionEmail", "Email");
    line("SubscriptionWebSite", "Site Web");
    connect(m_ui->Btn_SubscriptionEmail, &QPushButton::clicked, this,
            [this] { openAddress(QStringLiteral("SubscriptionEmail"), true); });
    connect(m_ui->Btn_SubscriptionWebSite, &QPushButton::clicked, this,
            [this] { openAddress(QStringLiteral("SubscriptionWebSite"), false); });

    QGridLayout *extra = m_ui->SubscriptionExtra;
    int r = 0;
    // Subscription start and end use the date picker.
    addLine(page, extra, r++, 0, QStringLiteral("SubscriptionBegin"), QStringLiteral("Début"), QString(),
            QString(), true);
    addLine(page, extra, r++, 0, QStringLiteral("SubscriptionEnd"), QStringLiteral("Fin"), QString(),
            QString(), true);
    addLine(page, extra, r++, 0, QStringLiteral("SubscriptionRef"), QStringLiteral("Référence"));
    addLine(page, extra, r++, 0, QStringLiteral("SubscriptionPrice"), QStringLiteral("Coût annuel"));
    m_ui->Lab_SubscriptionRemark1->setBuddy(m_ui->Ed_SubscriptionRemark1);
    m_binding->bind(m_ui->Ed_SubscriptionRemark1, QStringLiteral("SubscriptionRemark1"));
}

void TEnterReference::buildCustomPage()
{
    // The user names these labels: as on the article page, a caption shows
    // as typed ("&" included), and a long one is cut with "…" (the whole of
    // it in its tip) rather than pushing the fields aside.
    const int captionWidth =
        m_ui->Lab_Misc01->fontMetrics().horizontalAdvance(QStringLiteral("Numéro d'inventaire"));
    // Seven custom fields. Fields 1 to 5 are line edits with a list button, whose list is named by
    // labelPrefix plus the number. Fields 6 and 7 are plain text memos.
    for (int i = 1; i <= 7; ++i) {
        const QString number = nn(i);
        auto *label = control<ElidedLabel>(QStringLiteral("Lab_Misc") + number);
        // Every caption has the width of "Numéro d'inventaire", so the fields line up.
        label->setFixedWidth(captionWidth);
        // The label's name is its CUSTOMLAB column: the window's own free fields.
        label->setObjectName(QStringLiteral("Lab_") + m_info.labelPrefix + number);
        label->installEventFilter(this);
        // As on the article page: an unnamed label still shows where to double-click to name it.
        label->setStyleSheet(QStringLiteral("QLabel { border: none; border-bottom: 1px solid #b9c1d0; }"));
        const QString field = QStringLiteral("Misc") + number;
        if (i <= 5) {
            auto *edit = control<QLineEdit>(QStringLiteral("Ed_") + field);
            edit->installEventFilter(this);
            m_binding->bind(edit, field);
            auto *button = control<QPushButton>(QStringLiteral("Btn_") + field);
            connect(button, &QPushButton::clicked, this,
                    [this, name = button->objectName()] { fieldButtonClick(name); });
            // No list title is given, so editDblClick uses the label's text, found as "Lab_" plus
            // this list name.
            m_valueFields.append({edit->objectName(), field, m_info.labelPrefix + number, QString(), false});
        } else {
            auto *memo = control<QPlainTextEdit>(QStringLiteral("Ed_") + field);
            m_binding->bind(memo, field);
        }
    }
}

void TEnterReference::buildDocumentsPage()
{
    // Each document button and the handler it calls.
    const std::pair<QPushButton *, void (TEnterReference::*)()> buttons[] = {
        {m_ui->Btn_Document_Img_Add, &TEnterReference::Btn_Document_Img_AddClick},
        {m_ui->Btn_Document_Img_Edit, &TEnterReference::Btn_Document_Img_EditClick},
        {m_ui->Btn_Document_Img_Delete, &TEnterReference::Btn_Document_Img_DeleteClick},
        {m_ui->Btn_Document_Img_Exe, &TEnterReference::Btn_Document_Img_ExeClick},
        {m_ui->Btn_Document_Img_Save, &TEnterReference::Btn_Document_Img_SaveClick},
        {m_ui->Btn_Document_File_Add, &TEnterReference::Btn_Document_File_AddClick},
        {m_ui->Btn_Document_File_Delete, &TEnterReference::Btn_Document_File_DeleteClick},
        {m_ui->Btn_Document_File_Exe, &TEnterReference::Btn_Document_File_ExeClick},
        {m_ui->Btn_Document_File_Save, &TEnterReference::Btn_Document_File_SaveClick}};
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);
    // Selecting an image enables or disables the edit, delete, view and save buttons.
    connect(m_images, &QListWidget::itemSelectionChanged, this, &TEnterReference::UpdateButtons);
    connect(m_images, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_ui->Btn_Document_Img_Exe->isEnabled())
            Btn_Document_Img_ExeClick();
    });

    // The grid shows the dataModule's shared DocumentFile dataset, the one opened in the
    // constructor and closed in done().
    m_fileModel = new DatasetTableModel(&m_context.dataModule->DocumentFile(), this);
    m_fileModel->setColumns(
        {QStringLiteral("FileName"), QStringLiteral("FileType"), QStringLiteral("FileSize")},
        {QStringLiteral("Nom"), QStringLiteral("Type"), QStringLiteral("Taille")});
    m_files->setModel(m_fileModel);
    // The file name column takes the spare width.
    m_files->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // After each reset, the grid's selection is placed back on the dataset's current record.
    connect(m_fileModel, &QAbstractItemModel::modelReset, this, &TEnterReference::syncFileGrid);
    connect(m_files->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                Dataset &files = m_context.dataModule->DocumentFile();
                // The dataset follows the grid only when it is open, not being edited, and on
                // another row. This avoids moving away from an edit and making a move that is not
                // needed.
                if (files.isOpen() && !files.isEditing() && current.row() >= 0 &&
                    current.row() != files.recNo())
                    run([&] { files.moveTo(current.row()); });
            });
    connect(m_files, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_ui->Btn_Document_File_Exe->isEnabled())
            Btn_Document_File_ExeClick();
    });
}

// ---------------------------------------------------------------- showing

void TEnterReference::loadLabels()
{
    // labels.value(i - 1) gives an empty text when fewer than seven labels are stored.
    const QStringList labels = LoadRecordLabels(m_context, m_kind);
    for (int i = 1; i <= 7; ++i)
        if (auto *label = control<QLabel>(QStringLiteral("Lab_") + m_info.labelPrefix + nn(i)))
            label->setText(labels.value(i - 1));
}

void TEnterReference::showPublisher()
{
    // Only magazines have this edit, so for the other kinds nothing happens.
    auto *edit = control<QLineEdit>(QStringLiteral("Ed_Publisher"));
    if (!edit)
        return;
    edit->clear();
    const QVariant id = m_record.isOpen() ? m_record.value(QStringLiteral("Id_Publisher")) : QVariant();
    // A null or negative id leaves the field empty.
    if (!id.isNull() && id.toLongLong() >= 0)
        run([&] { edit->setText(PublisherTitle(m_record.database(), id.toLongLong())); });
}

void TEnterReference::showPhoto()
{
    // A closed or empty record, or a blob that gives no picture, clears the photo.
    const QImage thumbnail = m_record.isOpen() && !IsDataSetEmpty(m_record)
                                 ? PictureFromBlob(m_record.value(QStringLiteral("ImgMini1")).toByteArray())
                                 : QImage();
    m_photo->setPixmap(thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(thumbnail));
}

void TEnterReference::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Buttons are recomputed on every show, since the record may have changed while hidden.
    UpdateButtons();
    // Records are typed one after another: the cursor starts in the field that names the record.
    if (!m_shownOnce) {
        m_shownOnce = true;
        const QString first =
            m_kind == RecordKind::Author ? QStringLiteral("Ed_Name") : QStringLiteral("Ed_Title");
        if (auto *edit = findChild<QLineEdit *>(first)) {
            m_pages->setCurrentIndex(0);
            edit->setFocus(Qt::OtherFocusReason);
        }
    }
}

void TEnterReference::UpdateButtons()
{
    // A closed or empty record counts every field as empty, which disables Ok and the address
    // buttons.
    const bool open = m_record.isOpen() && !IsDataSetEmpty(m_record);
    const auto text = [&](const char *field) {
        return open ? m_record.asString(QLatin1String(field)) : QString();
    };
    const auto enable = [this](const char *name, bool on) {
        if (auto *b = control<QPushButton>(QLatin1String(name)))
            b->setEnabled(on);
    };
    // The required field must hold more than blanks: "  " trims to empty and disables Ok.
    enable("Btn_Ok", !text(m_info.requiredField.toLatin1().constData()).trimmed().isEmpty());
    enable("Btn_Email", !text("Email").isEmpty());
    enable("Btn_WebSite", !text("WebSite").isEmpty());
    if (m_kind == RecordKind::Magazine) {
        enable("Btn_SubscriptionEmail", !text("SubscriptionEmail").isEmpty());
        enable("Btn_SubscriptionWebSite", !text("SubscriptionWebSite").isEmpty());
    }
    // Deleting the photo needs a photo on screen.
    enable("Btn_Photo_Delete", m_photo->pixmap().isNull() == false);
    const bool imageSelected = selectedImageId() >= 0;
    // Adding an image is always possible; a new record is posted first.
    enable("Btn_Document_Img_Add", true);
    for (const char *name : {"Btn_Document_Img_Edit", "Btn_Document_Img_Delete", "Btn_Document_Img_Exe",
                             "Btn_Document_Img_Save"})
        enable(name, imageSelected);
    const Dataset &files = m_context.dataModule->DocumentFile();
    // The file buttons act on the file dataset's current row, so they need at least one row.
    const bool anyFile = files.isOpen() && !IsDataSetEmpty(files);
    for (const char *name : {"Btn_Document_File_Delete", "Btn_Document_File_Exe", "Btn_Document_File_Save"})
        enable(name, anyFile);
}

// ---------------------------------------------------------------- closing

void TEnterReference::accept()
{
    // Enter reaches here through the default Ok button even while it is disabled; this check stops
    // it.
    if (!control<QPushButton>(QStringLiteral("Btn_Ok"))->isEnabled())
        return;
    // A name another record already bears (case and accents aside) is
    // most often the same magazine, publisher or author typed twice.
    const QString name = m_record.isOpen() ? m_record.asString(m_info.requiredField) : QString();
    // The exact comparison means an unchanged name skips the database check, while a change of
    // case alone still runs it.
    if (name != m_initialName) {
        bool taken = false;
        // The record's own key goes with the name; it is -1 for a record still being inserted.
        if (!run([&] { taken = RecordNameTaken(m_record.database(), m_kind, name, recordKey()); }))
            return;
        // Declining takes the user back to the name field on the first page, with the record still
        // open.
        if (taken && !Dialogs::instance().confirm(this, DuplicateNameQuestion(m_kind, name))) {
            if (auto *edit = control<QLineEdit>(QStringLiteral("Ed_") + m_info.requiredField)) {
                m_pages->setCurrentIndex(0);
                edit->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
    }
    // A failed post keeps the dialog open with the edits in place.
    if (!run([this] { PostIfEditing(m_record); }))
        return;
    // Once set, a later reject goes straight to QDialog::reject, with no discarding or cancelling.
    m_closing = true;
    QDialog::accept();
}

void TEnterReference::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    // A new record is discarded and an existing one has its edits cancelled. If that fails, the
    // dialog stays open.
    const bool done = run([this] {
        if (m_newRecord)
            DiscardNewRecord(m_context, m_kind);
        else if (m_record.isEditing())
            m_record.cancel();
    });
    if (!done)
        return;
    m_closing = true;
    QDialog::reject();
}

void TEnterReference::done(int result)
{
    // DocumentFile is shared through dataModule, so it is closed once the dialog has ended.
    QDialog::done(result);
    m_context.dataModule->DocumentFile().close();
    m_images->clear();
}

// ---------------------------------------------------------------- keys and double-clicks

bool TEnterReference::eventFilter(QObject *watched, QEvent *event)
{
    const QString name = watched->objectName();
    // Enter in an edit is handled here, before the default Ok button sees it.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *edit = static_cast<QLineEdit *>(watched);
            // The publisher field opens its choice list instead of confirming.
            if (name == QLatin1String("Ed_Publisher")) {
                Btn_PublisherClick();
                return true;
            }
            for (const ValueField &f : std::as_const(m_valueFields)) {
                if (f.edit != name)
                    continue;
                // A date just typed is confirmed by Enter; the picker opens on the next one.
                if (f.date && edit->isModified()) {
                    edit->setModified(false);
                    Q_EMIT edit->editingFinished();
                    return true;
                }
                // name.mid(3) drops "Ed_": "Ed_Country" gives "Btn_Country".
                fieldButtonClick(QStringLiteral("Btn_") + name.mid(3));
                return true;
            }
        }
    }
    // A double-click on the photo views it. On a custom label it renames the label, and on an edit
    // with a list it edits that list.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            if (label == m_photo) {
                Btn_Photo_ViewClick();
                return true;
            }
            if (name.startsWith(QLatin1String("Lab_"))) {
                labelDblClick(label);
                return true;
            }
        }
        // An edit with no list gets the base handling.
        if (qobject_cast<QLineEdit *>(watched) && editDblClick(name))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TEnterReference::fieldButtonClick(const QString &buttonName)
{
    // buttonName.mid(4) drops "Btn_": "Btn_Misc03" gives "Ed_Misc03".
    const QString editName = QStringLiteral("Ed_") + buttonName.mid(4);
    auto *edit = control<QLineEdit>(editName);
    if (!edit)
        return;
    for (const ValueField &f : std::as_const(m_valueFields)) {
        if (f.edit != editName)
            continue;
        run([&] {
            // The record is put into edit mode before the picker or list writes a value into it.
            EditIfBrowsing(m_record);
            if (f.date)
                ShowDatePicker(edit, m_binding.get());
            else
                ShowDropList(edit, true, QString(), m_binding.get(), &m_context.dataModule->ComboItems(),
                             f.list);
        });
        // Stops at the first matching field; each edit appears at most once.
        break;
    }
    // Runs whether or not a picker opened, since a value may have changed.
    UpdateButtons();
}

bool TEnterReference::editDblClick(const QString &editName)
{
    // The signal asks for the publisher list. The title is then read again from the record's
    // Id_Publisher.
    if (editName == QLatin1String("Ed_Publisher")) {
        Q_EMIT publisherListRequested();
        showPublisher();
        return true;
    }
    for (const ValueField &f : std::as_const(m_valueFields)) {
        // Only fields with a list qualify; a date field has an empty list and falls through to
        // false.
        if (f.edit != editName || f.list.isEmpty())
            continue;
        // A custom field has no title, so its label's current text names the list.
        QString title = f.title;
        if (title.isEmpty())
            if (auto *label = control<QLabel>(QStringLiteral("Lab_") + f.list))
                title = label->text();
        EditValueList(title, f.list, m_context.dataModule->ComboItems(), this);
        return true;
    }
    return false;
}

void TEnterReference::labelDblClick(QLabel *label)
{
    // Only labels that map to a column can be renamed; any other label is ignored.
    if (RecordLabelColumn(m_kind, label->objectName()).isEmpty())
        return;
    TEnterStr dialog(this);
    dialog.setPrompt(QStringLiteral("Modifiez le libellé"));
    dialog.setText(label->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The caption changes on screen only when it was stored.
    if (run([&] { StoreRecordLabel(m_context, m_kind, label->objectName(), dialog.text()); }))
        label->setText(dialog.text());
}

// ---------------------------------------------------------------- magazine

void TEnterReference::Btn_PublisherClick()
{
    auto *edit = control<QLineEdit>(QStringLiteral("Ed_Publisher"));
    if (!edit)
        return;
    // The choices are reloaded on each click, and m_publishers is kept so Ed_PublisherChange can
    // map the chosen index.
    if (!run([this] { m_publishers = LoadPublisherChoices(m_record.database()); }))
        return;
    TStrList *popup = ShowDropList(edit, false, m_publishers.lines, nullptr);
    m_publisherPopup = popup;
    connect(popup, &TStrList::chosen, this, [this, popup](int index, const QString &) {
        // Applied once per pick, and only from the list this button opened.
        if (m_publisherPopup != popup)
            return;
        m_publisherPopup.clear();
        Ed_PublisherChange(index);
    });
}

void TEnterReference::Ed_PublisherChange(int index)
{
    // The index refers to the m_publishers lines shown in the list.
    run([&] { SetMagazinePublisher(m_record, m_publishers, index); });
    showPublisher();
    UpdateButtons();
}

void TEnterReference::Btn_Select_CategoryClick()
{
    // The selector opens at the record's current category path.
    TSelectTreeCategory selector(m_context, m_record.asString(QStringLiteral("Category")), this);
    if (selector.exec() != QDialog::Accepted)
        return;
    // The new path is posted at once, not when Ok is pressed.
    run([&] {
        EditIfBrowsing(m_record);
        m_record.setValue(QStringLiteral("Category"), selector.resultPath());
        m_record.post();
    });
}

void TEnterReference::Btn_Delete_CategoryClick()
{
    if (!Dialogs::instance().confirm(this,
                                     QStringLiteral("Désirez-vous supprimer la catégorie sélectionnée ?")))
        return;
    // Clearing posts at once as well.
    run([&] {
        EditIfBrowsing(m_record);
        m_record.setValue(QStringLiteral("Category"), QString());
        m_record.post();
    });
}

void TEnterReference::openAddress(const QString &field, bool mail)
{
    // Posting first means an address just typed, but not yet stored, is the one opened.
    if (!run([this] { PostIfEditing(m_record); }))
        return;
    const QString address = m_record.asString(field);
    if (address.isEmpty())
        return;
    // OpenMail for the email fields and OpenUrl for the website fields; a false result brings the
    // warning.
    const bool opened = mail ? OpenMail(address) : OpenUrl(address);
    if (!opened)
        Dialogs::instance().warning(
            this, QStringLiteral("L'adresse %1 n'a pas pu être ouverte : aucun programme n'a pu être lancé.")
                      .arg(address));
}

// ---------------------------------------------------------------- photo

void TEnterReference::Btn_Photo_SelectClick()
{
    const QString path = Dialogs::instance().openFileName(this, QStringLiteral("Sélectionnez une image"),
                                                          QString(), PictureFileFilter());
    if (path.isEmpty())
        return;
    // StorePhoto gets a function that maps a record key to its photo file, so the file path is
    // worked out from the key. It runs with the wait cursor.
    run(
        [&] {
            StorePhoto(
                m_record, QStringLiteral("ImgMini1"),
                [this](qint64 key) { return RecordPhotoFile(m_context, m_kind, key); }, path, kPhotoSize,
                kPhotoSize, m_context.settings);
        },
        true);
    // Reloads the thumbnail from ImgMini1 and updates the Delete button.
    showPhoto();
    UpdateButtons();
}

void TEnterReference::Btn_Photo_ScanClick()
{
    // The scan is not run through run(); ScanPhoto gets the dialog as its parent.
    ScanPhoto(
        m_record, kPhotoSize, kPhotoSize, QStringLiteral("ImgMini1"),
        [this](qint64 key) { return RecordPhotoFile(m_context, m_kind, key); }, m_context.settings, this);
    showPhoto();
    UpdateButtons();
}

void TEnterReference::Btn_Photo_DeleteClick()
{
    if (!Dialogs::instance().confirm(this, QStringLiteral("Désirez-vous supprimer cette photo ?")))
        return;
    run([this] {
        // Img1 and ImgMini1 are both passed, together with the record's photo file.
        DeletePhoto(m_record, QStringLiteral("Img1"), RecordPhotoFile(m_context, m_kind, recordKey()),
                    QStringLiteral("ImgMini1"));
    });
    showPhoto();
    UpdateButtons();
}

void TEnterReference::Btn_Photo_ViewClick()
{
    // A record not yet stored has no key, so there is no photo file to view.
    if (recordKey() >= 0)
        ViewPicture(RecordPhotoFile(m_context, m_kind, recordKey()), this);
}

void TEnterReference::Btn_Photo_PrintClick()
{
    // The preview gets the photo title, the database's Images folder and the SQL for this record's
    // photo.
    TPreviewImage preview(*m_context.database, m_info.photoTitle, TPreviewImage::ZoomMode::FitWindow,
                          m_info.name, m_context.paths.dbDir + QStringLiteral("Images/"),
                          RecordPhotoPreviewSql(m_kind, recordKey()), -1, TPreviewImage::Placement::WorkArea,
                          this);
    preview.exec();
}

void TEnterReference::Btn_Photo_SaveClick()
{
    if (recordKey() < 0)
        return;
    // The suggested file name is the Name field plus ".jpg": "Dupont" gives "Dupont.jpg", and an
    // empty name gives "*.jpg".
    const QString name = m_record.asString(QStringLiteral("Name"));
    SavePictureAs(RecordPhotoFile(m_context, m_kind, recordKey()),
                  name.isEmpty() ? QStringLiteral("*.jpg") : name + QStringLiteral(".jpg"), this);
}

// ---------------------------------------------------------------- documents

qint64 TEnterReference::recordKey() const
{
    // Returns -1 for a closed or empty record, or for one being inserted, which has no stored key
    // yet.
    return m_record.isOpen() && !IsDataSetEmpty(m_record) && m_record.state() != Dataset::State::Insert
               ? m_record.currentKey()
               : -1;
}

qint64 TEnterReference::selectedImageId() const
{
    const QListWidgetItem *item = m_images ? m_images->currentItem() : nullptr;
    // A current item that is not selected counts as no selection.
    if (item == nullptr || !item->isSelected())
        return -1;
    // The id that reloadImages stored in Qt::UserRole.
    return item->data(Qt::UserRole).toLongLong();
}

void TEnterReference::PageChange(int index)
{
    // The pictures are read only while their page shows.
    if (m_pages->widget(index)->objectName() == QLatin1String("Page_Documents"))
        reloadImages();
    else
        m_images->clear();
    UpdateButtons();
}

void TEnterReference::reloadImages()
{
    // Clears the list first, so a failed load leaves it empty rather than stale.
    m_images->clear();
    run([this] {
        for (const DocumentImageItem &item :
             LoadDocumentImages(m_context.dataModule->DocumentImg(), m_info.docType, recordKey())) {
            auto *entry =
                new QListWidgetItem(QIcon(QPixmap::fromImage(item.thumbnail)), item.title, m_images);
            // The id is kept on the item for selectedImageId.
            entry->setData(Qt::UserRole, item.id);
        }
    });
}

// A document needs the record's key: a new record is stored first.
static bool ensureStored(Dataset &record)
{
    // Posting gives the new record its key. edit() then puts it back in edit mode, so the dialog
    // goes on editing it.
    if (record.state() == Dataset::State::Insert) {
        record.post();
        record.edit();
    }
    return !IsDataSetEmpty(record);
}

void TEnterReference::Btn_Document_Img_AddClick()
{
    TEnterDocument dialog(m_context.settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    run(
        [&] {
            // If the record is still empty after posting, nothing is attached.
            if (!ensureStored(m_record))
                return;
            AddDocumentImage(m_context.dataModule->DocumentImg(), m_context, m_info.docType, recordKey(),
                             dialog.title(), dialog.picture());
        },
        true);
    reloadImages();
    UpdateButtons();
}

void TEnterReference::Btn_Document_Img_EditClick()
{
    QListWidgetItem *entry = m_images->currentItem();
    // The item and id are taken before any dialog, so later steps work on the image that was
    // selected.
    const qint64 id = selectedImageId();
    if (id < 0)
        return;
    TEnterDocument dialog(m_context.settings, this);
    // A failed load still opens the dialog, with no picture set.
    run([&] { dialog.setPicture(LoadDocumentImage(m_context, id)); });
    dialog.setTitle(entry->text());
    if (dialog.exec() != QDialog::Accepted)
        return;
    run(
        [&] {
            const QImage picture = dialog.picture();
            const DocumentImageItem item =
                UpdateDocumentImage(m_context.dataModule->DocumentImg(), m_context, m_info.docType, id,
                                    dialog.title(), dialog.pictureChanged() ? &picture : nullptr);
            entry->setText(item.title);
            if (dialog.pictureChanged())
                entry->setIcon(QIcon(QPixmap::fromImage(item.thumbnail)));
        },
        true);
    UpdateButtons();
}

void TEnterReference::Btn_Document_Img_DeleteClick()
{
    const qint64 id = selectedImageId();
    // With nothing selected, no question is asked.
    if (id < 0 ||
        !Dialogs::instance().confirm(this, QStringLiteral("Confirmez-vous la suppression de ce document ?")))
        return;
    run([&] { DeleteDocumentImage(m_context.dataModule->DocumentImg(), m_context, m_info.docType, id); });
    reloadImages();
    UpdateButtons();
}

void TEnterReference::Btn_Document_Img_ExeClick()
{
    if (recordKey() < 0)
        return;
    // selectedImageId may be -1 when no image is selected.
    TPreviewImage preview(*m_context.database, QStringLiteral("Images"), TPreviewImage::ZoomMode::FitWindow,
                          QStringLiteral("Doc"), m_context.paths.dbDir + QStringLiteral("Images/"),
                          DocumentImagesPreviewSql(m_info.docType, recordKey()), selectedImageId(),
                          TPreviewImage::Placement::WorkArea, this);
    preview.exec();
}

void TEnterReference::Btn_Document_Img_SaveClick()
{
    const qint64 id = selectedImageId();
    // Saves under the item's title as the suggested name.
    if (id >= 0)
        SavePictureAs(DocumentImagePath(m_context, id), m_images->currentItem()->text(), this);
}

void TEnterReference::Btn_Document_File_AddClick()
{
    TEnterObjectFile holder(this);
    if (!holder.ChooseFile())
        return;
    run(
        [&] {
            if (!ensureStored(m_record))
                return;
            Dataset &files = m_context.dataModule->DocumentFile();
            // Reopens the file dataset for the key, which a new record has only after
            // ensureStored.
            OpenDocumentFiles(files, m_info.docType, recordKey());
            AttachFile(files, m_context, m_info.docType, recordKey(), holder.info(), holder.remark(),
                       holder.iconImage());
        },
        true);
    UpdateButtons();
}

void TEnterReference::Btn_Document_File_DeleteClick()
{
    Dataset &files = m_context.dataModule->DocumentFile();
    // Asks for confirmation only when there is a current file; a refusal still updates the
    // buttons.
    if (files.isOpen() && !IsDataSetEmpty(files) &&
        Dialogs::instance().confirm(this, QStringLiteral("Confirmez-vous la suppression de ce fichier ?")))
        run([&] { DeleteAttachedFile(files, m_context); });
    UpdateButtons();
}

void TEnterReference::Btn_Document_File_ExeClick()
{
    Dataset &files = m_context.dataModule->DocumentFile();
    if (!files.isOpen() || IsDataSetEmpty(files))
        return;
    const QString archive = DocumentFilePath(m_context, files.currentKey());
    const QString fileName = files.asString(QStringLiteral("FileName"));
    GuiFeedback feedback(this);
    QString copy;
    // A failed or empty extraction stops here without a message from this method.
    if (!run([&] { copy = ExtractForRunning(archive, fileName, feedback); }) || copy.isEmpty())
        return;
    // The error shows both when no program is registered for the file and when opening the copy
    // fails.
    if (!HasProgramToOpen(copy) || !QDesktopServices::openUrl(QUrl::fromLocalFile(copy)))
        Dialogs::instance().error(this, NoProgramToOpenText(copy));
}

void TEnterReference::Btn_Document_File_SaveClick()
{
    Dataset &files = m_context.dataModule->DocumentFile();
    if (!files.isOpen() || IsDataSetEmpty(files))
        return;
    GuiFeedback feedback(this);
    run([&] {
        // The chooser asks where to save; the stored file is named by the current row's key.
        SaveAttachedFileAs(
            DocumentFilePath(m_context, files.currentKey()), files.asString(QStringLiteral("FileName")),
            files.asString(QStringLiteral("FileType")), feedback, DialogSaveAsChooser(this, false));
    });
}

void TEnterReference::syncFileGrid()
{
    const Dataset &files = m_context.dataModule->DocumentFile();
    // A closed dataset gives row -1, which selects nothing.
    const int row = files.isOpen() ? files.recNo() : -1;
    // Rows the model does not have are skipped.
    if (row >= 0 && row < m_fileModel->rowCount())
        m_files->selectionModel()->setCurrentIndex(
            m_fileModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    UpdateButtons();
}
