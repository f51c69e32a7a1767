#include "main/TwainScan.h"

#include "app/Settings.h"
#include "main/Picture.h"
#include "main/Scanner.h"
#include "main/ViewImage.h"
#include "storage/DbError.h"
#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_TwainScan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

// The start-up failure text separates its two sentences with "|": one per line.
QString scannerMessage(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1Char('|'), QLatin1Char('\r'));
    return shown;
}

QString optionText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double)
        return QLocale().toString(value.toDouble(), 'g', 6);
    return value.toString();
}

// The controls of one device's settings. Changing a value may change the
// others (activity, ranges), so the form is rebuilt after each change.
class ScannerOptionsForm
{
public:
    ScannerOptionsForm(ScannerDevice &device, QDialog &dialog, QScrollArea *area, QCheckBox *advanced)
        : m_device(device)
        , m_dialog(dialog)
        , m_area(area)
        , m_advanced(advanced)
    {}

    void rebuild()
    {
        auto *content = new QWidget;
        auto *form = new QFormLayout(content);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        QString pendingGroup;
        const QList<ScannerOption> options = m_device.options();
        for (const ScannerOption &o : options) {
            if (o.type == ScannerOption::Type::Group) {
                pendingGroup = o.title;
                continue;
            }
            // Arrays (gamma tables) need an editor of their own; the device's defaults serve.
            if (!o.active || o.count > 1 || o.name.isEmpty() || (o.advanced && !m_advanced->isChecked()))
                continue;
            QWidget *control = makeControl(o);
            if (!control)
                continue;
            if (!pendingGroup.isEmpty()) {
                auto *header = new QLabel(QStringLiteral("<b>%1</b>").arg(pendingGroup.toHtmlEscaped()));
                form->addRow(header);
                pendingGroup.clear();
            }
            control->setObjectName(QStringLiteral("Opt_") + o.name);
            control->setToolTip(o.description);
            control->setEnabled(o.settable);
            QString caption = o.title.isEmpty() ? o.name : o.title;
            if (!o.unit.isEmpty())
                caption += QStringLiteral(" (") + o.unit + QLatin1Char(')');
            if (o.type == ScannerOption::Type::Bool || o.type == ScannerOption::Type::Button)
                form->addRow(QString(), control);
            else
                form->addRow(caption, control);
        }
        const int scroll = m_area->verticalScrollBar() ? m_area->verticalScrollBar()->value() : 0;
        delete m_area->takeWidget();
        m_area->setWidget(content);
        m_area->verticalScrollBar()->setValue(scroll);
    }

private:
    QWidget *makeControl(const ScannerOption &o)
    {
        const QString name = o.name;
        switch (o.type) {
        case ScannerOption::Type::Bool: {
            auto *check = new QCheckBox(o.title.isEmpty() ? o.name : o.title);
            check->setChecked(o.value.toBool());
            QObject::connect(check, &QCheckBox::toggled, &m_dialog, [this, name](bool on) { set(name, on); });
            return check;
        }
        case ScannerOption::Type::Button: {
            auto *button = new QPushButton(o.title.isEmpty() ? o.name : o.title);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, &m_dialog, [this, name] {
                try {
                    m_device.press(name);
                } catch (const ScannerError &e) {
                    Dialogs::instance().error(&m_dialog, e.message());
                }
                later();
            });
            return button;
        }
        case ScannerOption::Type::Group:
            return nullptr;
        case ScannerOption::Type::Int:
        case ScannerOption::Type::Fixed:
        case ScannerOption::Type::String:
            break;
        }
        if (!o.allowed.isEmpty()) {
            auto *combo = new QComboBox;
            for (const QVariant &v : o.allowed)
                combo->addItem(optionText(v), v);
            const int current = combo->findData(o.value);
            combo->setCurrentIndex(current >= 0 ? current : 0);
            QObject::connect(combo, &QComboBox::activated, &m_dialog,
                             [this, name, combo](int index) { set(name, combo->itemData(index)); });
            return combo;
        }
        if (o.type == ScannerOption::Type::String) {
            auto *edit = new QLineEdit(o.value.toString());
            QObject::connect(edit, &QLineEdit::editingFinished, &m_dialog, [this, name, edit] {
                if (edit->isModified())
                    set(name, edit->text());
            });
            return edit;
        }
        const double low = o.hasRange ? o.minimum : -1e9;
        const double high = o.hasRange ? o.maximum : 1e9;
        if (o.type == ScannerOption::Type::Int) {
            auto *spin = new QSpinBox;
            spin->setRange(int(std::max<double>(low, std::numeric_limits<int>::min())),
                           int(std::min<double>(high, std::numeric_limits<int>::max())));
            if (o.step > 0)
                spin->setSingleStep(int(o.step));
            spin->setValue(o.value.toInt());
            spin->setKeyboardTracking(false);
            QObject::connect(spin, &QSpinBox::valueChanged, &m_dialog,
                             [this, name](int value) { set(name, value); });
            return spin;
        }
        auto *spin = new QDoubleSpinBox;
        spin->setDecimals(2);
        spin->setRange(low, high);
        if (o.step > 0)
            spin->setSingleStep(o.step);
        spin->setValue(o.value.toDouble());
        spin->setKeyboardTracking(false);
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, &m_dialog,
                         [this, name](double value) { set(name, value); });
        return spin;
    }

    void set(const QString &name, const QVariant &value)
    {
        try {
            m_device.setOption(name, value);
        } catch (const ScannerError &e) {
            Dialogs::instance().error(&m_dialog, e.message());
        }
        later();
    }

    // The control that changed is still running its signal: rebuild once it returns.
    void later()
    {
        QTimer::singleShot(0, &m_dialog, [this] { rebuild(); });
    }

    ScannerDevice &m_device;
    QDialog &m_dialog;
    QScrollArea *m_area;
    QCheckBox *m_advanced;
};

} // namespace

