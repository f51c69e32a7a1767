#include "main/Ocr.h"
#include "main/Picture.h"

#include "main/Jpeg.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <mutex>
#include <vector>

#include <jpeglib.h>

namespace {

// Leptonica tells its failures on the error output, in English: ours are
// told in French by whoever reads the result.
void quietLeptonica()
{
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

// A Leptonica picture released at the end of the scope.
class PixHolder
{
public:
    explicit PixHolder(PIX *pix = nullptr)
        : m_pix(pix)
    {}
    ~PixHolder() { reset(); }
    PixHolder(const PixHolder &) = delete;
    PixHolder &operator=(const PixHolder &) = delete;
    PIX *get() const { return m_pix; }
    void reset(PIX *pix = nullptr)
    {
        if (m_pix)
            pixDestroy(&m_pix);
        m_pix = pix;
    }

private:
    PIX *m_pix;
};

// A JPEG decoded by ourselves, silently: its pixels, its resolution, and
// whether libjpeg had to make up for damaged data.
struct CheckedJpeg
{
    bool decoded = false;
    bool damaged = false;
    QImage picture;
    int dpi = 0;
};

struct SilentJpegErrors
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<SilentJpegErrors *>(info->err)->jump, 1);
}

// Warnings (level -1) are counted by libjpeg itself; none is printed.
void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// The power of two (at most 8) by which a JPEG is decoded reduced: the
// largest that keeps it at least as large as the recogniser reads it.
int jpegReduction(int width, int height)
{
    const double factor = OcrReductionFactor(width, height);
    int reduction = 1;
    while (reduction < 8 && factor * reduction * 2 <= 1.0)
        reduction *= 2;
    return reduction;
}

// Decodes a JPEG in memory (reduced as jpegReduction says), keeping the
// pixels only when it is damaged: a sound JPEG is read by Leptonica as the
// command reads it.
CheckedJpeg checkJpeg(const QByteArray &bytes)
{
    CheckedJpeg checked;
    jpeg_decompress_struct info;
    SilentJpegErrors errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegFailed;
    errors.pub.emit_message = jpegMessage;
    // No object with a destructor lives between setjmp and the jumps.
    QImage *picture = new QImage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        delete picture;
        return checked;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const int reduction = jpegReduction(int(info.image_width), int(info.image_height));
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = unsigned(reduction);
    jpeg_start_decompress(&info);
    *picture = QImage(int(info.output_width), int(info.output_height),
                      info.output_components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    checked.decoded = true;
    checked.damaged = errors.pub.num_warnings > 0;
    if (info.density_unit == 1)
        checked.dpi = info.Y_density / reduction;
    else if (info.density_unit == 2)
        checked.dpi = int(std::lround(info.Y_density * 2.54)) / reduction;
    jpeg_destroy_decompress(&info);
    if (checked.damaged)
        checked.picture = *picture;
    delete picture;
    return checked;
}

const char *kUnreadablePicture = "Image illisible : format inconnu ou fichier endommagé.";

} // namespace

double OcrReductionFactor(int width, int height)
{
    const int shortSide = std::min(width, height);
    const int longSide = std::max(width, height);
    if (shortSide <= kOcrMaxShortSide && longSide <= kOcrMaxLongSide)
        return 1.0;
    return std::min(double(kOcrMaxShortSide) / shortSide, double(kOcrMaxLongSide) / longSide);
}

QString OcrDataPath()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return QDir(prefix).absolutePath() + QLatin1Char('/');
    for (const char *folder :
         {"/usr/share/tesseract-ocr/5/tessdata/", "/usr/share/tesseract-ocr/4.00/tessdata/",
          "/usr/share/tessdata/", "/usr/local/share/tessdata/"})
        if (QFileInfo::exists(QLatin1String(folder) + QStringLiteral("fra.traineddata")))
            return QLatin1String(folder);
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/");
}

OcrEngine::OcrEngine()
    : m_api(std::make_unique<tesseract::TessBaseAPI>())
{
    quietLeptonica();
}

OcrEngine::~OcrEngine()
{
    if (m_api)
        m_api->End();
}

OcrEngine &OcrEngine::ForThisThread()
{
    thread_local std::unique_ptr<OcrEngine> engine;
    if (!engine)
        engine = std::make_unique<OcrEngine>();
    return *engine;
}

