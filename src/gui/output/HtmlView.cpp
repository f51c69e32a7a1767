#include "output/HtmlView.h"

#include "app/AppContext.h"
#include "output/HtmlPages.h"
#include "storage/FileHelpers.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_HtmlView.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>

THtmlView::THtmlView(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::HtmlView>())
    , m_context(context)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    connect(m_ui->ImprimerBtn, &QPushButton::clicked, this, &THtmlView::ImprimerBtnClick);
    connect(m_ui->HtmlBtn, &QPushButton::clicked, this, &THtmlView::HtmlBtnClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->WebBrowser_Html, &QTextBrowser::anchorClicked, this,
            &THtmlView::WebBrowser_HtmlAnchorClicked);
    // A page's <title> names a window opened from a link.
    connect(m_ui->WebBrowser_Html, &QTextBrowser::sourceChanged, this, [this] {
        if (m_linked)
            setWindowTitle(m_ui->WebBrowser_Html->documentTitle());
    });
}

THtmlView::~THtmlView() = default;

void THtmlView::setFileName(const QString &path)
{
    m_fileName = path;
}

void THtmlView::setTitle(const QString &title)
{
    m_ui->Lab_Title->setText(title);
    m_ui->Lab_Title->setVisible(!title.isEmpty());
    setWindowTitle(CaptionFromTitle(title));
}

void THtmlView::setLinkedWindow(int width, int height)
{
    m_linked = true;
    m_ui->HtmlBtn->hide();
    m_ui->Lab_Title->hide();
    // The page gets the size the link asks for, as a browser's window.open
    // gives it to the page; the buttons come on top.
    const QMargins margins = m_ui->MainLayout->contentsMargins();
    resize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom() +
                                                         m_ui->MainLayout->spacing() +
                                                         m_ui->ButtonLayout->sizeHint().height());
    if (const QScreen *screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool THtmlView::ParseWindowLink(const QUrl &link, WindowRequest &request)
{
    if (link.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) != 0)
        return false;
    // The quotes of the link arrive as %22, the page's own encoding of the
    // file name stays as it was written.
    static const QRegularExpression call(QStringLiteral(
        "^centerwindow\\((?:%22|\")([^\"%]*(?:%(?!22)[0-9A-Fa-f]{2}[^\"%]*)*)(?:%22|\"),(\\d+),(\\d+)"));
    const QRegularExpressionMatch match =
        call.match(link.toString(QUrl::FullyEncoded).mid(link.scheme().size() + 1));
    if (!match.hasMatch())
        return false;
    const QString name = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
    // Only a page of the same set: never a path that leaves its folder.
    if (name.isEmpty() || name != QFileInfo(name).fileName() || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String("..") || name == QLatin1String("."))
        return false;
    request.fileName = name;
    request.width = qBound(100, match.captured(2).toInt(), 4000);
    request.height = qBound(100, match.captured(3).toInt(), 4000);
    return true;
}

void THtmlView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void THtmlView::FormShow()
{
    if (!m_fileName.isEmpty())
        m_ui->WebBrowser_Html->setSource(QUrl::fromLocalFile(m_fileName));
}

void THtmlView::ImprimerBtnClick()
{
    // Straight to the default printer, as the page's own print command does.
    QPrinter printer;
    m_ui->WebBrowser_Html->document()->print(&printer);
}

void THtmlView::HtmlBtnClick()
{
    const QString target = Dialogs::instance().saveFileNameWithSuffix(
        this, QStringLiteral("Enregistrer la page html sous ..."),
        m_context.paths.dataDir + QStringLiteral("index.htm"), QStringLiteral("Page web (*.htm *.html)"),
        QStringLiteral("htm"), true);
    if (target.isEmpty())
        return;
    const QString folder = QFileInfo(m_fileName).absolutePath();
    // The pictures and pages saved beside it replace files of the same name:
    // the user says so first.
    const QStringList replaced = HtmlPageSetConflicts(folder, target);
    if (!replaced.isEmpty() &&
        !Dialogs::instance().confirm(this, HtmlPageSetReplaceQuestion(target, replaced)))
        return;
    for (const QString &name : replaced)
        Dialogs::ApproveReplace(QFileInfo(target).absoluteDir().filePath(name));
    RunCommand(
        this, [&] { SaveHtmlPageSet(folder, target); }, true);
}

void THtmlView::WebBrowser_HtmlAnchorClicked(const QUrl &link)
{
    QTextBrowser *browser = m_ui->WebBrowser_Html;
    const QString folder = QFileInfo(browser->source().toLocalFile()).absolutePath();
    WindowRequest request;
    if (ParseWindowLink(link, request)) {
        const QString page = QDir(folder).filePath(request.fileName);
        if (!QFileInfo(page).isFile())
            return;
        THtmlView window(m_context, this);
        window.setObjectName(QStringLiteral("HtmlWindow"));
        window.setFileName(page);
        window.setLinkedWindow(request.width, request.height);
        window.exec();
        return;
    }
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("javascript"))
        return;
    if (link.isRelative() || scheme == QLatin1String("file")) {
        // A page beside this one opens here; nothing outside the set does.
        const QUrl resolved = browser->source().resolved(link);
        const QFileInfo target(resolved.toLocalFile());
        if (target.isFile() && target.absolutePath() == folder)
            browser->setSource(resolved);
        return;
    }
    OpenUrl(link.toString());
}
