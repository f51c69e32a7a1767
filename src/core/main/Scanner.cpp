/*
 * Wraps SANE so the program can list scanners, open one, read and change its settings and take one
 * picture from it. A process-wide use counter starts SANE for the first user and stops it after
 * the last one: listing takes and returns a use, and an open device holds one until its destructor
 * has closed the handle. Options are found by walking SANE's option descriptors by index, and
 * every setter looks the index up again by name. scan() reads frames until the device marks the
 * last one, cancels to end the session, then merges the frames into one RGB888 picture.
 */
#include "main/Scanner.h"

#include "main/Jpeg.h"

#include "app/Settings.h"

#include <QByteArray>

#include <cstring>
#include <vector>

#include <sane/sane.h>

namespace {

// SANE is started once for all the users alive at a time (the device list,
// an open device) and stopped when the last one goes.
int s_saneUsers = 0;

// Only the first user calls sane_init; on failure the counter stays where it was, so the next call
// tries to start SANE again.
bool acquireSane()
{
    if (s_saneUsers == 0) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return false;
    }
    ++s_saneUsers;
    return true;
}

// The positive test keeps an unmatched release from driving the counter below zero; sane_exit runs
// only when the count comes back to zero.
void releaseSane()
{
    if (s_saneUsers > 0 && --s_saneUsers == 0)
        sane_exit();
}

// SANE_FALSE asks for remote devices too, not just local ones. The array ends with a null entry,
// and devices without a name are skipped.
QStringList deviceNames()
{
    QStringList names;
    const SANE_Device **devices = nullptr;
    if (sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices) {
        for (int i = 0; devices[i]; ++i)
            if (devices[i]->name && *devices[i]->name)
                names << QString::fromLocal8Bit(devices[i]->name);
    }
    return names;
}

QString statusText(SANE_Status status)
{
    return QString::fromLocal8Bit(sane_strstatus(status));
}

// [[noreturn]] lets scan() call this from inside its error branches without a return after it.
[[noreturn]] void deviceFailure(SANE_Status status)
{
    throw ScannerError(QStringLiteral("Erreur du scanner : ") + statusText(status));
}

SANE_Handle handleOf(void *handle)
{
    return static_cast<SANE_Handle>(handle);
}

// Units SANE has no text for, SANE_UNIT_NONE among them, give an empty unit.
QString unitText(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral("px");
    case SANE_UNIT_BIT:
        return QStringLiteral("bit");
    case SANE_UNIT_MM:
        return QStringLiteral("mm");
    case SANE_UNIT_DPI:
        return QStringLiteral("dpi");
    case SANE_UNIT_PERCENT:
        return QStringLiteral("%");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral("µs");
    default:
        return {};
    }
}

// Fixed words are SANE's fixed-point numbers turned into doubles, e.g. 98304 becomes 1.5. Every
// other type is read as a plain int.
QVariant wordValue(SANE_Value_Type type, SANE_Word word)
{
    switch (type) {
    case SANE_TYPE_BOOL:
        return bool(word);
    case SANE_TYPE_FIXED:
        return SANE_UNFIX(word);
    default:
        return int(word);
    }
}

SANE_Word wordFrom(SANE_Value_Type type, const QVariant &value)
{
    switch (type) {
    case SANE_TYPE_BOOL:
        return value.toBool() ? SANE_TRUE : SANE_FALSE;
    case SANE_TYPE_FIXED:
        return SANE_FIX(value.toDouble());
    default:
        return SANE_Word(qRound(value.toDouble()));
    }
}

// One frame of a scan: its parameters and its bytes.
struct Frame
{
    // Parameters come from sane_get_parameters before the read; bytes holds every byte sane_read
    // returned for the frame.
    SANE_Parameters parameters;
    QByteArray bytes;
};

// The sample of a pixel in a frame, scaled to 0..255. `channels` samples per
// pixel, `channel` the one wanted.
inline unsigned char sampleAt(const unsigned char *line, int depth, int pixel, int channels, int channel,
                              bool lineArt)
{
    // Sample index in the line. For 1-bit data the bits are packed from the high bit down: sample
    // 10 is byte 1, shifted right by 7 - 2 = 5.
    const int sample = pixel * channels + channel;
    switch (depth) {
    case 1: {
        const bool set = (line[sample / 8] >> (7 - sample % 8)) & 1;
        // In a grey frame a set bit is black (line art); in colour it is full intensity.
        return lineArt ? (set ? 0 : 255) : (set ? 255 : 0);
    }
    // Only the high byte is kept, so 65535 becomes 255 and 256 becomes 1.
    case 16: {
        quint16 v;
        std::memcpy(&v, line + sample * 2, 2); // SANE sends 16-bit samples in host order
        return (unsigned char)(v >> 8);
    }
    // 8-bit samples are used as they are.
    default:
        return line[sample];
    }
}

