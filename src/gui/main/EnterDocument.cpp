/*
 * Edits a document's title and picture. The picture is held in m_picture and is replaced by a
 * file, a scan or a rotation, each of which sets m_pictureChanged. ShowPicture redraws it in the
 * frame and recomputes the buttons after every change, on show and on every resize of the frame.
 * At construction a background thread looks for scanner sources and enables the scan button when
 * it ends; the destructor waits for that thread.
 */
#include "main/EnterDocument.h"

#include "app/Settings.h"
#include "main/Picture.h"
#include "main/Scanner.h"
#include "main/TwainScan.h"
#include "main/ViewImage.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_EnterDocument.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QThread>

TEnterDocument::TEnterDocument(const Settings &settings, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterDocument>())
    , m_settings(settings)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Sélection d'un document")));
    setSizeGripEnabled(true);
    m_ui->Pan_Img_Cadre->installEventFilter(this);

    // Stays disabled until the search finds a scanner.
    m_ui->Btn_Scan->setEnabled(false);
    // The thread writes only the atomic m_hasScanner. The widgets are changed in the finished
    // handler, which runs on this window's thread because it is connected with this as its
    // context.
    m_scannerSearch.reset(QThread::create([this] { m_hasScanner = HasScannerSource(ListScannerSources()); }));
    connect(m_scannerSearch.get(), &QThread::finished, this, [this] {
        m_scannersListed = true;
        m_ui->Btn_Scan->setEnabled(m_hasScanner);
    });
    m_scannerSearch->start();

    connect(m_ui->Ed_Title, &QLineEdit::textChanged, this, &TEnterDocument::UpdateOk);
    connect(m_ui->Btn_Img, &QPushButton::clicked, this, &TEnterDocument::Btn_ImgClick);
    connect(m_ui->Btn_Scan, &QPushButton::clicked, this, &TEnterDocument::Btn_ScanClick);
    connect(m_ui->Btn_Rotation_Right, &QPushButton::clicked, this, &TEnterDocument::Btn_Rotation_RightClick);
    connect(m_ui->Btn_Rotation_Left, &QPushButton::clicked, this, &TEnterDocument::Btn_Rotation_LeftClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterDocument::accept);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterDocument::reject);
    ShowPicture();
}

TEnterDocument::~TEnterDocument()
{
    // The scanner library must be left alone before anyone else may use it.
    m_scannerSearch->wait();
}

QString TEnterDocument::title() const
{
    return m_ui->Ed_Title->text();
}

void TEnterDocument::setTitle(const QString &title)
{
    m_ui->Ed_Title->setText(title);
}

void TEnterDocument::setPicture(const QImage &picture)
{
    m_picture = picture;
    ShowPicture();
}

void TEnterDocument::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Redrawn here because the frame has its real size only once it is shown.
    ShowPicture();
}

bool TEnterDocument::eventFilter(QObject *watched, QEvent *event)
{
    // Each resize of the frame refits the picture to the new contents rect.
    if (watched == m_ui->Pan_Img_Cadre && event->type() == QEvent::Resize)
        ShowPicture();
    return QDialog::eventFilter(watched, event);
}

void TEnterDocument::Btn_ImgClick()
{
    const QString path = Dialogs::instance().openFileName(this, QStringLiteral("Sélectionnez une image"),
                                                          QString(), PictureFileFilter());
    // An empty path is taken as no choice.
    if (!path.isEmpty())
        LoadPictureFile(path);
}

bool TEnterDocument::LoadPictureFile(const QString &path)
{
    QImage picture;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The leading :: calls the free function of the same name instead of this member.
        picture = ::LoadPictureFile(path);
    } catch (const std::exception &e) {
        // The cursor is restored before the error box appears; m_picture and its flag stay as they
        // were.
        QGuiApplication::restoreOverrideCursor();
        Dialogs::instance().error(this, QString::fromUtf8(e.what()));
        return false;
    }
    QGuiApplication::restoreOverrideCursor();
    m_picture = picture;
    m_pictureChanged = true;
    ShowPicture();
    return true;
}

void TEnterDocument::Btn_ScanClick()
{
    const QImage scanned = AcquirePicture(m_settings, this);
    // A null image leaves the picture and its changed flag as they were.
    if (scanned.isNull())
        return;
    m_picture = scanned;
    m_pictureChanged = true;
    ShowPicture();
}

void TEnterDocument::Btn_Rotation_RightClick()
{
    rotate(90);
}

void TEnterDocument::Btn_Rotation_LeftClick()
{
    // A left turn is done as 270, three quarter turns the same way, so the angle stays positive.
    rotate(270);
}

void TEnterDocument::rotate(int angle)
{
    if (m_picture.isNull())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    RotatePicture(m_picture, angle);
    QGuiApplication::restoreOverrideCursor();
    m_pictureChanged = true;
    ShowPicture();
}

void TEnterDocument::ShowPicture()
{
    m_ui->Lab_Image->setText(PictureLabelText(m_picture));
    PlacePicture(m_ui->Img_Document, m_ui->Pan_Img_Cadre->contentsRect(), m_picture);
    // width() is 0 for a null image, so rotation needs a picture.
    m_ui->Btn_Rotation_Right->setEnabled(m_picture.width() > 0);
    m_ui->Btn_Rotation_Left->setEnabled(m_picture.width() > 0);
    UpdateOk();
}

void TEnterDocument::UpdateOk()
{
    // With a title typed but no picture yet, OK stays disabled.
    m_ui->Btn_Ok->setEnabled(!m_ui->Ed_Title->text().isEmpty() && m_picture.width() > 0);
}
