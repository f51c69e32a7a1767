#pragma once

#include <QDialog>
#include <QImage>

#include <atomic>
#include <memory>

class QThread;
struct Settings;

namespace Ui {
class EnterDocument;
}

// The title and picture of a document image: the picture comes from a file
// or the scanner and may be rotated. OK needs both a title and a picture.
// The caller stores the picture only when pictureChanged() says it is new.
class TEnterDocument : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterDocument(const Settings &settings, QWidget *parent = nullptr);
    ~TEnterDocument() override;

    QString title() const;
    void setTitle(const QString &title);
    // The picture already stored for the document: showing it is no change.
    void setPicture(const QImage &picture);
    QImage picture() const { return m_picture; }
    bool pictureChanged() const { return m_pictureChanged; }
    // False until the search for installed scanners has ended.
    bool scannersListed() const { return m_scannersListed; }

    // Takes a picture file as the document's picture; a file that cannot be
    // read is reported and changes nothing. True when the picture changed.
    bool LoadPictureFile(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Btn_ImgClick();
    void Btn_ScanClick();
    void Btn_Rotation_RightClick();
    void Btn_Rotation_LeftClick();
    void rotate(int angle);
    void ShowPicture();
    void UpdateOk();

    std::unique_ptr<Ui::EnterDocument> m_ui;
    const Settings &m_settings;
    QImage m_picture;
    bool m_pictureChanged = false;
    // Looking for scanners can take seconds: it runs beside the window,
    // which offers the scan button once it is done.
    std::unique_ptr<QThread> m_scannerSearch;
    std::atomic<bool> m_hasScanner = false;
    bool m_scannersListed = false;
};
