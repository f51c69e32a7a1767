#include "ImportFile.h"

#include "app/AppContext.h"
#include "main/ArticleEditing.h"
#include "storage/Database.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_ImportFile.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressDialog>
#include <QSignalBlocker>

// The records split with the separator, one row each: a first cell with the
// record's index, then one cell per field.
class ImportPreviewModel : public QAbstractTableModel
{
public:
    // The model reads the records through this pointer without owning them, so the list must stay
    // alive and unchanged until the next call. The column count is one for the index plus the
    // widest split: records of 3 and 5 fields give 6 columns.
    void setRecords(const QList<ImportLine> *records, const QString &separator)
    {
        beginResetModel();
        m_records = records;
        m_separator = separator;
        // The cached split belongs to the former records or separator, so it is dropped here.
        m_cachedRow = -1;
        m_columns = 1;
        for (const ImportLine &r : *records)
            m_columns = qMax(m_columns, 1 + int(SplitImportLine(r.text, separator).size()));
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: no index has children, and there are no rows before the first setRecords.
        return parent.isValid() || !m_records ? 0 : int(m_records->size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_columns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !m_records)
            return {};
        // The index column and row 0 get the darker shade; row 0 is the line that enterLinkStep
        // takes the column names from.
        if (role == Qt::BackgroundRole)
            return QColor(index.column() == 0 || index.row() == 0 ? 0xF5F5E8 : 0xFFFFF2);
        if (role != Qt::DisplayRole)
            return {};
        // The index is padded to four digits after a space, so row 7 shows " 0007".
        if (index.column() == 0)
            return QStringLiteral(" %1").arg(index.row(), 4, 10, QLatin1Char('0'));
        // A row is split once, not once per cell.
        if (m_cachedRow != index.row()) {
            m_cachedFields = SplitImportLine(m_records->at(index.row()).text, m_separator);
            m_cachedRow = index.row();
        }
        // value() gives an empty string past the record's last field, so a shorter record shows
        // blank cells at its end.
        return m_cachedFields.value(index.column() - 1);
    }

private:
    const QList<ImportLine> *m_records = nullptr;
    QString m_separator;
    int m_columns = 1;
    // Mutable because data() is const yet fills this cache.
    mutable int m_cachedRow = -1;
    mutable QStringList m_cachedFields;
};

namespace {

// The values follow the separator combo's item order; loadFile and separator() map between them by
// index.
enum SeparatorChoice { Tabulation, Semicolon, Comma, Blank, Other };

} // namespace

