#pragma once

#include <QDialog>

#include <memory>

class AppContext;
class DataBinding;

namespace Ui {
class EnterEvents;
}

// "  Saisie d'un événement": the date and description of an event of the
// current article. Works on the current row of Event, which the caller has
// put into insert or edit state; " &Ok" posts it (a date that is not valid,
// or none, becomes today), " &Annuler" (Escape, the close box) cancels it.
class TEnterEvents : public QDialog
{
    Q_OBJECT

public:
    explicit TEnterEvents(AppContext &context, QWidget *parent = nullptr);
    ~TEnterEvents() override;

    void Btn_Event_DateClick();
    void Btn_OkClick();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::EnterEvents> m_ui;
    AppContext &m_context;
    std::unique_ptr<DataBinding> m_binding;
};
