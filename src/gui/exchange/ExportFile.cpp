/*
 * The export window moves field captions between two lists. The available list is kept in caption
 * sort order. The export list's order is the user's and becomes the column order. Adding, removing
 * and loading a script move entries rather than copy them, so each offered caption sits in one
 * list. Scripts (.xpt) save and reload the export list; on load, each field is matched by
 * expression to the caption this dossier uses. OK builds an ExportRequest from the list, the
 * separator, the encoding and an optional selection filter, then runs the export under a wait
 * window inside RunCommand.
 */
#include "exchange/ExportFile.h"

#include "app/AppContext.h"
#include "app/Wait.h"
#include "exchange/ExportScript.h"
#include "search/FullTextSelection.h"
#include "search/SelectionCriteria.h"
#include "storage/Database.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_ExportFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

const QString kScriptFilter = QStringLiteral("Script d'exportation (*.xpt)");
const QString kOtherSeparator = QStringLiteral("Autre caractère");

} // namespace

TExportFile::TExportFile(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_ui(std::make_unique<Ui::ExportFile>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("TExportFile"));
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Exportation au format texte")));

    QStringList labels;
    // Free-field labels are read only while a database is open; otherwise the captions are built
    // from an empty label list.
    if (m_context.database && m_context.database->isOpen())
        RunCommand(this, [this, &labels] {
            labels = ExportFreeFieldLabels(*m_context.database, m_context.CurrentDossierId);
        });
    QStringList offered = ExportCaptions(labels);
    SortExportCaptions(offered);
    m_ui->List_Available->addItems(offered);

    m_ui->Combo_Separator->addItems(ExportSeparatorChoices());
    m_ui->Combo_Separator->setCurrentIndex(0);
    // Called once so that the custom separator field's visibility matches index 0, because no
    // change signal has fired yet.
    Combo_SeparatorChange();

    // Ticking it only makes sense when the selection says more than "this dossier".
    m_ui->Check_Selection->setEnabled(HasCurrentSelection(m_context, m_context.CurrentDossierId));

    connect(m_ui->Btn_Add, &QPushButton::clicked, this, &TExportFile::Btn_AddClick);
    connect(m_ui->Btn_Remove, &QPushButton::clicked, this, &TExportFile::Btn_RemoveClick);
    connect(m_ui->List_Available, &QListWidget::itemDoubleClicked, this, &TExportFile::Btn_AddClick);
    connect(m_ui->List_Export, &QListWidget::itemDoubleClicked, this, &TExportFile::Btn_RemoveClick);
    connect(m_ui->Btn_Up, &QPushButton::clicked, this, &TExportFile::Btn_UpClick);
    connect(m_ui->Btn_Down, &QPushButton::clicked, this, &TExportFile::Btn_DownClick);
    connect(m_ui->Btn_Load, &QPushButton::clicked, this, &TExportFile::Btn_LoadClick);
    connect(m_ui->Btn_Save, &QPushButton::clicked, this, &TExportFile::Btn_SaveClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TExportFile::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Combo_Separator, &QComboBox::currentIndexChanged, this,
            &TExportFile::Combo_SeparatorChange);
    // A change of current row in either list re-evaluates which buttons apply.
    connect(m_ui->List_Available, &QListWidget::currentRowChanged, this, &TExportFile::UpdateButtons);
    connect(m_ui->List_Export, &QListWidget::currentRowChanged, this, &TExportFile::UpdateButtons);
    UpdateButtons();
}

TExportFile::~TExportFile() = default;

QStringList TExportFile::availableCaptions() const
{
    return captionsOf(m_ui->List_Available);
}

QStringList TExportFile::exportCaptions() const
{
    return captionsOf(m_ui->List_Export);
}

QStringList TExportFile::captionsOf(const QListWidget *list)
{
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        captions << list->item(i)->text();
    return captions;
}

void TExportFile::insertSorted(QListWidget *list, const QString &caption)
{
    int row = 0;
    // A linear search finds the first entry the caption sorts before, so equal captions go after
    // the existing ones. For example, inserting B into A, C stops at C and places B at row 1.
    while (row < list->count() && !ExportCaptionLess(caption, list->item(row)->text()))
        ++row;
    list->insertItem(row, caption);
    // The inserted caption becomes current, so a further click acts on it.
    list->setCurrentRow(row);
}

