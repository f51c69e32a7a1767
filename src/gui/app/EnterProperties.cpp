/*
 * Dialog that edits the open dossier's automatic article numbering and the scanner options.
 * LoadSettings fills the controls from the settings and the dossier's counter, keeping that
 * counter; Btn_OkClick raises the scan width and JPEG quality to their minimums before accepting;
 * StoreSettings then gathers the controls into a PropertiesInput and hands it to ApplyProperties.
 * The scanner source is picked from a popup list built by Btn_SourceClick, which Enter in the
 * source field also opens through eventFilter, and chooseSource copies the picked row into the
 * field and closes the list.
 */
#include "app/EnterProperties.h"

#include "app/Settings.h"
#include "main/Scanner.h"
#include "storage/TextHelpers.h"
#include "ui_EnterProperties.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {
// The most rows the source list shows before it scrolls.
constexpr int kPickerRows = 8;
} // namespace

TEnterProperties::TEnterProperties(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterProperties>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Propriétés")));
    // At most six digits for the counter.
    m_ui->Ed_Code->setRange(0, 999999);
    m_ui->Ed_ScanMaxWidth->setRange(0, kMaxScanWidth);
    m_ui->Ed_ScanJpegQuality->setRange(0, kMaxJpegQuality);
    // So that eventFilter sees Enter in the source field before the dialog does.
    m_ui->Ed_TwainSource->installEventFilter(this);

    connect(m_ui->Btn_Source, &QToolButton::clicked, this, &TEnterProperties::Btn_SourceClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterProperties::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TEnterProperties::~TEnterProperties() = default;

void TEnterProperties::LoadSettings(const Settings &settings, int counter, bool dossierOpen)
{
    // Handed back to ApplyProperties along with the typed code.
    m_shownCounter = counter;
    m_ui->Check_Code->setChecked(dossierOpen && settings.AutoCalcCode);
    m_ui->Ed_Prefix->setText(dossierOpen ? settings.CodePrefix : QString());
    // Without an open dossier every numbering field is emptied.
    m_ui->Ed_Code->setText(dossierOpen ? ZeroPad(counter, settings.FormatCodeCount) : QString());
    m_ui->Ed_Sufix->setText(dossierOpen ? settings.CodeSufix : QString());
    // Anything typed here with no dossier open would be stored nowhere.
    const QString why = dossierOpen
                            ? QString()
                            : QStringLiteral("Aucun dossier n'est ouvert.\nLa numérotation automatique est "
                                             "propre à chaque dossier :\nouvrez-en un pour la régler.");
    // When a dossier is open the tooltips are set to an empty string, which clears an explanation
    // left from an earlier call.
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->Group_Code, m_ui->Check_Code, m_ui->Lab_Prefix,
                                                       m_ui->Ed_Prefix, m_ui->Lab_Code, m_ui->Ed_Code,
                                                       m_ui->Lab_Sufix, m_ui->Ed_Sufix})
        w->setToolTip(why);
    // Disabling the group also disables every control inside it.
    m_ui->Group_Code->setEnabled(dossierOpen);
    m_ui->Ed_TwainSource->setText(settings.TwainSource);
    m_ui->Check_ShowTwainUI->setChecked(settings.ShowTwainUI);
    m_ui->Ed_ScanMaxWidth->setText(QString::number(settings.MaxWidth));
    m_ui->Ed_ScanJpegQuality->setText(QString::number(settings.JpegQuality));
}

void TEnterProperties::StoreSettings(Settings &settings, const QString &iniPath, int dossierId,
                                     Database *db) const
{
    PropertiesInput input;
    input.autoCalc = m_ui->Check_Code->isChecked();
    input.prefix = m_ui->Ed_Prefix->text();
    input.code = m_ui->Ed_Code->text();
    input.shownCounter = m_shownCounter;
    input.suffix = m_ui->Ed_Sufix->text();
    input.twainSource = m_ui->Ed_TwainSource->text();
    input.showTwainUI = m_ui->Check_ShowTwainUI->isChecked();
    // The values are only gathered here; ApplyProperties decides what is stored and where.
    input.maxWidth = m_ui->Ed_ScanMaxWidth->value();
    input.jpegQuality = m_ui->Ed_ScanJpegQuality->value();
    ApplyProperties(settings, iniPath, dossierId, input, db);
}

