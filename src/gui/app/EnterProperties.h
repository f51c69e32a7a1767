#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPointer>

#include <memory>

struct Settings;

namespace Ui {
class EnterProperties;
}

// The properties: automatic article numbering and the scanner options.
class Database;

class TEnterProperties : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterProperties(QWidget *parent = nullptr);
    ~TEnterProperties() override;

    // Fills the dialog from the settings held in memory and the open
    // dossier's counter. Without an open dossier the numbering controls are
    // disabled: the numbering belongs to a dossier.
    void LoadSettings(const Settings &settings, int counter, bool dossierOpen = true);
    // Stores the dialog's values back: the counter (when Ed_Code holds a
    // number) as the dossier's counter (in the database of a server `db`,
    // else under the dossier's key of the settings file), its width from the
    // number of characters typed, and the other values into settings.
    // Writing the settings file is the caller's.
    void StoreSettings(Settings &settings, const QString &iniPath, int dossierId,
                       Database *db = nullptr) const;

    // The picker under Ed_TwainSource while it is open.
    QListWidget *sourceList() const { return m_sourceList; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Btn_SourceClick();
    void Btn_OkClick();
    void chooseSource();

    std::unique_ptr<Ui::EnterProperties> m_ui;
    QPointer<QListWidget> m_sourceList; // the open source list, if any
    int m_shownCounter = 0;             // the dossier's counter when the dialog opened
};