// Width and the row stride used for the bounds test come from the first frame only. Height is the
// smallest line count over all frames. A frame's line count is what its bytes hold, capped by its
// announced lines when those are known: 1000 bytes at 100 bytes per line with lines = -1 gives 10
// lines.
QImage framesToPicture(const std::vector<Frame> &frames)
{
    if (frames.empty())
        return {};
    const SANE_Parameters &first = frames.front().parameters;
    const int width = first.pixels_per_line;
    const int bytesPerLine = first.bytes_per_line;
    if (width <= 0 || bytesPerLine <= 0)
        return {};
    // Hand scanners do not know their height: count the lines that came.
    int height = -1;
    for (const Frame &frame : frames) {
        // Integer division drops a partly received last line.
        const int received = int(frame.bytes.size() / frame.parameters.bytes_per_line);
        const int lines = frame.parameters.lines >= 0 ? std::min(frame.parameters.lines, received) : received;
        height = height < 0 ? lines : std::min(height, lines);
    }
    if (height <= 0)
        return {};
    // QImage gives a null image when it cannot allocate the pixels, and that is turned into a
    // French error naming the size.
    QImage picture(width, height, QImage::Format_RGB888);
    if (picture.isNull())
        throw ScannerError(
            QStringLiteral("La mémoire manque pour recevoir l'image numérisée (%1 × %2 pixels).")
                .arg(width)
                .arg(height));
    // White first, so channels that no frame writes (a missing red, green or blue pass, columns
    // beyond a narrower frame) stay at full intensity.
    picture.fill(Qt::white);
    for (const Frame &frame : frames) {
        const SANE_Parameters &p = frame.parameters;
        const auto *data = reinterpret_cast<const unsigned char *>(frame.bytes.constData());
        for (int y = 0; y < height; ++y) {
            // Each frame is walked with its own stride. qsizetype keeps y * stride from
            // overflowing int on large pages.
            const unsigned char *line = data + qsizetype(y) * p.bytes_per_line;
            unsigned char *out = picture.scanLine(y);
            // A frame narrower than the picture fills only its own columns.
            const int pixels = std::min(width, p.pixels_per_line);
            for (int x = 0; x < pixels; ++x, out += 3) {
                switch (p.format) {
                case SANE_FRAME_GRAY: {
                    // Grey frames are read as line art, so a set bit becomes black.
                    const unsigned char v = sampleAt(line, p.depth, x, 1, 0, true);
                    out[0] = out[1] = out[2] = v;
                    break;
                }
                case SANE_FRAME_RGB:
                    for (int c = 0; c < 3; ++c)
                        out[c] = sampleAt(line, p.depth, x, 3, c, false);
                    break;
                // Separate-channel frames each write only their own component of the pixels the
                // other passes share.
                case SANE_FRAME_RED:
                    out[0] = sampleAt(line, p.depth, x, 1, 0, false);
                    break;
                case SANE_FRAME_GREEN:
                    out[1] = sampleAt(line, p.depth, x, 1, 0, false);
                    break;
                case SANE_FRAME_BLUE:
                    out[2] = sampleAt(line, p.depth, x, 1, 0, false);
                    break;
                // Frame formats not handled here leave the pixel as it was.
                default:
                    break;
                }
            }
        }
    }
    return picture;
}

} // namespace

// The use is returned right away. While a device is open the counter stays above zero, so listing
// then neither restarts nor stops SANE.
QStringList ListScannerSources()
{
    if (!acquireSane())
        return {};
    const QStringList names = deviceNames();
    releaseSane();
    return names;
}

// A list holding just one empty name counts as having no source.
bool HasScannerSource(const QStringList &sources)
{
    return !sources.isEmpty() && !(sources.size() == 1 && sources.first().isEmpty());
}

