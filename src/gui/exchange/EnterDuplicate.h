#pragma once

#include "exchange/Duplication.h"

#include <QDialog>

#include <memory>

class AppContext;
class QMenu;

namespace Ui {
class EnterDuplicate;
}

// "Duplication": how many copies of the current article, whether they get
// new codes (prefix, first counter, suffix; the dossier's numbering
// settings are offered) and what they take along (authors, documents,
// events: three items, unchecked).
class TEnterDuplicate : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterDuplicate(AppContext &context, QWidget *parent = nullptr);
    ~TEnterDuplicate() override;

    // What the window holds, read when it is confirmed.
    DuplicateOptions options() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void DebutBtnHClick();
    void DebutBtnBClick();
    void Check_IncClick();
    void CheckListPopup(const QPoint &position);
    void checkAll(bool checked);
    void Btn_OkClick();

    std::unique_ptr<Ui::EnterDuplicate> m_ui;
    QMenu *m_checkListMenu = nullptr;
};
