#pragma once

#include <QDialog>

#include <memory>

class AppContext;
class DataBinding;

namespace Ui {
class EnterFile;
}

// Edits the dossier on the current row of MainFile, which the caller has put
// into insert or edit state. The stored password is never shown: an empty
// password field keeps it, a typed one replaces it, the check box removes it.
class TEnterFile : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterFile(AppContext &context, QWidget *parent = nullptr);
    ~TEnterFile() override;

    // Cancels the pending row, however the dialog is left.
    void reject() override;

private:
    void Ed_FileChange();
    void Check_RemovePasswordClick();
    void Btn_OkClick();

    std::unique_ptr<Ui::EnterFile> m_ui;
    AppContext &m_context;
    std::unique_ptr<DataBinding> m_binding;
    bool m_hasPassword = false;
    // The name as stored when the dialog opened: keeping it asks nothing.
    QString m_storedName;
};
