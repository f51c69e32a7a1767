#pragma once

#include "exchange/TextImport.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class AppContext;
class ImportPreviewModel;

namespace Ui {
class ImportFile;
}

// "Importation d'un fichier texte": a wizard of two steps over a loaded
// text file. Step 1 chooses the separator and previews the records; step 2
// links file columns to article fields and sets the code options. "Ok"
// imports the records into the open dossier behind a progress window that
// can be cancelled, tells the outcome and closes with OK.
class TImportFile : public QDialog
{
    Q_OBJECT

public:
    TImportFile(AppContext &context, QWidget *parent = nullptr);
    ~TImportFile() override;

    // Loads the file and shows step 1. False with a French message when the
    // file cannot be read.
    bool loadFile(const QString &path, QString &error);

    // The separator the picker stands for.
    QString separator() const;
    const QList<ImportLink> &links() const { return m_links; }
    // Articles imported by the last "Ok".
    int importedCount() const { return m_imported; }

private:
    void Combo_SeparatorChange();
    void Btn_NextClick();
    void Btn_PreviousClick();
    void Btn_LinkClick();
    void Btn_DeleteClick();
    void Btn_ClearClick();
    void Btn_OkClick();
    void showStep(int step);
    void enterLinkStep();
    void addLink(const ImportLink &link);
    void returnField(const QString &caption);
    void returnColumn(const QString &column);
    void updateButtons();
    void repair();

    AppContext &m_context;
    std::unique_ptr<Ui::ImportFile> m_ui;
    std::unique_ptr<ImportPreviewModel> m_preview;
    QString m_path;
    QStringList m_lines;         // the file's lines as read
    QStringList m_lineBreaks;    // the line break after each
    QStringList m_columns;       // the columns of line 1, in the file's order
    QList<ImportLine> m_records; // the lines repaired with the current separator
    QStringList m_captions;      // the field list in its order
    QList<ImportLink> m_links;
    int m_imported = 0;
};
