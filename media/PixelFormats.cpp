#include "media/PixelFormats.h"
#include "base/SimdClones.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// The matrices, limited range, in 16.16 fixed point. BT.601:
//   R = 1.164383 (Y - 16) + 1.596027 (V - 128)
//   G = 1.164383 (Y - 16) - 0.391762 (U - 128) - 0.812968 (V - 128)
//   B = 1.164383 (Y - 16) + 2.017232 (U - 128)
//   Y =  16 + 0.256788 R + 0.504129 G + 0.097906 B
//   U = 128 - 0.148223 R - 0.290993 G + 0.439216 B
//   V = 128 + 0.439216 R - 0.367788 G - 0.071427 B
// BT.709 the same from its luma weights (0.2126, 0.7152, 0.0722).
struct Coefficients {
    int yScale, rv, gu, gv, bu; // towards RGB
    int yr, yg, yb, ur, ug, ub, vr, vg, vb; // towards YUV
};
constexpr int fixed(double v) { return int(v * 65536.0 + (v >= 0 ? 0.5 : -0.5)); }
constexpr Coefficients fromWeights(double kr, double kb)
{
    const double kg = 1.0 - kr - kb, ys = 219.0 / 255.0, cs = 224.0 / 255.0;
    const double ru = 2.0 * (1.0 - kb), rv = 2.0 * (1.0 - kr);
    return {fixed(1.0 / ys),
            fixed(rv / cs),
            fixed(kb * ru / kg / cs),
            fixed(kr * rv / kg / cs),
            fixed(ru / cs),
            fixed(ys * kr),
            fixed(ys * kg),
            fixed(ys * kb),
            fixed(-cs * kr / ru),
            fixed(-cs * kg / ru),
            fixed(cs * 0.5),
            fixed(cs * 0.5),
            fixed(-cs * kg / rv),
            fixed(-cs * kb / rv)};
}
constexpr Coefficients kBt601 = {76309, 104597, 25675, 53279, 132201, 16829, 33039, 6416,
                                 -9714, -19071, 28784, 28784, -24103, -4681};
constexpr Coefficients kBt709 = fromWeights(0.2126, 0.0722);
static_assert(fromWeights(0.299, 0.114).yr == kBt601.yr && fromWeights(0.299, 0.114).rv == kBt601.rv);

const Coefficients &coefficients(YuvMatrix matrix) { return matrix == YuvMatrix::Bt709 ? kBt709 : kBt601; }
constexpr int kHalf = 1 << 15;

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline QRgb rgbFromYuv(const Coefficients &k, int y, int u, int v)
{
    const int c = k.yScale * (y - 16) + kHalf, d = u - 128, e = v - 128;
    const int r = clampByte((c + k.rv * e) >> 16);
    const int g = clampByte((c - k.gu * d - k.gv * e) >> 16);
    const int b = clampByte((c + k.bu * d) >> 16);
    return 0xff000000u | QRgb(r) << 16 | QRgb(g) << 8 | QRgb(b);
}

inline uchar lumaFromRgb(const Coefficients &k, QRgb p)
{
    return uchar(clampByte(16 + ((k.yr * qRed(p) + k.yg * qGreen(p) + k.yb * qBlue(p) + kHalf) >> 16)));
}

// From the sums of four pixels' channels: the 2 x 2 average folds into the
// shift.
inline uchar chromaFromSums(int coefR, int coefG, int coefB, int r4, int g4, int b4)
{
    return uchar(clampByte((coefR * r4 + coefG * g4 + coefB * b4 + (128 << 18) + (1 << 17)) >> 18));
}

struct Planes {
    int width, height, chromaWidth, chromaHeight;
    std::size_t ySize, cSize;
};

Planes planesOf(int width, int height)
{
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    return {width, height, cw, ch, std::size_t(width) * std::size_t(height), std::size_t(cw) * std::size_t(ch)};
}

// Runs body(firstChromaRow, endChromaRow) over [0, chromaRows) in up to
// `threads` bands; the calling thread takes the last band.
template <class Body>
void overChromaRows(int chromaRows, int threads, const Body &body)
{
    const int bands = std::clamp(threads, 1, std::max(1, chromaRows));
    if (bands == 1) {
        body(0, chromaRows);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(bands - 1));
    auto bandStart = [&](int i) { return int(std::int64_t(chromaRows) * i / bands); };
    for (int i = 0; i + 1 < bands; ++i)
        helpers.emplace_back([&, i] { body(bandStart(i), bandStart(i + 1)); });
    body(bandStart(bands - 1), chromaRows);
    for (std::thread &t : helpers)
        t.join();
}

// One row towards RGB32 from its luma and the chroma terms widened to every
// pixel: straight arithmetic, in SIMD lanes where the processor has them.
MIRLONDA_VECTOR_CLONES void rgbRow(const uchar *__restrict luma, const int *__restrict red,
                                                              const int *__restrict green, const int *__restrict blue,
                                                              QRgb *__restrict out, int width, int yScale)
{
    for (int x = 0; x < width; ++x) {
        const int c = yScale * (luma[x] - 16) + kHalf;
        const int r = std::clamp((c + red[x]) >> 16, 0, 255);
        const int g = std::clamp((c + green[x]) >> 16, 0, 255);
        const int b = std::clamp((c + blue[x]) >> 16, 0, 255);
        out[x] = 0xff000000u | QRgb(r) << 16 | QRgb(g) << 8 | QRgb(b);
    }
}

