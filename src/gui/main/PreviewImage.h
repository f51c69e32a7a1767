#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>

class Database;
class Dataset;
enum class DocumentKind;
class QPainter;
class QPrinter;

namespace Ui {
class PreviewImage;
}

// A viewer over a set of stored pictures: a row query gives each picture's
// Id and Title, the file is folder + prefix + Id + ".jpg". The user moves
// through the rows, zooms (fit to the window, fit to the width, 100 %),
// drags or wheels the picture, prints some or all of them (one picture per
// page, in the orientation that suits it) and saves the current one.
class TPreviewImage : public QDialog
{
    Q_OBJECT

public:
    enum class ZoomMode { FitWindow, FitWidth, Actual };
    // WorkArea fills the desktop's work area; Centred is an 800 x 600 window.
    enum class Placement { WorkArea, Centred };

    TPreviewImage(Database &db, const QString &titleText, ZoomMode zoom, const QString &prefix,
                  const QString &folder, const QString &rowSql, qint64 startId, Placement placement,
                  QWidget *parent = nullptr);
    ~TPreviewImage() override;

    ZoomMode zoomMode() const { return m_zoom; }
    void setZoomMode(ZoomMode zoom);
    int rowCount() const;
    int currentRow() const; // 0-based, -1 without rows
    QString currentFile() const { return m_file; }
    QImage picture() const { return m_picture; }
    // "  " + title text + " (" + the row's title + ")"
    QString titleText() const { return m_title; }

    // Prints on a printer the print dialog has set up: the current picture
    // for a selection, else the rows of the page range (all rows without
    // one), each copyCount() times. Missing files are reported and skipped.
    // False when nothing could be printed.
    bool PrintPictures(QPrinter &printer);

    // Adds the "Texte" tab: the text read from each picture (the rows' Id
    // are keys of that kind of document), shown with its state and
    // correctable by hand. Pictures without stored text (a magazine's or an
    // author's) leave it out.
    void showDocumentText(DocumentKind kind);
    // The state line of the "Texte" tab for a stored state and reason.
    static QString TextStateCaption(int state, const QString &reason);

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LMDShapeButton2Click();
    void spbPreviewWidthClick();
    void spbPreview100PercentClick();
    void Btn_FirstClick();
    void Btn_PriorClick();
    void Btn_NextClick();
    void Btn_LastClick();
    void Btn_PrintClick();
    void Btn_SaveClick();

    void ShowCurrent();
    void moveTo(const std::function<void()> &move);
    void loadDocumentText();
    // Saves the typed text; false when the engine refused it (shown).
    bool Btn_SaveTextClick();
    // A text typed and not saved is saved or dropped as the user says;
    // false when the user stays (Cancel, or a save that failed).
    bool settleTypedText();
    void UpdateButtons();
    void placePicture();
    void place(Placement placement);
    QString fileFor(qint64 id) const;
    bool printPicture(QPrinter &printer, QPainter &painter, bool firstPage, const QImage &picture,
                      const QString &title);

    std::unique_ptr<Ui::PreviewImage> m_ui;
    std::unique_ptr<Dataset> m_query;
    QString m_titleText;
    QString m_prefix;
    QString m_folder;
    ZoomMode m_zoom;
    QString m_title;
    QString m_file;
    QImage m_picture;
    bool m_placing = false;
    QPoint m_dragStart;
    QPoint m_scrollStart;
    Database &m_db;
    bool m_showText = false;
    DocumentKind m_textKind{};
    qint64 m_textDocId = -1;
};
