/*
 * Edits the date and description of the current Event row through a DataBinding, the date as a
 * Date field. Btn_Event_DateClick opens a date picker on the date field, and Enter in that field
 * does the same. Btn_OkClick hands the typed date text to SaveEvent and closes only if the save
 * succeeds. reject cancels a row still being edited.
 */
#include "main/EnterEvents.h"

#include "app/AppContext.h"
#include "main/ArticleAuthors.h"
#include "main/SelectDate.h"
#include "storage/ColumnSizes.h"
#include "storage/DataModule1.h"
#include "storage/Dataset.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/DataBinding.h"
#include "toolkit/Dialogs.h"
#include "ui_EnterEvents.h"

#include <QKeyEvent>

TEnterEvents::TEnterEvents(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterEvents>())
    , m_context(context)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Saisie d'un événement")));

    m_binding = std::make_unique<DataBinding>(m_context.dataModule->Event());
    try {
        m_binding->setColumnSizes(TextColumnSizes(*m_context.database, QStringLiteral("EVENT")));
    } catch (const DbError &) {
        // Without the sizes the engine refuses a description that is too long.
    }
    // The date field is bound with the Date kind, unlike the description, which is plain text.
    m_binding->bind(m_ui->Ed_Event_Date, QStringLiteral("Date_Event"), DataBinding::FieldKind::Date,
                    QStringLiteral("Date"));
    m_binding->bind(m_ui->Ed_Description, QStringLiteral("Description"));

    connect(m_ui->Btn_Event_Date, &QToolButton::clicked, this, &TEnterEvents::Btn_Event_DateClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterEvents::Btn_OkClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterEvents::reject);
    m_ui->Ed_Event_Date->installEventFilter(this);
    // Tab goes from the date to the description; Enter in the date opens the picker.
    m_ui->Btn_Event_Date->setFocusPolicy(Qt::NoFocus);
    // A date typed at once replaces the proposed one.
    m_ui->Ed_Event_Date->setFocus();
    m_ui->Ed_Event_Date->selectAll();
}

TEnterEvents::~TEnterEvents() = default;

void TEnterEvents::Btn_Event_DateClick()
{
    try {
        // The picker works through the binding, so a picked date reaches the row.
        ShowDatePicker(m_ui->Ed_Event_Date, m_binding.get());
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
    }
}

void TEnterEvents::Btn_OkClick()
{
    try {
        // The date is passed as the raw text of the field, so SaveEvent decides what an empty or
        // unreadable date becomes.
        SaveEvent(m_context.dataModule->Event(), m_ui->Ed_Event_Date->text());
    } catch (const DbError &e) {
        Dialogs::instance().error(this, e.message());
        // On failure the dialog stays open and the row stays pending.
        return;
    }
    accept();
}

void TEnterEvents::reject()
{
    Dataset &events = m_context.dataModule->Event();
    // Checked first, so cancel is called only on a row still being edited.
    if (events.isEditing())
        events.cancel();
    QDialog::reject();
}

bool TEnterEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Ed_Event_Date && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Btn_Event_DateClick();
            // Consumed, so Enter does not also press the default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