void TEnterProperties::Btn_OkClick()
{
    // The ranges accept 0 while typing; the minimums are applied only on OK, e.g. a width under
    // kMinScanWidth is stored as kMinScanWidth.
    if (m_ui->Ed_ScanMaxWidth->value() < kMinScanWidth)
        m_ui->Ed_ScanMaxWidth->setValue(kMinScanWidth);
    if (m_ui->Ed_ScanJpegQuality->value() < kMinJpegQuality)
        m_ui->Ed_ScanJpegQuality->setValue(kMinJpegQuality);
    accept();
}

bool TEnterProperties::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the source field opens the list rather than confirming the dialog.
    if (watched == m_ui->Ed_TwainSource && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Btn_SourceClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TEnterProperties::Btn_SourceClick()
{
    // A list still open is deleted first; one already closed has deleted itself and the QPointer
    // is null, so nothing is deleted twice.
    delete m_sourceList;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList sources = ListScannerSources();
    QGuiApplication::restoreOverrideCursor();

    m_sourceList = new QListWidget(this);
    m_sourceList->setObjectName(QStringLiteral("List_Source"));
    // As a popup it closes on a click outside, and WA_DeleteOnClose then deletes it, which nulls
    // m_sourceList.
    m_sourceList->setWindowFlags(Qt::Popup);
    m_sourceList->setAttribute(Qt::WA_DeleteOnClose);
    m_sourceList->addItems(sources);
    // The row of the field's current text, else the first row.
    const int current = int(sources.indexOf(m_ui->Ed_TwainSource->text()));
    if (!sources.isEmpty())
        m_sourceList->setCurrentRow(current >= 0 ? current : 0);

    // As wide as the field, up to eight rows high, one row when empty.
    QLineEdit *edit = m_ui->Ed_TwainSource;
    const int rowHeight = m_sourceList->fontMetrics().height() + 4;
    // E.g. a 16-pixel font, 3 sources and a 1-pixel frame: 3 × 20 + 2 = 62 pixels high.
    const int rows = std::clamp(int(sources.size()), 1, kPickerRows);
    QPoint pos = edit->mapToGlobal(QPoint(0, edit->height()));
    const int height = rows * rowHeight + 2 * m_sourceList->frameWidth();
    if (QScreen *screen = edit->screen()) {
        const QRect area = screen->availableGeometry();
        // A list that would pass the screen's bottom is placed above the field instead.
        if (pos.y() + height > area.bottom())
            pos.setY(pos.y() - edit->height() - height);
    }
    // It spans the field and the button beside it.
    m_sourceList->setGeometry(QRect(pos, QSize(edit->width() + m_ui->Btn_Source->width(), height)));

    connect(m_sourceList, &QListWidget::itemClicked, this, &TEnterProperties::chooseSource);
    // itemActivated covers choosing by keyboard, itemClicked a single click.
    connect(m_sourceList, &QListWidget::itemActivated, this, &TEnterProperties::chooseSource);
    m_sourceList->show();
    m_sourceList->setFocus();
}

void TEnterProperties::chooseSource()
{
    // The list may already be gone, deleted when it closed.
    if (m_sourceList == nullptr)
        return;
    if (QListWidgetItem *item = m_sourceList->currentItem())
        m_ui->Ed_TwainSource->setText(item->text());
    // Closing deletes the list (WA_DeleteOnClose); focus returns to the field with its text
    // selected.
    m_sourceList->close();
    m_ui->Ed_TwainSource->setFocus();
    m_ui->Ed_TwainSource->selectAll();
}
