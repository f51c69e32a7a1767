#pragma once

#include <QImage>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>

// A 24-bit picture of noise with flat blocks: flat areas are where the
// extended-precision arithmetic of the resampling differs from a plain
// double computation, noise is where every weight matters.
inline QImage TestPicture(int width, int height, quint32 seed)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool flat = ((x / 7) + (y / 5)) % 3 == 0;
            for (int c = 0; c < 3; ++c)
                line[x * 3 + c] = flat ? uchar(40 * c + 17 * ((x / 7) % 5)) : uchar(random.bounded(256));
        }
    }
    return picture;
}

// The resampling written straight from its definition, one pixel at a
// time, for comparison with the optimised routine: sample coordinates,
// fractions, weights and their sum stored as doubles; channel sums and the
// division in long double; truncation toward zero.
inline QImage ReferenceResample(const QImage &source, int newWidth, int newHeight)
{
    const int sw = source.width();
    const int sh = source.height();
    QImage dest(newWidth, newHeight, QImage::Format_RGB888);
    for (int y = 0; y < newHeight; ++y) {
        for (int x = 0; x < newWidth; ++x) {
            double sx = double((long double)(sw * x) / newWidth - 0.5L);
            double sy = double((long double)(sh * y) / newHeight - 0.5L);
            sx = sx < 0 ? 0 : (sx > sw - 1 ? sw - 1 : sx);
            sy = sy < 0 ? 0 : (sy > sh - 1 ? sh - 1 : sy);
            uchar *out = dest.scanLine(y) + x * 3;
            const int x0 = int(std::floor(sx));
            const int y0 = int(std::floor(sy));
            const double dx = sx - x0;
            const double dy = sy - y0;
            auto px = [&](int px, int py, int c) { return source.constScanLine(py)[px * 3 + c]; };
            for (int c = 0; c < 3; ++c) {
                if (dx == 0 && dy == 0) {
                    out[c] = px(x0, y0, c);
                } else if (dx != 0 && dy != 0) {
                    const long double ldx = dx, ldy = dy;
                    const double w1 = double(1.0L / sqrtl(ldx * ldx + ldy * ldy));
                    const double w2 = double(1.0L / sqrtl((1 - ldx) * (1 - ldx) + ldy * ldy));
                    const double w3 = double(1.0L / sqrtl(ldx * ldx + (1 - ldy) * (1 - ldy)));
                    const double w4 = double(1.0L / sqrtl((1 - ldx) * (1 - ldx) + (1 - ldy) * (1 - ldy)));
                    const double sum = double((long double)w1 + w2 + w3 + w4);
                    const long double n =
                        (long double)px(x0, y0, c) * w1 + (long double)px(x0 + 1, y0, c) * w2 +
                        (long double)px(x0, y0 + 1, c) * w3 + (long double)px(x0 + 1, y0 + 1, c) * w4;
                    out[c] = uchar(int(n / sum));
                } else if (dx != 0) {
                    const double w1 = double(1.0L / (long double)dx);
                    const double w2 = double(1.0L / (1.0L - dx));
                    const double sum = double((long double)w1 + w2);
                    const long double n =
                        (long double)px(x0, y0, c) * w1 + (long double)px(x0 + 1, y0, c) * w2;
                    out[c] = uchar(int(n / sum));
                } else {
                    const double w1 = double(1.0L / (long double)dy);
                    const double w2 = double(1.0L / (1.0L - dy));
                    const double sum = double((long double)w1 + w2);
                    const long double n =
                        (long double)px(x0, y0, c) * w1 + (long double)px(x0, y0 + 1, c) * w2;
                    out[c] = uchar(int(n / sum));
                }
            }
        }
    }
    return dest;
}

// Rows of a picture that are entirely white.
inline bool IsWhiteRow(const QImage &picture, int y)
{
    const uchar *line = picture.constScanLine(y);
    for (int i = 0; i < picture.width() * 3; ++i)
        if (line[i] != 255)
            return false;
    return true;
}

inline bool IsWhiteColumn(const QImage &picture, int x)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int c = 0; c < 3; ++c)
            if (picture.constScanLine(y)[x * 3 + c] != 255)
                return false;
    return true;
}

// Byte equality of the pixels of two 24-bit pictures (padding ignored).
inline bool SamePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}