TImportFile::TImportFile(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_ui(std::make_unique<Ui::ImportFile>())
    , m_preview(std::make_unique<ImportPreviewModel>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("TImportFile"));
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Importation d'un fichier texte")));
    // The start number for generated codes, read by Btn_OkClick into options.start.
    m_ui->Ed_Start->setRange(0, 999999);
    m_ui->Ed_Start->setValue(0);
    m_ui->Grid_Preview->setModel(m_preview.get());
    m_ui->Grid_Preview->horizontalHeader()->hide();
    m_ui->Grid_Preview->verticalHeader()->hide();
    m_ui->Grid_Preview->horizontalHeader()->setDefaultSectionSize(100);
    // One line per record, cut at the cell's edge: wrapped cells would show
    // half as many records.
    m_ui->Grid_Preview->setWordWrap(false);
    // Rows are one text line high, plus a few pixels of padding.
    m_ui->Grid_Preview->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_ui->List_Columns->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->List_Fields->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui->List_Links->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(m_ui->Combo_Separator, &QComboBox::currentIndexChanged, this,
            &TImportFile::Combo_SeparatorChange);
    connect(m_ui->Ed_Separator, &QLineEdit::textChanged, this, &TImportFile::Combo_SeparatorChange);
    connect(m_ui->Btn_Next, &QPushButton::clicked, this, &TImportFile::Btn_NextClick);
    connect(m_ui->Btn_Previous, &QPushButton::clicked, this, &TImportFile::Btn_PreviousClick);
    connect(m_ui->Btn_Link, &QPushButton::clicked, this, &TImportFile::Btn_LinkClick);
    connect(m_ui->Btn_Delete, &QPushButton::clicked, this, &TImportFile::Btn_DeleteClick);
    connect(m_ui->Btn_Clear, &QPushButton::clicked, this, &TImportFile::Btn_ClearClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TImportFile::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Any selection change in any of the three lists decides again whether Link and Delete are
    // enabled.
    for (QListWidget *list : {m_ui->List_Columns, m_ui->List_Fields, m_ui->List_Links})
        connect(list, &QListWidget::itemSelectionChanged, this, &TImportFile::updateButtons);
    // A double-click links, as the button does.
    connect(m_ui->List_Fields, &QListWidget::itemDoubleClicked, this, [this] {
        // Only when a column and a field are both selected, so a double-click never makes a half
        // link.
        if (m_ui->Btn_Link->isEnabled())
            Btn_LinkClick();
    });
    // The free separator field is shown only while "Other" is chosen.
    m_ui->Ed_Separator->setVisible(false);
    // With no records yet, step 1 shows with Next disabled.
    showStep(0);
}

TImportFile::~TImportFile() = default;

bool TImportFile::loadFile(const QString &path, QString &error)
{
    // Read into locals so that a failed load leaves the dialog's former file and records as they
    // were.
    QStringList lines;
    QStringList lineBreaks;
    if (!LoadImportFile(path, lines, error, &lineBreaks))
        return false;
    m_path = path;
    m_lines = std::move(lines);
    m_lineBreaks = std::move(lineBreaks);
    m_ui->Lab_Preview_File->setText(
        QStringLiteral("Aperçu du fichier texte (%1)").arg(QFileInfo(path).fileName()));
    // The separator line 1 uses is chosen beforehand; the user may change it.
    const QString guessed = GuessImportSeparator(m_lines.value(0));
    // Blocked so that setting the picker does not repair once per change with a half-set
    // separator; repair runs once below.
    const QSignalBlocker blockCombo(m_ui->Combo_Separator);
    const QSignalBlocker blockOther(m_ui->Ed_Separator);
    if (guessed == QLatin1String(";"))
        m_ui->Combo_Separator->setCurrentIndex(Semicolon);
    else if (guessed == QLatin1String(","))
        m_ui->Combo_Separator->setCurrentIndex(Comma);
    else if (guessed == QLatin1String("\t"))
        m_ui->Combo_Separator->setCurrentIndex(Tabulation);
    else {
        m_ui->Combo_Separator->setCurrentIndex(Other);
        m_ui->Ed_Separator->setText(guessed);
    }
    // Done by hand because the blocked signals skip Combo_SeparatorChange.
    m_ui->Ed_Separator->setVisible(m_ui->Combo_Separator->currentIndex() == Other);
    repair();
    showStep(0);
    return true;
}

QString TImportFile::separator() const
{
    // Any index not listed, tabulation included, gives a tab. "Other" may give an empty string,
    // which keeps Next disabled.
    switch (m_ui->Combo_Separator->currentIndex()) {
    case Semicolon:
        return QStringLiteral(";");
    case Comma:
        return QStringLiteral(",");
    case Blank:
        return QStringLiteral(" ");
    case Other:
        return m_ui->Ed_Separator->text();
    default:
        return QStringLiteral("\t");
    }
}

void TImportFile::repair()
{
    // Records and preview are rebuilt from the lines each time the separator changes, so a typed
    // separator takes effect on each keystroke.
    m_records = RepairLines(m_lines, separator(), &m_lineBreaks);
    m_preview->setRecords(&m_records, separator());
    // Wide enough for " 0000" in the window's font.
    m_ui->Grid_Preview->setColumnWidth(
        0, qMax(35, fontMetrics().horizontalAdvance(QStringLiteral(" 00000")) + 8));
    // Record 0 is the column line, so 11 records show as 10; qMax keeps an empty file at 0.
    m_ui->Lab_Preview->setText(
        QStringLiteral("Aperçu du fichier formaté avec le séparateur sélectionné (%1 Enregistrements)")
            .arg(qMax<qsizetype>(0, m_records.size() - 1)));
    updateButtons();
}

void TImportFile::Combo_SeparatorChange()
{
    const bool other = m_ui->Combo_Separator->currentIndex() == Other;
    m_ui->Ed_Separator->setVisible(other);
    // Focus moves to the field only when "Other" was just picked in the combo, not while the user
    // types in the field, which calls this too.
    if (other && sender() == m_ui->Combo_Separator)
        m_ui->Ed_Separator->setFocus();
    repair();
}

void TImportFile::showStep(int step)
{
    m_ui->Pages->setCurrentIndex(step);
    // Page 0 is labelled "1.", any other page "2.".
    m_ui->Lab_Step->setText(step == 0 ? QStringLiteral("1.") : QStringLiteral("2."));
    updateButtons();
}

void TImportFile::updateButtons()
{
    const bool first = m_ui->Pages->currentIndex() == 0;
    m_ui->Btn_Previous->setEnabled(!first);
    // Next needs records and a separator that is not empty, and only on step 1; Ok needs at least
    // one link, and only on step 2.
    m_ui->Btn_Next->setEnabled(first && !m_records.isEmpty() && !separator().isEmpty());
    m_ui->Btn_Ok->setEnabled(!first && !m_links.isEmpty());
    m_ui->Btn_Link->setEnabled(!m_ui->List_Columns->selectedItems().isEmpty() &&
                               !m_ui->List_Fields->selectedItems().isEmpty());
    m_ui->Btn_Delete->setEnabled(!m_ui->List_Links->selectedItems().isEmpty());
    m_ui->Btn_Clear->setEnabled(!m_links.isEmpty());
}

void TImportFile::Btn_NextClick()
{
    if (m_records.isEmpty())
        return;
    // When reading the captions fails, the wizard stays on step 1.
    if (!RunCommand(this, [this] { m_captions = ImportFieldCaptions(m_context); }))
        return;
    enterLinkStep();
    showStep(1);
    m_ui->List_Columns->setFocus();
}

void TImportFile::Btn_PreviousClick()
{
    showStep(0);
}

void TImportFile::enterLinkStep()
{
    // The columns in the file's order, as the preview shows them.
    const QStringList columns = SplitImportLine(m_records.first().text, separator());
    // Kept so that a column returned by a deleted link finds its place in the file's order.
    m_columns = columns;
    m_ui->List_Columns->clear();
    m_ui->List_Columns->addItems(columns);
    m_ui->List_Fields->clear();
    m_ui->List_Fields->addItems(m_captions);
    m_ui->List_Links->clear();
    // Lists and links are rebuilt each time Next is pressed, so links made before going back are
    // dropped and the automatic ones made again.
    m_links.clear();
    for (const ImportLink &link : AutomaticLinks(columns, m_captions))
        addLink(link);
    updateButtons();
}

void TImportFile::addLink(const ImportLink &link)
{
    m_links << link;
    m_ui->List_Links->addItem(ImportLinkText(link));
    // Only the first exact match leaves each list; with two columns of the same name, the other
    // stays available.
    const QList<QListWidgetItem *> fields = m_ui->List_Fields->findItems(link.caption, Qt::MatchExactly);
    if (!fields.isEmpty())
        delete fields.first();
    const QList<QListWidgetItem *> columns = m_ui->List_Columns->findItems(link.column, Qt::MatchExactly);
    if (!columns.isEmpty())
        delete columns.first();
}

void TImportFile::returnField(const QString &caption)
{
    // Back at its place in the field list's order.
    const qsizetype order = m_captions.indexOf(caption);
    // Inserted before the first item that comes later in the captions' order. With captions A, B,
    // C, D and the list holding A, D, returning C stops at D and gives A, C, D. A caption not in
    // m_captions has order -1 and goes first.
    int row = 0;
    while (row < m_ui->List_Fields->count() &&
           m_captions.indexOf(m_ui->List_Fields->item(row)->text()) < order)
        ++row;
    m_ui->List_Fields->insertItem(row, caption);
}

void TImportFile::returnColumn(const QString &column)
{
    // Back at its place in the file's order.
    const qsizetype order = m_columns.indexOf(column);
    // The same walk as returnField, over the file's column order.
    int row = 0;
    while (row < m_ui->List_Columns->count() &&
           m_columns.indexOf(m_ui->List_Columns->item(row)->text()) < order)
        ++row;
    m_ui->List_Columns->insertItem(row, column);
}

void TImportFile::Btn_LinkClick()
{
    QListWidgetItem *column = m_ui->List_Columns->currentItem();
    QListWidgetItem *field = m_ui->List_Fields->currentItem();
    // A list can have a current item that is not selected; both must be selected for a link.
    if (!column || !field || !column->isSelected() || !field->isSelected())
        return;
    addLink({field->text(), column->text()});
    updateButtons();
}

void TImportFile::Btn_DeleteClick()
{
    const int row = m_ui->List_Links->currentRow();
    // m_links and the rows of List_Links are kept in step, so one row indexes both.
    if (row < 0 || row >= m_links.size() || m_ui->List_Links->selectedItems().isEmpty())
        return;
    const ImportLink link = m_links.takeAt(row);
    delete m_ui->List_Links->takeItem(row);
    returnField(link.caption);
    returnColumn(link.column);
    updateButtons();
}

void TImportFile::Btn_ClearClick()
{
    if (m_links.isEmpty() ||
        !Dialogs::instance().confirm(
            this, QStringLiteral("Confirmez-vous la suppression de l'ensemble des liaisons ?")))
        return;
    // The order of return does not matter: each item is placed by its original order.
    while (!m_links.isEmpty()) {
        const ImportLink link = m_links.takeLast();
        returnField(link.caption);
        returnColumn(link.column);
    }
    m_ui->List_Links->clear();
    updateButtons();
}

void TImportFile::Btn_OkClick()
{
    if (m_links.isEmpty() || !m_context.database ||
        !Dialogs::instance().confirm(this, QStringLiteral("Confirmez-vous l'importation ?")))
        return;
    ImportOptions options;
    options.dossierId = m_context.CurrentDossierId;
    options.separator = separator();
    options.links = m_links;
    options.autoCode = m_ui->Check_AutoCode->isChecked();
    options.prefix = m_ui->Ed_Prefix->text();
    options.suffix = m_ui->Ed_Suffix->text();
    options.start = m_ui->Ed_Start->value();
    options.codeWidth = m_context.settings.FormatCodeCount;

    // The bar counts file lines, not records, because the callback reports the file line reached.
    // qMax keeps a range of at least 0 to 1.
    const int lineCount = int(m_lines.size());
    QProgressDialog progress(QStringLiteral("Insertion de nouveaux articles"), QStringLiteral(" &Annuler"), 0,
                             qMax(1, lineCount), this);
    progress.setObjectName(QStringLiteral("ImportProgress"));
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Neither closing nor resetting at the maximum, so the window stays up and wasCanceled keeps
    // its answer until close() below.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    ImportResult result;
    const bool ran = RunCommand(this, [&] {
        result = ImportArticles(*m_context.database, m_records, lineCount, options,
                                [&progress, &sinceRepaint](int fileLine, int count) {
                                    // Painting every line would cost more than importing it.
                                    if (sinceRepaint.elapsed() >= 50 || fileLine >= count) {
                                        // The repaint happens at most every 50 ms and always at
                                        // the last line; the value is kept within the bar's range.
                                        progress.setValue(qMin(fileLine, progress.maximum()));
                                        QCoreApplication::processEvents();
                                        sinceRepaint.restart();
                                    }
                                    // The callback returns false once Annuler has been pressed.
                                    return !progress.wasCanceled();
                                });
    });
    progress.close();
    if (!ran)
        return; // the import could not start; nothing was written
    // Set even when the result carries an error, since some articles may have been written before
    // it.
    m_imported = result.imported;
    if (result.error.isEmpty())
        Dialogs::instance().information(this, ImportDoneMessage(result));
    else
        Dialogs::instance().error(this, ImportDoneMessage(result));
    // The dialog accepts after an error too, so the caller reads the article list again.
    accept();
}