// Falls back to the first listed device when the name is empty or not installed. Every failure
// returns the use taken by acquireSane before throwing, so the counter stays balanced. On success
// the use passes to the device, whose destructor returns it.
std::unique_ptr<ScannerDevice> ScannerDevice::Open(const QString &name)
{
    if (!acquireSane())
        throw ScannerError(kScannerLoadFailedText);
    const QStringList installed = deviceNames();
    QString chosen = name;
    if (chosen.isEmpty() || !installed.contains(chosen)) {
        if (installed.isEmpty()) {
            releaseSane();
            throw ScannerError(QStringLiteral("Aucun scanner n'est installé."));
        }
        chosen = installed.first();
    }
    SANE_Handle handle = nullptr;
    // The temporary QByteArray lives until the end of the full expression, so constData stays
    // valid for the call.
    const SANE_Status status = sane_open(chosen.toLocal8Bit().constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        releaseSane();
        throw ScannerError(
            QStringLiteral("Impossible d'ouvrir le scanner \"%1\" : %2").arg(chosen, statusText(status)));
    }
    return std::unique_ptr<ScannerDevice>(new ScannerDevice(handle, chosen));
}

ScannerDevice::ScannerDevice(void *handle, const QString &name)
    : m_handle(handle)
    , m_name(name)
{}

// The handle is closed before the use is returned, so sane_exit can only come after sane_close.
ScannerDevice::~ScannerDevice()
{
    sane_close(handleOf(m_handle));
    releaseSane();
}

// Option 0's value is the number of options, the count included, so descriptors are read from
// index 1. A group descriptor is listed as a Group entry, and its title becomes the group of the
// options that follow it until the next group.
QList<ScannerOption> ScannerDevice::options() const
{
    QList<ScannerOption> list;
    SANE_Handle handle = handleOf(m_handle);
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return list;
    QString group;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, i);
        if (!d)
            continue;
        ScannerOption o;
        o.index = i;
        o.title = QString::fromLocal8Bit(d->title ? d->title : "");
        o.description = QString::fromLocal8Bit(d->desc ? d->desc : "");
        if (d->type == SANE_TYPE_GROUP) {
            group = o.title;
            o.type = ScannerOption::Type::Group;
            o.group = group;
            o.settable = false;
            list << o;
            continue;
        }
        o.name = QString::fromLocal8Bit(d->name ? d->name : "");
        o.group = group;
        o.unit = unitText(d->unit);
        o.active = SANE_OPTION_IS_ACTIVE(d->cap);
        o.settable = SANE_OPTION_IS_SETTABLE(d->cap);
        o.advanced = (d->cap & SANE_CAP_ADVANCED) != 0;
        o.automatic = (d->cap & SANE_CAP_AUTOMATIC) != 0;
        switch (d->type) {
        case SANE_TYPE_BOOL:
            o.type = ScannerOption::Type::Bool;
            break;
        case SANE_TYPE_INT:
            o.type = ScannerOption::Type::Int;
            break;
        case SANE_TYPE_FIXED:
            o.type = ScannerOption::Type::Fixed;
            break;
        case SANE_TYPE_STRING:
            o.type = ScannerOption::Type::String;
            break;
        default:
            o.type = ScannerOption::Type::Button;
            break;
        }
        const bool numeric =
            d->type == SANE_TYPE_BOOL || d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED;
        // Number of words in a numeric option, at least 1: a descriptor of size 4 *
        // sizeof(SANE_Word) gives count 4. Strings and buttons count as one value.
        o.count = numeric ? std::max(1, int(d->size / sizeof(SANE_Word))) : 1;
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            const SANE_Range *r = d->constraint.range;
            o.hasRange = true;
            const bool fixed = d->type == SANE_TYPE_FIXED;
            // For Fixed options, range bounds and step are unpacked like values. Int ranges are
            // copied as they are.
            o.minimum = fixed ? SANE_UNFIX(r->min) : r->min;
            o.maximum = fixed ? SANE_UNFIX(r->max) : r->max;
            o.step = fixed ? SANE_UNFIX(r->quant) : r->quant;
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            const SANE_Word *words = d->constraint.word_list;
            // The word list's first element is its length, and the values follow it.
            for (int k = 1; k <= words[0]; ++k)
                o.allowed << wordValue(d->type, words[k]);
        } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
            // The string list ends with a null pointer.
            for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
                o.allowed << QString::fromLocal8Bit(*s);
        }
        // Only options with SANE_CAP_SOFT_DETECT are read. The others keep an invalid value, as do
        // inactive options and buttons.
        const bool readable = (d->cap & SANE_CAP_SOFT_DETECT) != 0;
        if (o.active && readable && d->type != SANE_TYPE_BUTTON && d->size > 0) {
            // The buffer is zero-filled, so a string the device sends without a terminator still
            // ends inside it.
            QByteArray buffer(d->size, '\0');
            if (sane_control_option(handle, i, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) ==
                SANE_STATUS_GOOD) {
                if (d->type == SANE_TYPE_STRING) {
                    o.value = QString::fromLocal8Bit(buffer.constData());
                } else {
                    const auto *words = reinterpret_cast<const SANE_Word *>(buffer.constData());
                    if (o.count == 1) {
                        o.value = wordValue(d->type, words[0]);
                    } else {
                        QVariantList values;
                        for (int k = 0; k < o.count; ++k)
                            values << wordValue(d->type, words[k]);
                        o.value = values;
                    }
                }
            }
        }
        list << o;
    }
    return list;
}

