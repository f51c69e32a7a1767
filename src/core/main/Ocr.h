#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

// The language data the recogniser reads: French first, English second.
inline const QString kOcrLanguages = QStringLiteral("fra+eng");

// The largest picture read as it is: an A3 page at 300 dpi (297 x 420 mm),
// either way round. A larger one is reduced to fit first.
constexpr int kOcrMaxShortSide = 3508;
constexpr int kOcrMaxLongSide = 4961;

// The factor (at most 1) that brings a width x height picture within A3 at
// 300 dpi, either way round.
double OcrReductionFactor(int width, int height);

// What one page gave: its text, or why it could not be read (French).
struct OcrResult
{
    bool ok = false;
    QString text;
    QString reason;
};

// The folder of the recogniser's language data: TESSDATA_PREFIX when it is
// set, the system's folder otherwise.
QString OcrDataPath();

// One Tesseract recogniser, loaded once and reused page after page. The
// engine and page segmentation are those of `tesseract IMAGE out -l fra+eng`
// (default engine, automatic page segmentation), so that a picture gives the
// same text as the command. Not shared between threads: each thread takes
// its own through ForThisThread().
class OcrEngine
{
public:
    OcrEngine();
    ~OcrEngine();
    OcrEngine(const OcrEngine &) = delete;
    OcrEngine &operator=(const OcrEngine &) = delete;

    // The text of an encoded picture (JPEG, PNG, BMP, TIFF...), decoded by
    // Leptonica as the command decodes it; a picture larger than A3 at
    // 300 dpi is reduced first. A damaged JPEG (data missing or corrupt) is
    // decoded by libjpeg without a word on the error output and read as
    // far as it goes.
    OcrResult readEncoded(const QByteArray &bytes);
    // The text of a picture in memory (a rendered PDF page) at `dpi` (0:
    // unknown, estimated from the text).
    OcrResult readImage(const QImage &image, int dpi);

    // The recogniser of the calling thread, made on its first use.
    static OcrEngine &ForThisThread();

private:
    bool ready(QString &reason);
    OcrResult recognise();

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_initialised = false;
    QString m_initError;
};
