#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class AppContext;
class QUrl;

namespace Ui {
class HtmlView;
}

// The viewer of the pages the program writes: shows one page of a page
// set, prints it, and saves the whole set elsewhere. A page's
// "javascript:centerwindow(...)" links open their target page of the same
// set in a viewer window of the size the link gives; web and mail links go
// to the desktop's programs.
class THtmlView : public QDialog
{
    Q_OBJECT

public:
    explicit THtmlView(AppContext &context, QWidget *parent = nullptr);
    ~THtmlView() override;

    // The page to show once the window opens.
    void setFileName(const QString &path);
    QString fileName() const { return m_fileName; }
    // The title label; the window caption is the label without its leading blanks.
    void setTitle(const QString &title);
    // A window opened from a page's link: the size it asks for, and no
    // saving (the set is saved from the window that shows its index).
    void setLinkedWindow(int width, int height);

    // The target of a "javascript:centerwindow(...)" link: the page's plain
    // file name with the window's width and height. False for any other
    // link, and for a name that is not a plain file name.
    struct WindowRequest
    {
        QString fileName;
        int width = 0;
        int height = 0;
    };
    static bool ParseWindowLink(const QUrl &link, WindowRequest &request);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void ImprimerBtnClick();
    void HtmlBtnClick();
    void WebBrowser_HtmlAnchorClicked(const QUrl &link);

    std::unique_ptr<Ui::HtmlView> m_ui;
    AppContext &m_context;
    QString m_fileName;
    bool m_shown = false;
    bool m_linked = false;
};
