#pragma once

#include "main/UnreadPageList.h"

#include <QDialog>
#include <QList>

#include <memory>

class Database;

namespace Ui {
class UnreadPages;
}

// "Pages non reconnues": the pictures and files of the open dossier whose
// text could not be read, with the reason. "Aller à l'article" (Enter, a
// double click) closes with the row's article; "Relire" puts the chosen
// documents back in the extraction queue.
class TUnreadPages : public QDialog
{
    Q_OBJECT

public:
    TUnreadPages(Database &db, int dossier, QWidget *parent = nullptr);
    ~TUnreadPages() override;

    // The article chosen, -1 when none was.
    qint64 chosenArticleId() const { return m_chosen; }
    int rowCount() const { return int(m_rows.size()); }

    // The date shown for a stored stamp ("YYYY-MM-DD HH:MM:SS" -> "dd/mm/yyyy hh:mm").
    static QString StampText(const QString &stamp);

private:
    void reload();
    void Btn_GotoClick();
    void Btn_ReadClick();
    void updateButtons();

    std::unique_ptr<Ui::UnreadPages> m_ui;
    Database &m_db;
    int m_dossier;
    QList<UnreadPageRow> m_rows;
    qint64 m_chosen = -1;
};