void TExportFile::moveEntry(QListWidget *from, QListWidget *to)
{
    const int row = from->currentRow();
    if (row < 0)
        return;
    const QString caption = from->item(row)->text();
    // takeItem hands the item over, and it is deleted here; its caption was copied just above.
    delete from->takeItem(row);
    // The next entry takes the selection, so that several can be moved in a row.
    from->setCurrentRow(std::min(row, from->count() - 1));
    insertSorted(to, caption);
    UpdateButtons();
}

void TExportFile::Btn_AddClick()
{
    moveEntry(m_ui->List_Available, m_ui->List_Export);
}

void TExportFile::Btn_RemoveClick()
{
    moveEntry(m_ui->List_Export, m_ui->List_Available);
}

void TExportFile::moveExportEntry(int offset)
{
    QListWidget *list = m_ui->List_Export;
    const int row = list->currentRow();
    const int target = row + offset;
    // Out-of-range moves do nothing, so Up on row 0 and Down on the last row are ignored.
    if (row < 0 || target < 0 || target >= list->count())
        return;
    // Take, then reinsert: row 2 moved with offset -1 lands at row 1.
    list->insertItem(target, list->takeItem(row));
    list->setCurrentRow(target);
    UpdateButtons();
}

void TExportFile::Btn_UpClick()
{
    moveExportEntry(-1);
}

void TExportFile::Btn_DownClick()
{
    moveExportEntry(1);
}

void TExportFile::Btn_LoadClick()
{
    const QString path =
        Dialogs::instance().openFileName(this, QStringLiteral("Charger un script d'exportation"),
                                         m_context.paths.dataDir + QStringLiteral("Export/"), kScriptFilter);
    if (path.isEmpty())
        return;
    QStringList captions;
    // When RunCommand reports failure, both lists stay as they were.
    if (!RunCommand(this, [&captions, &path] { captions = ReadExportScript(path); }))
        return;
    // The former export entries go back to the available list first, so
    // that every caption stays in one of the two lists.
    while (m_ui->List_Export->count() > 0) {
        // Row 0 is made current because moveEntry moves only the current row.
        m_ui->List_Export->setCurrentRow(0);
        moveEntry(m_ui->List_Export, m_ui->List_Available);
    }
    // The script's order is the user's: kept as it stands. Each field comes
    // once, under the wording this dossier gives it (a free field's label).
    QStringList unknown;
    // ExportedCaptions fills unknown, and those captions are reported after the lists are rebuilt.
    for (const QString &caption : ExportedCaptions(captions, &unknown)) {
        ExportField wanted;
        LookupExportField(caption, wanted);
        QString shown = caption;
        // The loop looks in the available list for an entry with the same expression. When one is
        // found, its wording is shown and the entry leaves the available list. When none is found,
        // the script's caption is added as written.
        for (int row = 0; row < m_ui->List_Available->count(); ++row) {
            ExportField offered;
            if (LookupExportField(m_ui->List_Available->item(row)->text(), offered) &&
                offered.expression() == wanted.expression()) {
                shown = m_ui->List_Available->item(row)->text();
                delete m_ui->List_Available->takeItem(row);
                break;
            }
        }
        m_ui->List_Export->addItem(shown);
    }
    // Each list gets its first row current, or none when it is empty, so the buttons match what
    // can be acted on.
    m_ui->List_Available->setCurrentRow(m_ui->List_Available->count() > 0 ? 0 : -1);
    m_ui->List_Export->setCurrentRow(m_ui->List_Export->count() > 0 ? 0 : -1);
    UpdateButtons();
    if (!unknown.isEmpty()) {
        QStringList named;
        for (const QString &caption : std::as_const(unknown))
            named << QStringLiteral("« %1 »").arg(caption);
        // The unknown fields are named in guillemets, separated by commas.
        Dialogs::instance().warning(
            this, QStringLiteral("Le script « %1 » nomme des champs inconnus, laissés de côté : %2.")
                      .arg(QFileInfo(path).fileName(), named.join(QStringLiteral(", "))));
    }
}