// Names are compared as local 8-bit bytes, and group entries are skipped. The loop starts at 1, so
// a found index is always positive and -1 means not found or an unreadable count. That is why
// callers test index <= 0.
int ScannerDevice::indexOf(const QString &name) const
{
    SANE_Handle handle = handleOf(m_handle);
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    const QByteArray key = name.toLocal8Bit();
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, i);
        if (d && d->type != SANE_TYPE_GROUP && d->name && key == d->name)
            return i;
    }
    return -1;
}

// Reads the whole option list on every call, so the value reflects any setting made since. Unknown
// names give a default ScannerOption, whose name is empty.
ScannerOption ScannerDevice::option(const QString &name) const
{
    const QList<ScannerOption> all = options();
    for (const ScannerOption &o : all)
        if (o.type != ScannerOption::Type::Group && o.name == name)
            return o;
    return {};
}

// The descriptor is fetched again at each call because earlier settings can change an option's
// activity, size or constraint.
void ScannerDevice::setOption(const QString &name, const QVariant &value)
{
    SANE_Handle handle = handleOf(m_handle);
    const int index = indexOf(name);
    const SANE_Option_Descriptor *d = index > 0 ? sane_get_option_descriptor(handle, index) : nullptr;
    if (!d)
        throw ScannerError(QStringLiteral("Le scanner n'a pas de réglage \"%1\".").arg(name));
    if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
        throw ScannerError(QStringLiteral("Le réglage \"%1\" du scanner ne peut pas être changé.").arg(name));
    // A button takes no value, so setting it means pressing it.
    if (d->type == SANE_TYPE_BUTTON) {
        press(name);
        return;
    }
    // At least one word long, so a descriptor of size 0 still gets a buffer the word loop can
    // write.
    QByteArray buffer(std::max<int>(d->size, int(sizeof(SANE_Word))), '\0');
    if (d->type == SANE_TYPE_STRING) {
        // Strings are cut to size - 1 bytes, which keeps the zero that ends them in the
        // zero-filled buffer.
        const QByteArray text = value.toString().toLocal8Bit().left(d->size - 1);
        std::memcpy(buffer.data(), text.constData(), size_t(text.size()));
    } else {
        auto *words = reinterpret_cast<SANE_Word *>(buffer.data());
        // Missing values repeat the last one given: {1, 2} for a count of 4 writes 1, 2, 2, 2, and
        // a single value fills every word. An empty list makes QList::value return an invalid
        // QVariant, so zeros are written.
        const int count = std::max(1, int(d->size / sizeof(SANE_Word)));
        const QVariantList values =
            value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
        for (int k = 0; k < count; ++k)
            words[k] = wordFrom(d->type, values.value(std::min(k, int(values.size()) - 1)));
    }
    // The info flags are not read; the class comment asks callers to read options() again after a
    // change.
    SANE_Int info = 0;
    const SANE_Status status =
        sane_control_option(handle, index, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    if (status != SANE_STATUS_GOOD)
        throw ScannerError(QStringLiteral("Le scanner refuse la valeur \"%1\" du réglage \"%2\" : %3")
                               .arg(value.toString(), name, statusText(status)));
}

// Does not check the option's automatic flag; a device that cannot choose the value refuses with a
// status, which becomes the error.
void ScannerDevice::setAutomatic(const QString &name)
{
    const int index = indexOf(name);
    if (index <= 0)
        throw ScannerError(QStringLiteral("Le scanner n'a pas de réglage \"%1\".").arg(name));
    const SANE_Status status =
        sane_control_option(handleOf(m_handle), index, SANE_ACTION_SET_AUTO, nullptr, nullptr);
    if (status != SANE_STATUS_GOOD)
        throw ScannerError(QStringLiteral("Le scanner ne peut pas choisir lui-même le réglage \"%1\" : %2")
                               .arg(name, statusText(status)));
}

// SANE presses a button through SET_VALUE with no value buffer.
void ScannerDevice::press(const QString &name)
{
    const int index = indexOf(name);
    if (index <= 0)
        throw ScannerError(QStringLiteral("Le scanner n'a pas de réglage \"%1\".").arg(name));
    const SANE_Status status =
        sane_control_option(handleOf(m_handle), index, SANE_ACTION_SET_VALUE, nullptr, nullptr);
    if (status != SANE_STATUS_GOOD)
        deviceFailure(status);
}

// One pass of the outer loop per frame. Three-pass devices send red, green and blue frames, each
// needing its own sane_start, until a frame's last_frame is set.
QImage ScannerDevice::scan()
{
    SANE_Handle handle = handleOf(m_handle);
    std::vector<Frame> frames;
    // One 64 KiB read buffer, reused for every read of every frame.
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        SANE_Status status = sane_start(handle);
        // A cancellation, whether from cancel() or from the device, ends the scan with a null
        // picture instead of an error.
        if (status == SANE_STATUS_CANCELLED) {
            sane_cancel(handle);
            return {};
        }
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(handle);
            deviceFailure(status);
        }
        Frame frame;
        status = sane_get_parameters(handle, &frame.parameters);
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(handle);
            deviceFailure(status);
        }
        // A page beyond what the program stores is refused before it is read.
        if (qint64(frame.parameters.pixels_per_line) * std::max(frame.parameters.lines, 0) >
            kMaxPicturePixels) {
            sane_cancel(handle);
            CheckPictureSize(QString(), frame.parameters.pixels_per_line, frame.parameters.lines);
        }
        // Space is reserved only when the height is known.
        if (frame.parameters.lines > 0 && frame.parameters.bytes_per_line > 0)
            frame.bytes.reserve(qsizetype(frame.parameters.lines) * frame.parameters.bytes_per_line);
        for (;;) {
            SANE_Int length = 0;
            status = sane_read(handle, buffer.data(), SANE_Int(buffer.size()), &length);
            if (status == SANE_STATUS_EOF)
                break;
            if (status == SANE_STATUS_CANCELLED) {
                sane_cancel(handle);
                return {};
            }
            if (status != SANE_STATUS_GOOD) {
                sane_cancel(handle);
                deviceFailure(status);
            }
            frame.bytes.append(reinterpret_cast<const char *>(buffer.data()), length);
            // A hand scanner does not say its height: stop it once the lines
            // already read make a page beyond what the program stores.
            if (frame.parameters.lines < 0 && frame.parameters.bytes_per_line > 0) {
                const qint64 lines = frame.bytes.size() / frame.parameters.bytes_per_line;
                if (qint64(frame.parameters.pixels_per_line) * lines > kMaxPicturePixels) {
                    sane_cancel(handle);
                    CheckPictureSize(QString(), frame.parameters.pixels_per_line, lines);
                }
            }
        }
        // last_frame is read before the frame is moved into the list.
        const bool last = frame.parameters.last_frame;
        frames.push_back(std::move(frame));
        if (last)
            break;
    }
    // One image only: ending the scan here refuses the feeder's next pages.
    sane_cancel(handle);
    return framesToPicture(frames);
}

// Calls sane_cancel on the handle; the running scan() then sees SANE_STATUS_CANCELLED and returns
// a null picture.
void ScannerDevice::cancel()
{
    sane_cancel(handleOf(m_handle));
}

// The unique_ptr closes the device and returns its SANE use on every way out: a dialog that gives
// up, a finished scan or a thrown ScannerError. The options dialog is shown only when ShowTwainUI
// is on and a dialog was passed.
QImage AcquireScan(const Settings &settings, const ScannerOptionsDialog &showOptions)
{
    std::unique_ptr<ScannerDevice> device = ScannerDevice::Open(settings.TwainSource);
    if (settings.ShowTwainUI && showOptions && !showOptions(*device))
        return {};
    return device->scan();
}
