#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

struct Settings;

// Scanners through SANE. A source is named by its SANE device name
// ("test:0", "epson2:libusb:001:004"); that name is what the settings keep
// as TwainSource. The SANE configuration folder can be chosen with the
// SANE_CONFIG_DIR environment variable (the tests point it at a folder that
// enables only SANE's "test" backend); SANE reads it the first time it
// starts in a process and keeps that folder afterwards.

// Shown when SANE cannot start (kept as earlier versions wrote it).
inline const QString kScannerLoadFailedText =
    QStringLiteral("Chargement Twain impossible.|Vérifiez que les pilotes Twain ont bien été installés.");

// The scanners SANE knows of, by device name. Empty when there is none or
// when SANE cannot start.
QStringList ListScannerSources();
// True when the scan buttons may be offered: a list that is neither empty
// nor a single empty name.
bool HasScannerSource(const QStringList &sources);

// A failure of SANE or of a device; the message is French and ready to show.
class ScannerError : public std::runtime_error
{
public:
    explicit ScannerError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One setting of a device, as the device describes it: what a settings
// window needs to show it and to offer its values.
struct ScannerOption
{
    enum class Type { Bool, Int, Fixed, String, Button, Group };
    int index = 0;
    QString name; // the key to set it by ("resolution", "mode", "br-x"...); empty for groups
    QString title;
    QString description;
    QString group; // title of the group the option belongs to
    Type type = Type::Int;
    QString unit;  // "px", "bit", "mm", "dpi", "%", "µs" or empty
    int count = 1; // number of values (arrays such as gamma tables have more)
    bool active = true;
    bool settable = true;
    bool advanced = false;
    bool automatic = false; // the device can choose the value itself
    // Constraint: a range, a list of allowed values, or nothing.
    bool hasRange = false;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    QVariantList allowed; // numbers or texts
    // Current value: bool, int, double (Fixed), QString, or a QVariantList
    // for arrays; invalid for buttons, groups and inactive options.
    QVariant value;
};

// An open device. Values are set before scan(); setting one may change
// others (their activity, their ranges): read options() again afterwards.
// SANE is not thread-safe: use the device and ListScannerSources from one
// thread at a time; only cancel() may come from another thread (a window
// can run scan() on a worker thread and offer a cancel button).
class ScannerDevice
{
public:
    // Opens the named device, or SANE's first device when the name is empty
    // or names no installed device. Throws ScannerError: kScannerLoadFailedText
    // when SANE cannot start, a French message when there is no scanner or
    // the device cannot open.
    static std::unique_ptr<ScannerDevice> Open(const QString &name);
    ~ScannerDevice();
    ScannerDevice(const ScannerDevice &) = delete;
    ScannerDevice &operator=(const ScannerDevice &) = delete;

    QString name() const { return m_name; }
    QList<ScannerOption> options() const;
    // The option by name; an option with an empty name when unknown.
    ScannerOption option(const QString &name) const;
    // Sets an option by name, the value converted to its type (a text for a
    // list of texts, a number for Int and Fixed, a bool; a QVariantList for
    // arrays). The device may round the value. Throws ScannerError when the
    // option is unknown, inactive or refuses the value.
    void setOption(const QString &name, const QVariant &value);
    // Lets the device choose the value itself (options marked automatic).
    void setAutomatic(const QString &name);
    // Presses a button option.
    void press(const QString &name);

    // Scans one image and returns it as a 24-bit picture (Format_RGB888);
    // grey and line-art scans are spread over the three channels. A null
    // picture when the scan was cancelled (cancel() from another thread, or
    // the device's own cancel). Throws ScannerError on a device failure.
    QImage scan();
    // Asks a running scan to stop; safe from another thread.
    void cancel();

private:
    ScannerDevice(void *handle, const QString &name);
    int indexOf(const QString &name) const;

    void *m_handle;
    QString m_name;
};

// Shown before scanning when the settings ask for the driver's window
// (ShowTwainUI): the scanner window presents the device's options and
// returns false when the user gives up. Without it, or with ShowTwainUI
// off, the device scans with its current settings and nothing is shown.
using ScannerOptionsDialog = std::function<bool(ScannerDevice &device)>;

// One image from the configured source: the device named by
// settings.TwainSource, or SANE's first device when none has that name.
// Further images of the device (a document feeder) are not taken.
// Returns a 24-bit picture, or a null picture when the user gave up.
// Throws ScannerError (kScannerLoadFailedText when SANE cannot start); the
// caller shows the message and goes on without a new picture.
QImage AcquireScan(const Settings &settings, const ScannerOptionsDialog &showOptions = {});