void TExportFile::Btn_SaveClick()
{
    const QString path = Dialogs::instance().saveFileNameWithSuffix(
        this, QStringLiteral("Sauvegarder le script d'exportation"),
        m_context.paths.dataDir + QStringLiteral("Export/"), kScriptFilter, QStringLiteral("xpt"), true);
    if (path.isEmpty())
        return;
    const QStringList captions = exportCaptions();
    // The script holds the export list in its current order.
    RunCommand(this, [&captions, &path] { WriteExportScript(path, captions); });
}

void TExportFile::Btn_OkClick()
{
    // Nothing happens without an export entry or a database.
    if (m_ui->List_Export->count() == 0 || !m_context.database)
        return;
    const QString separator =
        ExportSeparator(m_ui->Combo_Separator->currentText(), m_ui->Ed_Separator->text());
    if (separator.isEmpty()) {
        Dialogs::instance().warning(this, QStringLiteral("Indiquez le caractère de séparation."));
        m_ui->Ed_Separator->setFocus();
        return;
    }
    const QString path = Dialogs::instance().saveFileNameWithSuffix(
        this, QStringLiteral("Exportation au format texte"),
        m_context.paths.dataDir + QStringLiteral("Export/"),
        QStringLiteral("Fichier texte (TXT) (*.txt);;Fichier texte (CSV) (*.csv)"), QStringLiteral("txt"),
        true);
    if (path.isEmpty())
        return; // nothing exported; the window stays open

    ExportRequest request;
    request.captions = exportCaptions();
    request.separator = separator;
    request.utf8 = m_ui->Check_Utf8->isChecked();
    const int dossier = m_context.CurrentDossierId;
    // The selection applies only when the box is both enabled and ticked. It is enabled only when
    // the current selection narrows the dossier.
    const bool selection = m_ui->Check_Selection->isEnabled() && m_ui->Check_Selection->isChecked();
    ExportOutcome outcome;
    // The where line and the export run in the same RunCommand. When it reports failure, the
    // window stays open and no summary is shown.
    if (!RunCommand(
            this,
            [&] {
                request.whereLine = selection ? ExportWhereLine(CurrentSelectionWhere(m_context, dossier))
                                              : ExportWhereLine(dossier);
                outcome = RunExport(*m_context.database, request, path, this);
            },
            true))
        return;
    // Reached only on success: the summary is shown and the dialog closes.
    Dialogs::instance().information(this, ExportDoneText(outcome));
    accept();
}

ExportOutcome TExportFile::RunExport(Database &db, const ExportRequest &request, const QString &path,
                                     QWidget *owner)
{
    // The wait window lives for this call only, with owner as its parent. It stays hidden until a
    // progress call with position 0.
    TWait wait(owner);
    wait.setTask(QStringLiteral("Exportation en cours ..."));
    wait.setMessage(QString());
    wait.showGauge(true);
    return ExportArticles(db, request, path, [&wait, owner](int count, int position) {
        if (position == 0 && count == 0)
            return; // nothing to export: no window
        wait.progress(count, position, owner);
    });
}

void TExportFile::Combo_SeparatorChange()
{
    // The free-text field appears only for the "other" choice, which is recognised by its
    // displayed text.
    const bool other = m_ui->Combo_Separator->currentText() == kOtherSeparator;
    m_ui->Ed_Separator->setVisible(other);
    if (other)
        m_ui->Ed_Separator->setFocus();
}

void TExportFile::UpdateButtons()
{
    const int exportRow = m_ui->List_Export->currentRow();
    const bool exportSelected = exportRow >= 0;
    m_ui->Btn_Add->setEnabled(m_ui->List_Available->currentRow() >= 0);
    m_ui->Btn_Remove->setEnabled(exportSelected);
    // Export and Save need a current export row, not merely a non-empty list.
    m_ui->Btn_Ok->setEnabled(exportSelected);
    m_ui->Btn_Save->setEnabled(exportSelected);
    m_ui->Btn_Up->setEnabled(exportRow > 0);
    // Up is disabled on the first row and Down on the last, matching moveExportEntry's range
    // check.
    m_ui->Btn_Down->setEnabled(exportSelected && exportRow < m_ui->List_Export->count() - 1);
}