bool ShowScannerOptions(ScannerDevice &device, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ScannerOptions"));
    dialog.setWindowTitle(CaptionFromTitle(QStringLiteral("  Réglages du scanner ") + device.name()));
    auto *layout = new QVBoxLayout(&dialog);
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("Pan_Options"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    layout->addWidget(area, 1);
    auto *advanced = new QCheckBox(QStringLiteral("Afficher les réglages avancés"));
    advanced->setObjectName(QStringLiteral("Check_Advanced"));
    layout->addWidget(advanced);
    auto *buttons = new QDialogButtonBox;
    QPushButton *scan = buttons->addButton(QStringLiteral("&Numériser"), QDialogButtonBox::AcceptRole);
    scan->setObjectName(QStringLiteral("Btn_Ok"));
    QPushButton *cancel = buttons->addButton(QStringLiteral(" &Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    ScannerOptionsForm form(device, dialog, area, advanced);
    QObject::connect(advanced, &QCheckBox::toggled, &dialog, [&form] { form.rebuild(); });
    form.rebuild();
    dialog.resize(460, 520);
    return dialog.exec() == QDialog::Accepted;
}

QImage AcquirePicture(const Settings &settings, QWidget *parent)
{
    std::unique_ptr<ScannerDevice> device;
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        device = ScannerDevice::Open(settings.TwainSource);
        QGuiApplication::restoreOverrideCursor();
    } catch (const ScannerError &e) {
        QGuiApplication::restoreOverrideCursor();
        Dialogs::instance().error(parent, scannerMessage(e.message()));
        return {};
    }
    if (settings.ShowTwainUI && !ShowScannerOptions(*device, parent))
        return {};

    QImage picture;
    QString failure;
    ScannerDevice *scanner = device.get();
    std::unique_ptr<QThread> worker(QThread::create([scanner, &picture, &failure] {
        try {
            picture = scanner->scan();
        } catch (const ScannerError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }));
    QProgressDialog progress(QStringLiteral("Numérisation en cours..."), QStringLiteral(" &Annuler"), 0, 0,
                             parent);
    progress.setObjectName(QStringLiteral("ScanProgress"));
    progress.setWindowTitle(CaptionFromTitle(QStringLiteral("  Numérisation d'une image")));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // The button, the window's close box and Escape all stop the scan.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [scanner] { scanner->cancel(); });
    QObject::connect(&progress, &QDialog::rejected, &progress, [scanner] { scanner->cancel(); });
    // Queued to this thread: the window closes once its loop runs, however fast the scan was.
    QObject::connect(worker.get(), &QThread::finished, &progress,
                     [&progress] { progress.done(QDialog::Accepted); });
    worker->start();
    progress.exec();
    worker->wait();
    if (!failure.isEmpty())
        Dialogs::instance().error(parent, scannerMessage(failure));
    return picture;
}

// ---------------------------------------------------------------- TTwainScan

TTwainScan::TTwainScan(const Settings &settings, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TwainScan>())
    , m_settings(settings)
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Numérisation d'une image")));
    setSizeGripEnabled(true);
    m_ui->Pan_Img_Cadre->installEventFilter(this);
    connect(m_ui->Btn_Rotation_Right, &QPushButton::clicked, this, &TTwainScan::Btn_Rotation_RightClick);
    connect(m_ui->Btn_Rotation_Left, &QPushButton::clicked, this, &TTwainScan::Btn_Rotation_LeftClick);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TTwainScan::accept);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TTwainScan::reject);
    showPicture();
}

