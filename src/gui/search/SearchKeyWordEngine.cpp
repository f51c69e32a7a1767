/*
 * Asks for a keyword line and, on Ok, scans the current dossier for matching article ids through
 * RunScan, keeping them for the caller to take after accept. RunScan is static and is also called
 * without this window. For the length of the scan it shows a wait window with a gauge and the wait
 * cursor.
 */
#include "search/SearchKeyWordEngine.h"

#include "app/AppContext.h"
#include "app/Wait.h"
#include "storage/Database.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_SearchKeyWordEngine.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>

TSearchKeyWordEngine::TSearchKeyWordEngine(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_ui(std::make_unique<Ui::SearchKeyWordEngine>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("TSearchKeyWordEngine"));
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Recherche sur les mots clés")));
    connect(m_ui->Ed_KeyWord, &QLineEdit::textChanged, this, &TSearchKeyWordEngine::Ed_KeyWordChange);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TSearchKeyWordEngine::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets Ok's state for the box's starting text.
    Ed_KeyWordChange();
}

TSearchKeyWordEngine::~TSearchKeyWordEngine() = default;

QString TSearchKeyWordEngine::keywordLine() const
{
    return m_ui->Ed_KeyWord->text();
}

void TSearchKeyWordEngine::setKeywordLine(const QString &line)
{
    m_ui->Ed_KeyWord->setText(line);
    m_ui->Ed_KeyWord->selectAll();
}

void TSearchKeyWordEngine::Ed_KeyWordChange()
{
    m_ui->Btn_Ok->setEnabled(!m_ui->Ed_KeyWord->text().isEmpty());
}

void TSearchKeyWordEngine::Btn_OkClick()
{
    if (m_ui->Ed_KeyWord->text().isEmpty())
        return;
    const QString line = keywordLine();
    // accept follows only a scan that did not throw; otherwise the window stays open with its
    // line.
    if (RunCommand(this, [this, &line] { m_ids = RunScan(m_context, line, this); }))
        accept();
}

QList<qint64> TSearchKeyWordEngine::RunScan(AppContext &context, const QString &line, QWidget *owner)
{
    // No database, or a closed one, gives an empty id list without any wait window.
    if (!context.database || !context.database->isOpen())
        return {};
    TWait wait(owner);
    wait.setTask(QStringLiteral("Recherche en cours ..."));
    wait.setMessage(QString());
    wait.showGauge(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor
    {
        // Restores the cursor on every way out, a throwing scan included.
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The scan reports its count and position to the gauge.
    auto progress = [&wait, owner](int count, int position) { wait.progress(count, position, owner); };
    return ScanKeywordIds(*context.database, context.CurrentDossierId, line, progress);
}
