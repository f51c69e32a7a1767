#pragma once

#include "exchange/TextExport.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class AppContext;
class QListWidget;

namespace Ui {
class ExportFile;
}

// "Exportation au format texte": the fields offered and the fields to
// export (both lists in alphabetical order as entries arrive; move-up and
// move-down reorder the export list), the separator, the code page, the
// selection check box and the export scripts. "Ok" asks for the output
// file, exports the open dossier and closes.
class TExportFile : public QDialog
{
    Q_OBJECT

public:
    explicit TExportFile(AppContext &context, QWidget *parent = nullptr);
    ~TExportFile() override;

    QStringList availableCaptions() const;
    QStringList exportCaptions() const;

    // The export behind the progress window "Exportation en cours ...".
    // Throws DbError or std::runtime_error as ExportArticles does.
    static ExportOutcome RunExport(Database &db, const ExportRequest &request, const QString &path,
                                   QWidget *owner);

private:
    void Btn_AddClick();
    void Btn_RemoveClick();
    void Btn_UpClick();
    void Btn_DownClick();
    void Btn_LoadClick();
    void Btn_SaveClick();
    void Btn_OkClick();
    void Combo_SeparatorChange();
    void UpdateButtons();

    // Moves the current entry of `from` into `to` at its alphabetical place.
    void moveEntry(QListWidget *from, QListWidget *to);
    static void insertSorted(QListWidget *list, const QString &caption);
    static QStringList captionsOf(const QListWidget *list);
    void moveExportEntry(int offset);

    AppContext &m_context;
    std::unique_ptr<Ui::ExportFile> m_ui;
};