TTwainScan::~TTwainScan() = default;

void TTwainScan::setPicture(const QImage &picture)
{
    m_picture = picture;
    showPicture();
}

void TTwainScan::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_scanned) {
        m_scanned = true;
        // Once the window is on screen, so that the scan's own windows come above it.
        QTimer::singleShot(0, this, &TTwainScan::Scan);
    }
}

bool TTwainScan::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Pan_Img_Cadre && event->type() == QEvent::Resize)
        showPicture();
    return QDialog::eventFilter(watched, event);
}

void TTwainScan::Scan()
{
    const QImage scanned = AcquirePicture(m_settings, this);
    if (!scanned.isNull())
        setPicture(scanned);
}

void TTwainScan::Btn_Rotation_RightClick()
{
    rotate(90);
}

void TTwainScan::Btn_Rotation_LeftClick()
{
    rotate(270);
}

void TTwainScan::rotate(int angle)
{
    if (m_picture.isNull())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    RotatePicture(m_picture, angle);
    QGuiApplication::restoreOverrideCursor();
    showPicture();
}

void TTwainScan::showPicture()
{
    PlacePicture(m_ui->Img_Scan, m_ui->Pan_Img_Cadre->contentsRect(), m_picture);
    m_ui->Lab_Image->setText(PictureLabelText(m_picture));
    const bool has = m_picture.width() > 0;
    m_ui->Btn_Ok->setEnabled(has);
    m_ui->Btn_Rotation_Right->setEnabled(has);
    m_ui->Btn_Rotation_Left->setEnabled(has);
}

bool ScanPhoto(Dataset &dataset, int thumbWidth, int thumbHeight, const QString &thumbnailField,
               const std::function<QString(qint64 key)> &targetForKey, const Settings &settings,
               QWidget *parent)
{
    TTwainScan scan(settings, parent);
    if (scan.exec() != QDialog::Accepted || scan.picture().isNull())
        return false;
    try {
        StoreScannedPhoto(dataset, thumbWidth, thumbHeight, thumbnailField, targetForKey, scan.picture(),
                          settings);
    } catch (const DbError &e) {
        Dialogs::instance().error(parent, e.message());
        return false;
    } catch (const std::exception &e) {
        Dialogs::instance().error(parent, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
