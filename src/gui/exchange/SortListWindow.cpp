/*
 * The sort choice window over the sort definition file. The constructor reads the file's lines
 * into m_lines and adds one checkable item per line, in the same order, so a list row indexes its
 * line. Checking or unchecking an item changes that line's mark through SetSortLineMark; when it
 * refuses, the check is undone and a message shown. Ok writes m_lines back to the file, and
 * ChooseSortOrder checks that the file exists and builds the window before showing it.
 */
#include "exchange/SortListWindow.h"

#include "app/AppContext.h"
#include "app/LanguageText.h"
#include "main/SortList.h"
#include "storage/Database.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_SortList.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

TSortList::TSortList(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::SortList>())
    , m_context(context)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Trier la base sur ...")));
    m_lines = ReadSortLines(SortListPath(context));
    const LanguageTexts texts = LanguageTexts::ForProgram(context.paths.programDir);
    for (const QString &line : std::as_const(m_lines)) {
        auto *item = new QListWidgetItem(
            SortFieldCaption(line, texts, *context.database, context.CurrentDossierId), m_ui->CheckList_Sort);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Check states are set before itemChanged is connected below, so filling the list calls no
        // handler.
        item->setCheckState(IsSortLineMarked(line) ? Qt::Checked : Qt::Unchecked);
    }
    if (m_ui->CheckList_Sort->count() > 0)
        m_ui->CheckList_Sort->setCurrentRow(0);
    connect(m_ui->CheckList_Sort, &QListWidget::itemChanged, this, &TSortList::CheckList_SortClickCheck);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TSortList::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TSortList::reject);
}

TSortList::~TSortList() = default;

void TSortList::CheckList_SortClickCheck(QListWidgetItem *item)
{
    const int row = m_ui->CheckList_Sort->row(item);
    const bool checked = item->checkState() == Qt::Checked;
    // Nothing to do when the line's mark already agrees with the check.
    if (row < 0 || IsSortLineMarked(m_lines.value(row)) == checked)
        return;
    if (SetSortLineMark(m_lines, row, checked))
        return;
    {
        // Blocked so that undoing the check does not call this handler again.
        const QSignalBlocker blocker(m_ui->CheckList_Sort);
        item->setCheckState(Qt::Unchecked);
    }
    Dialogs::instance().information(this, TooManySortFieldsText());
}

void TSortList::Btn_OkClick()
{
    // The window closes only when the write succeeded; on failure it stays open with the marks as
    // chosen.
    if (RunCommand(this, [this] { WriteSortLines(SortListPath(m_context), m_lines); }))
        accept();
}

bool TSortList::ChooseSortOrder(AppContext &context, QWidget *parent)
{
    if (!QFileInfo::exists(SortListPath(context))) {
        Dialogs::instance().error(parent, SortListMissingText());
        return false;
    }
    std::unique_ptr<TSortList> window;
    // The constructor can throw while reading captions, so it runs inside RunCommand; on failure
    // no window is shown.
    if (!RunCommand(
            parent, [&] { window = std::make_unique<TSortList>(context, parent); }, true))
        return false;
    return window->exec() == QDialog::Accepted;
}