MIRLONDA_VECTOR_CLONES void lumaRow(const QRgb *__restrict row, uchar *__restrict luma,
                                                               int width, int kYr, int kYg, int kYb)
{
    for (int x = 0; x < width; ++x) {
        const QRgb px = row[x];
        const int r = int(px >> 16 & 0xff), g = int(px >> 8 & 0xff), b = int(px & 0xff);
        luma[x] = uchar(std::clamp(16 + ((kYr * r + kYg * g + kYb * b + kHalf) >> 16), 0, 255));
    }
}

} // namespace

QString yuv420pDecodeFilter(int width, int height)
{
    return QStringLiteral("scale=%1:%2:out_color_matrix=bt601:out_range=tv,format=yuv420p").arg(width).arg(height);
}

std::size_t yuv420pFrameBytes(int width, int height)
{
    const Planes p = planesOf(width, height);
    return p.ySize + 2 * p.cSize;
}

void yuv420pToRgb32(const uchar *yuv, QImage &image, int threads, YuvMatrix matrix)
{
    const Coefficients &k = coefficients(matrix);
    const Planes p = planesOf(image.width(), image.height());
    const uchar *yPlane = yuv, *uPlane = yuv + p.ySize, *vPlane = uPlane + p.cSize;
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    overChromaRows(p.chromaHeight, threads, [&](int first, int end) {
        // The chroma terms of one chroma row, widened to every pixel, so the
        // loop over the pixels is straight arithmetic the compiler can
        // vectorise.
        std::vector<int> red(std::size_t(p.width)), green(red.size()), blue(red.size());
        for (int cy = first; cy < end; ++cy) {
            const uchar *u = uPlane + std::size_t(cy) * p.chromaWidth;
            const uchar *v = vPlane + std::size_t(cy) * p.chromaWidth;
            for (int x = 0; x < p.width; ++x) {
                const int d = u[x >> 1] - 128, e = v[x >> 1] - 128;
                red[std::size_t(x)] = k.rv * e;
                green[std::size_t(x)] = -k.gu * d - k.gv * e;
                blue[std::size_t(x)] = k.bu * d;
            }
            for (int y = 2 * cy; y < std::min(2 * cy + 2, p.height); ++y) {
                rgbRow(yPlane + std::size_t(y) * p.width, red.data(), green.data(), blue.data(),
                       reinterpret_cast<QRgb *>(bits + stride * y), p.width, k.yScale);
            }
        }
    });
}

void rgb32ToYuv420p(const QImage &image, uchar *yuv, int threads, YuvMatrix matrix)
{
    const Coefficients &k = coefficients(matrix);
    const Planes p = planesOf(image.width(), image.height());
    uchar *yPlane = yuv, *uPlane = yuv + p.ySize, *vPlane = uPlane + p.cSize;
    const uchar *bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    overChromaRows(p.chromaHeight, threads, [&](int first, int end) {
        for (int cy = first; cy < end; ++cy) {
            const int y0 = 2 * cy, y1 = std::min(y0 + 1, p.height - 1);
            const auto *row0 = reinterpret_cast<const QRgb *>(bits + stride * y0);
            const auto *row1 = reinterpret_cast<const QRgb *>(bits + stride * y1);
            for (int y = y0; y <= y1; ++y)
                lumaRow(y == y0 ? row0 : row1, yPlane + std::size_t(y) * p.width, p.width, k.yr, k.yg, k.yb);
            uchar *u = uPlane + std::size_t(cy) * p.chromaWidth;
            uchar *v = vPlane + std::size_t(cy) * p.chromaWidth;
            for (int cx = 0; cx < p.chromaWidth; ++cx) {
                const int x0 = 2 * cx, x1 = std::min(x0 + 1, p.width - 1);
                const QRgb a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
                const int r4 = qRed(a) + qRed(b) + qRed(c) + qRed(d);
                const int g4 = qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d);
                const int b4 = qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d);
                u[cx] = chromaFromSums(k.ur, k.ug, k.ub, r4, g4, b4);
                v[cx] = chromaFromSums(k.vr, k.vg, k.vb, r4, g4, b4);
            }
        }
    });
}

void yuv420pToRgb32Reference(const uchar *yuv, QImage &image, YuvMatrix matrix)
{
    const Coefficients &k = coefficients(matrix);
    const Planes p = planesOf(image.width(), image.height());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::size_t c = std::size_t(y / 2) * p.chromaWidth + std::size_t(x / 2);
            image.setPixel(x, y,
                           rgbFromYuv(k, yuv[std::size_t(y) * p.width + x], yuv[p.ySize + c], yuv[p.ySize + p.cSize + c]));
        }
}

void rgb32ToYuv420pReference(const QImage &image, uchar *yuv, YuvMatrix matrix)
{
    const Coefficients &k = coefficients(matrix);
    const Planes p = planesOf(image.width(), image.height());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            yuv[std::size_t(y) * p.width + x] = lumaFromRgb(k, image.pixel(x, y));
    for (int cy = 0; cy < p.chromaHeight; ++cy)
        for (int cx = 0; cx < p.chromaWidth; ++cx) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb px = image.pixel(std::min(2 * cx + dx, p.width - 1),
                                                std::min(2 * cy + dy, p.height - 1));
                    r += qRed(px);
                    g += qGreen(px);
                    b += qBlue(px);
                }
            const std::size_t c = std::size_t(cy) * p.chromaWidth + std::size_t(cx);
            yuv[p.ySize + c] = chromaFromSums(k.ur, k.ug, k.ub, r, g, b);
            yuv[p.ySize + p.cSize + c] = chromaFromSums(k.vr, k.vg, k.vb, r, g, b);
        }
}