bool OcrEngine::ready(QString &reason)
{
    if (m_initialised)
        return true;
    if (!m_initError.isEmpty()) {
        reason = m_initError;
        return false;
    }
    const QString path = OcrDataPath();
    // The recogniser's own messages (resolution estimates, warnings) would
    // reach the error output in English.
#ifdef Q_OS_WIN
    const char *nowhere = "NUL";
#else
    const char *nowhere = "/dev/null";
#endif
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{nowhere};
    // As the command does: the default engine and automatic page segmentation.
    if (m_api->Init(QFile::encodeName(path).constData(), kOcrLanguages.toLatin1().constData(),
                    tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0) {
        m_initError = QStringLiteral("Les données de reconnaissance du texte (%1) sont introuvables dans "
                                     "\"%2\" (paquets tesseract-ocr-fra et tesseract-ocr-eng).")
                          .arg(kOcrLanguages, QDir::toNativeSeparators(path));
        reason = m_initError;
        return false;
    }
    m_api->SetPageSegMode(tesseract::PSM_AUTO);
    m_initialised = true;
    return true;
}

OcrResult OcrEngine::recognise()
{
    OcrResult result;
    if (m_api->Recognize(nullptr) != 0) {
        result.reason = QStringLiteral("La reconnaissance du texte a échoué sur cette image.");
        m_api->Clear();
        return result;
    }
    char *text = m_api->GetUTF8Text();
    m_api->Clear();
    if (!text) {
        result.reason = QStringLiteral("La reconnaissance du texte a échoué sur cette image.");
        return result;
    }
    result.text = QString::fromUtf8(text);
    delete[] text;
    result.ok = true;
    return result;
}

OcrResult OcrEngine::readEncoded(const QByteArray &bytes)
{
    OcrResult result;
    {
        // The sides the picture declares, before anything is decoded.
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader header(&buffer); // opens the buffer itself
        const QSize declared = header.size();
        if (declared.isValid()) {
            try {
                CheckPictureSize(QString(), declared.width(), declared.height());
            } catch (const std::exception &e) {
                result.reason = QString::fromUtf8(e.what());
                return result;
            }
        }
    }
    if (!ready(result.reason))
        return result;
    if (bytes.startsWith("\xFF\xD8")) {
        // libjpeg prints its warnings about damaged data on the error
        // output, where Leptonica leaves them: a damaged JPEG is decoded
        // here, silently, and a sound one by Leptonica as the command does.
        const CheckedJpeg checked = checkJpeg(bytes);
        if (!checked.decoded) {
            result.reason = QString::fromUtf8(kUnreadablePicture);
            return result;
        }
        if (checked.damaged)
            return readImage(checked.picture, checked.dpi);
    }
    if (LooksLikePng(bytes)) {
        // The same for libpng: a PNG that warns is decoded here, quietly.
        PngPicture png;
        try {
            png = DecodePng(bytes, QString());
        } catch (const std::runtime_error &e) {
            result.reason = QString::fromUtf8(e.what());
            return result;
        }
        if (png.damaged)
            return readImage(png.picture, 0);
    }
    const auto *data = reinterpret_cast<const l_uint8 *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, colormap = 0;
    if (bytes.isEmpty() ||
        pixReadHeaderMem(data, size, &format, &width, &height, &bps, &spp, &colormap) != 0 || width <= 0 ||
        height <= 0) {
        result.reason = QString::fromUtf8(kUnreadablePicture);
        return result;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide || qint64(width) * height > kMaxPicturePixels) {
        result.reason = PictureTooLargeText(QString(), width, height);
        return result;
    }
    const double factor = OcrReductionFactor(width, height);
    const int reduction = jpegReduction(width, height);
    PixHolder pix;
    if (factor < 1.0 && format == IFF_JFIF_JPEG) {
        // A huge scan is decoded at a half, quarter or eighth of its size
        // straight away rather than whole.
        l_int32 warnings = 0;
        pix.reset(pixReadMemJpeg(data, size, 0, reduction, &warnings, 0));
    } else {
        pix.reset(pixReadMem(data, size));
    }
    if (!pix.get()) {
        result.reason = QString::fromUtf8(kUnreadablePicture);
        return result;
    }
    const int readWidth = pixGetWidth(pix.get());
    const int readHeight = pixGetHeight(pix.get());
    const double scale = OcrReductionFactor(readWidth, readHeight);
    if (scale < 1.0) {
        PIX *reduced = pixScale(pix.get(), float(scale), float(scale));
        if (!reduced) {
            result.reason = QStringLiteral("Image trop grande pour être réduite avant la reconnaissance.");
            return result;
        }
        // The resolution follows the size, so that the text keeps its scale.
        const double shrink = double(pixGetWidth(reduced)) / width;
        const l_int32 xres = pixGetXRes(pix.get());
        const l_int32 yres = pixGetYRes(pix.get());
        if (xres > 0 && yres > 0)
            pixSetResolution(reduced, l_int32(std::lround(xres * shrink)),
                             l_int32(std::lround(yres * shrink)));
        pix.reset(reduced);
    }
    m_api->SetImage(pix.get());
    return recognise();
}

OcrResult OcrEngine::readImage(const QImage &image, int dpi)
{
    OcrResult result;
    if (!ready(result.reason))
        return result;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        result.reason = QString::fromUtf8(kUnreadablePicture);
        return result;
    }
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const double scale = OcrReductionFactor(grey.width(), grey.height());
    if (scale < 1.0) {
        grey = grey.scaled(int(grey.width() * scale), int(grey.height() * scale), Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
        if (dpi > 0)
            dpi = std::max(1, int(std::lround(dpi * scale)));
    }
    m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Without a resolution the recogniser estimates it from the text, as for a file.
    if (dpi > 0)
        m_api->SetSourceResolution(dpi);
    return recognise();
}
