#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class Dataset;
class ScannerDevice;
struct Settings;

namespace Ui {
class TwainScan;
}

// One picture from the configured scanner (settings.TwainSource, or the
// first scanner when that one is not installed). With settings.ShowTwainUI
// the device's settings are shown first and the user may give up there.
// The scan runs on a worker thread behind a wait window whose "Annuler"
// stops it, so the interface keeps painting. Failures are shown (the SANE
// start-up failure as kScannerLoadFailedText); the result is then null.
QImage AcquirePicture(const Settings &settings, QWidget *parent);

// The device's settings, as a window of controls built from what the
// device describes (values, ranges, lists). False when the user gives up.
bool ShowScannerOptions(ScannerDevice &device, QWidget *parent);

// The scanner window: scans once as soon as it is shown, shows the result
// fitted in its frame, lets the user rotate it, and hands it back on OK.
class TTwainScan : public QDialog
{
    Q_OBJECT

public:
    explicit TTwainScan(const Settings &settings, QWidget *parent = nullptr);
    ~TTwainScan() override;

    QImage picture() const { return m_picture; }
    void setPicture(const QImage &picture);

    // Acquires a picture now (the window does it once when first shown).
    void Scan();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Btn_Rotation_RightClick();
    void Btn_Rotation_LeftClick();
    void rotate(int angle);
    void showPicture();

    std::unique_ptr<Ui::TwainScan> m_ui;
    const Settings &m_settings;
    QImage m_picture;
    bool m_scanned = false;
};

// The photo of a record from the scanner: shows TTwainScan and, on OK with
// a picture, stores it with StoreScannedPhoto (JPEG at targetForKey(key),
// thumbnail into thumbnailField). True when a photo was stored; failures
// are shown.
bool ScanPhoto(Dataset &dataset, int thumbWidth, int thumbHeight, const QString &thumbnailField,
               const std::function<QString(qint64 key)> &targetForKey, const Settings &settings,
               QWidget *parent);
