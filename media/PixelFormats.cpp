#include "media/PixelFormats.h"
#include "base/SimdClones.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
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

MIRLONDA_VECTOR_CLONES void lumaRow(const QRgb *__restrict row, uchar *__restrict luma,
                                                               int width, int kYr, int kYg, int kYb)
{
    for (int x = 0; x < width; ++x) {
        const QRgb px = row[x];
        const int r = int(px >> 16 & 0xff), g = int(px >> 8 & 0xff), b = int(px & 0xff);
        luma[x] = uchar(std::clamp(16 + ((kYr * r + kYg * g + kYb * b + kHalf) >> 16), 0, 255));
    }
}

// The chroma of one chroma row from its two picture rows (the same row
// twice on an odd bottom edge): the channels of each column summed over the
// two rows, then over each pair of columns (the last column twice on an odd
// right edge), in straight loops the compiler can vectorise. `sums` holds
// 3 * (width + 1) ints.
MIRLONDA_VECTOR_CLONES void columnSums(const QRgb *__restrict row0, const QRgb *__restrict row1, int *__restrict red,
                                       int *__restrict green, int *__restrict blue, int width)
{
    for (int x = 0; x < width; ++x) {
        const QRgb a = row0[x], b = row1[x];
        red[x] = int(a >> 16 & 0xff) + int(b >> 16 & 0xff);
        green[x] = int(a >> 8 & 0xff) + int(b >> 8 & 0xff);
        blue[x] = int(a & 0xff) + int(b & 0xff);
    }
}
MIRLONDA_VECTOR_CLONES void chromaFromColumnSums(const int *__restrict red, const int *__restrict green,
                                                 const int *__restrict blue, uchar *__restrict u, uchar *__restrict v,
                                                 int pairs, Coefficients k)
{
    for (int cx = 0; cx < pairs; ++cx) {
        const int r4 = red[2 * cx] + red[2 * cx + 1], g4 = green[2 * cx] + green[2 * cx + 1],
                  b4 = blue[2 * cx] + blue[2 * cx + 1];
        u[cx] = chromaFromSums(k.ur, k.ug, k.ub, r4, g4, b4);
        v[cx] = chromaFromSums(k.vr, k.vg, k.vb, r4, g4, b4);
    }
}
void chromaRow(const QRgb *row0, const QRgb *row1, uchar *u, uchar *v, int width, const Coefficients &k, int *sums)
{
    int *red = sums, *green = red + width + 1, *blue = green + width + 1;
    columnSums(row0, row1, red, green, blue, width);
    if (width % 2) {
        red[width] = red[width - 1];
        green[width] = green[width - 1];
        blue[width] = blue[width - 1];
    }
    chromaFromColumnSums(red, green, blue, u, v, (width + 1) / 2, k);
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

void rgb32ToYuv420p(const QImage &image, uchar *yuv, int threads, YuvMatrix matrix)
{
    const Coefficients &k = coefficients(matrix);
    const Planes p = planesOf(image.width(), image.height());
    uchar *yPlane = yuv, *uPlane = yuv + p.ySize, *vPlane = uPlane + p.cSize;
    const uchar *bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    overChromaRows(p.chromaHeight, threads, [&](int first, int end) {
        std::vector<int> sums(3 * (std::size_t(p.width) + 1));
        for (int cy = first; cy < end; ++cy) {
            const int y0 = 2 * cy, y1 = std::min(y0 + 1, p.height - 1);
            const auto *row0 = reinterpret_cast<const QRgb *>(bits + stride * y0);
            const auto *row1 = reinterpret_cast<const QRgb *>(bits + stride * y1);
            for (int y = y0; y <= y1; ++y)
                lumaRow(y == y0 ? row0 : row1, yPlane + std::size_t(y) * p.width, p.width, k.yr, k.yg, k.yb);
            chromaRow(row0, row1, uPlane + std::size_t(cy) * p.chromaWidth, vPlane + std::size_t(cy) * p.chromaWidth,
                      p.width, k, sums.data());
        }
    });
}

namespace {

// Towards RGB, for a matrix and range: R = (Y - yOffset) yScale + rv (V - 128),
// and so on, in 16.16 fixed point.
struct DecodeCoefficients {
    int yOffset, yScale, rv, gu, gv, bu;
};
DecodeCoefficients decodeCoefficients(YuvMatrix matrix, YuvRange range)
{
    const double kr = matrix == YuvMatrix::Bt709 ? 0.2126 : 0.299, kb = matrix == YuvMatrix::Bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    const bool full = range == YuvRange::Full;
    const double ys = full ? 1.0 : 219.0 / 255.0, cs = full ? 1.0 : 224.0 / 255.0;
    const double ru = 2.0 * (1.0 - kb), rv = 2.0 * (1.0 - kr);
    return {full ? 0 : 16, fixed(1.0 / ys), fixed(rv / cs), fixed(kb * ru / kg / cs), fixed(kr * rv / kg / cs),
            fixed(ru / cs)};
}

// Chroma towards RGB is carried in sixteenths of a level (kChromaBits),
// between the passes in 128ths, as ffmpeg's scaler carries it in 15 bits.
constexpr int kChromaBits = 4;
constexpr int kPassBits = 7;
constexpr int kWeightBits = 14;

// The weights that make `outputs` chroma samples of `inputs` (twice as
// many, or as many): ffmpeg's bicubic (B = 0, C = 0.6), each sample at the
// centre of the two pixels it covers. Output i takes the samples first[i]
// .. first[i] + 3, counted from two before the edge (the rows and columns
// outside the picture repeat its edge). Where the scaler's filter reaches
// before the first sample, it drops the farthest tap and spreads its weight
// over the others; at the far end the taps fold onto the last sample.
struct Interpolation {
    std::vector<int> first;
    std::vector<std::array<int, 4>> weights; // summing to 1 << kWeightBits
};
double bicubic(double x)
{
    constexpr double B = 0.0, C = 0.6;
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
    if (x < 2.0)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
    return 0.0;
}
Interpolation doubling(int outputs)
{
    Interpolation in;
    in.first.resize(std::size_t(outputs));
    in.weights.resize(std::size_t(outputs));
    for (int i = 0; i < outputs; ++i) {
        const double centre = (i + 0.5) / 2.0 - 0.5;
        const int j0 = int(std::floor(centre)) - 1;
        std::array<double, 4> w{};
        double sum = 0;
        for (int t = 0; t < 4; ++t) {
            const double distance = std::fabs(centre - (j0 + t));
            w[std::size_t(t)] = j0 + t < 0 && distance > 1.5 ? 0.0 : bicubic(distance);
            sum += w[std::size_t(t)];
        }
        std::array<int, 4> q{};
        int total = 0, largest = 0;
        for (int t = 0; t < 4; ++t) {
            q[std::size_t(t)] = int(std::lround(w[std::size_t(t)] / sum * (1 << kWeightBits)));
            total += q[std::size_t(t)];
            if (q[std::size_t(t)] > q[std::size_t(largest)])
                largest = t;
        }
        q[std::size_t(largest)] += (1 << kWeightBits) - total;
        in.first[std::size_t(i)] = j0 + 2;
        in.weights[std::size_t(i)] = q;
    }
    return in;
}

struct YuvPlanes {
    int width, height, chromaWidth, chromaHeight;
    bool halfWidth, halfHeight;
    std::size_t ySize, cSize;
};
YuvPlanes yuvPlanesOf(int width, int height, ChromaLayout chroma)
{
    const bool halfWidth = chroma != ChromaLayout::Yuv444, halfHeight = chroma == ChromaLayout::Yuv420;
    const int cw = halfWidth ? (width + 1) / 2 : width, ch = halfHeight ? (height + 1) / 2 : height;
    return {width,      height,     cw, ch, halfWidth, halfHeight, std::size_t(width) * std::size_t(height),
            std::size_t(cw) * std::size_t(ch)};
}

// One chroma row across the picture's width, in 128ths: interpolated from
// the row's samples (`padded`: two repeated at either end) where the
// chroma is half as wide, with the scaler's clip at the top of its 15 bits.
// Away from the first pixels every even pixel takes the same four weights,
// and every odd one the same four (`even`, `odd`); the first few take their
// own, from the table.
inline short widened(int sum)
{
    return short(std::min((sum + (1 << (kWeightBits - kPassBits - 1))) >> (kWeightBits - kPassBits), 32767));
}
constexpr int kOwnWeights = 4; // the first pixels whose weights differ
MIRLONDA_VECTOR_CLONES void widenPairs(const int *__restrict padded, std::array<int, 4> even, std::array<int, 4> odd,
                                       short *__restrict out, int pairs)
{
    for (int m = 0; m < pairs; ++m) {
        const int *p = padded + m;
        out[2 * m] = widened(even[0] * p[0] + even[1] * p[1] + even[2] * p[2] + even[3] * p[3]);
        out[2 * m + 1] = widened(odd[0] * p[1] + odd[1] * p[2] + odd[2] * p[3] + odd[3] * p[4]);
    }
}
void widenRow(const int *padded, const Interpolation &across, short *out, int width)
{
    const int own = std::min(width, kOwnWeights);
    for (int x = 0; x < own; ++x) {
        const int *p = padded + across.first[std::size_t(x)];
        const std::array<int, 4> &w = across.weights[std::size_t(x)];
        out[x] = widened(w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3] * p[3]);
    }
    if (width <= own)
        return;
    // Pixel 2m starts at padded[m], pixel 2m + 1 at padded[m + 1].
    const int pairs = width / 2 - own / 2;
    widenPairs(padded + own / 2, across.weights[std::size_t(own)], across.weights[std::size_t(own) + 1], out + own, pairs);
    if (width % 2) {
        const int x = width - 1;
        const int *p = padded + across.first[std::size_t(x)];
        const std::array<int, 4> &w = across.weights[std::size_t(x)];
        out[x] = widened(w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3] * p[3]);
    }
}

// Four widened rows weighed into one, in sixteenths.
MIRLONDA_VECTOR_CLONES void weighRows(const short *__restrict a, const short *__restrict b, const short *__restrict c,
                                      const short *__restrict d, int wa, int wb, int wc, int wd, int *__restrict out,
                                      int width)
{
    constexpr int shift = kWeightBits + kPassBits - kChromaBits;
    for (int x = 0; x < width; ++x)
        out[x] = (wa * a[x] + wb * b[x] + wc * c[x] + wd * d[x] + (1 << (shift - 1))) >> shift;
}

MIRLONDA_VECTOR_CLONES void rgbRow(const uchar *__restrict luma, const int *__restrict u, const int *__restrict v,
                                   QRgb *__restrict out, int width, DecodeCoefficients k)
{
    constexpr int shift = 16 + kChromaBits;
    for (int x = 0; x < width; ++x) {
        const int c = k.yScale * ((luma[x] - k.yOffset) * (1 << kChromaBits)) + (1 << (shift - 1));
        const int d = u[x] - (128 << kChromaBits), e = v[x] - (128 << kChromaBits);
        const int r = std::clamp((c + k.rv * e) >> shift, 0, 255);
        const int g = std::clamp((c - k.gu * d - k.gv * e) >> shift, 0, 255);
        const int b = std::clamp((c + k.bu * d) >> shift, 0, 255);
        out[x] = 0xff000000u | QRgb(r) << 16 | QRgb(g) << 8 | QRgb(b);
    }
}

// The rows first..end of the picture. The widened chroma rows are kept in
// a few slots, by row, as consecutive output rows share them.
class RowConverter {
public:
    RowConverter(const uchar *yuv, const YuvPlanes &p, const Interpolation &across, const Interpolation &down,
                 DecodeCoefficients k)
        : m_p(p), m_across(across), m_down(down), m_k(k), m_y(yuv), m_u(yuv + p.ySize), m_v(yuv + p.ySize + p.cSize),
          m_padded(std::size_t(p.chromaWidth) + 4), m_slots(kSlots), m_u16(std::size_t(p.width)), m_v16(m_u16.size())
    {
        for (Slot &s : m_slots) {
            s.u.resize(std::size_t(p.width));
            s.v.resize(std::size_t(p.width));
        }
    }
    void convert(int first, int end, uchar *bits, qsizetype stride)
    {
        for (int y = first; y < end; ++y) {
            if (m_p.halfHeight) {
                const int top = m_down.first[std::size_t(y)] - 2; // may be before the first row
                const std::array<int, 4> &w = m_down.weights[std::size_t(y)];
                const Slot *rows[4];
                for (int t = 0; t < 4; ++t)
                    rows[t] = &widened(std::clamp(top + t, 0, m_p.chromaHeight - 1));
                weighRows(rows[0]->u.data(), rows[1]->u.data(), rows[2]->u.data(), rows[3]->u.data(), w[0], w[1], w[2],
                          w[3], m_u16.data(), m_p.width);
                weighRows(rows[0]->v.data(), rows[1]->v.data(), rows[2]->v.data(), rows[3]->v.data(), w[0], w[1], w[2],
                          w[3], m_v16.data(), m_p.width);
            } else if (!m_p.halfWidth) {
                // 4:4:4: every pixel has its own pair.
                const uchar *u = m_u + std::size_t(y) * std::size_t(m_p.width);
                const uchar *v = m_v + std::size_t(y) * std::size_t(m_p.width);
                for (int x = 0; x < m_p.width; ++x) {
                    m_u16[std::size_t(x)] = u[x] << kChromaBits;
                    m_v16[std::size_t(x)] = v[x] << kChromaBits;
                }
            } else {
                const Slot &row = widened(y);
                for (int x = 0; x < m_p.width; ++x) {
                    m_u16[std::size_t(x)] = (row.u[std::size_t(x)] + (1 << (kPassBits - kChromaBits - 1))) >> (kPassBits - kChromaBits);
                    m_v16[std::size_t(x)] = (row.v[std::size_t(x)] + (1 << (kPassBits - kChromaBits - 1))) >> (kPassBits - kChromaBits);
                }
            }
            rgbRow(m_y + std::size_t(y) * std::size_t(m_p.width), m_u16.data(), m_v16.data(),
                   reinterpret_cast<QRgb *>(bits + stride * y), m_p.width, m_k);
        }
    }

private:
    static constexpr int kSlots = 8;
    struct Slot {
        int row = -1;
        std::vector<short> u, v;
    };
    const Slot &widened(int row)
    {
        Slot &s = m_slots[std::size_t(row % kSlots)];
        if (s.row != row) {
            s.row = row;
            widen(m_u + std::size_t(row) * std::size_t(m_p.chromaWidth), s.u.data());
            widen(m_v + std::size_t(row) * std::size_t(m_p.chromaWidth), s.v.data());
        }
        return s;
    }
    void widen(const uchar *samples, short *out)
    {
        if (!m_p.halfWidth) {
            for (int x = 0; x < m_p.width; ++x)
                out[x] = short(samples[x] << kPassBits);
            return;
        }
        const int n = m_p.chromaWidth;
        for (int i = 0; i < n + 4; ++i)
            m_padded[std::size_t(i)] = samples[std::clamp(i - 2, 0, n - 1)];
        widenRow(m_padded.data(), m_across, out, m_p.width);
    }

    const YuvPlanes &m_p;
    const Interpolation &m_across, &m_down;
    const DecodeCoefficients m_k;
    const uchar *m_y, *m_u, *m_v;
    std::vector<int> m_padded;
    std::vector<Slot> m_slots;
    std::vector<int> m_u16, m_v16;
};

} // namespace

std::optional<YuvFormat> planarYuvFormat(const QString &name)
{
    static const QHash<QString, ChromaLayout> layouts = {{QStringLiteral("420p"), ChromaLayout::Yuv420},
                                                         {QStringLiteral("422p"), ChromaLayout::Yuv422},
                                                         {QStringLiteral("444p"), ChromaLayout::Yuv444}};
    const bool full = name.startsWith(QLatin1String("yuvj"));
    if (!full && !name.startsWith(QLatin1String("yuv")))
        return std::nullopt;
    const auto layout = layouts.constFind(name.mid(full ? 4 : 3));
    if (layout == layouts.constEnd())
        return std::nullopt;
    YuvFormat format;
    format.chroma = *layout;
    format.range = full ? YuvRange::Full : YuvRange::Limited;
    return format;
}

QString pixelFormatName(ChromaLayout chroma, YuvRange range)
{
    const QString prefix = range == YuvRange::Full ? QStringLiteral("yuvj") : QStringLiteral("yuv");
    switch (chroma) {
    case ChromaLayout::Yuv420: return prefix + QStringLiteral("420p");
    case ChromaLayout::Yuv422: return prefix + QStringLiteral("422p");
    case ChromaLayout::Yuv444: return prefix + QStringLiteral("444p");
    }
    return {};
}

std::size_t yuvFrameBytes(int width, int height, ChromaLayout chroma)
{
    const YuvPlanes p = yuvPlanesOf(width, height, chroma);
    return p.ySize + 2 * p.cSize;
}

bool convertsFrameSize(int width, int height, ChromaLayout chroma)
{
    const YuvPlanes p = yuvPlanesOf(width, height, chroma);
    return width > 0 && height > 0 && (!p.halfWidth || width % 2 == 0) && (!p.halfHeight || height % 2 == 0);
}

void yuvToRgb32(const uchar *yuv, QImage &image, int threads, const YuvFormat &format)
{
    const YuvPlanes p = yuvPlanesOf(image.width(), image.height(), format.chroma);
    if (p.width <= 0 || p.height <= 0)
        return;
    const Interpolation across = p.halfWidth ? doubling(p.width) : Interpolation{};
    const Interpolation down = p.halfHeight ? doubling(p.height) : Interpolation{};
    const DecodeCoefficients k = decodeCoefficients(format.matrix, format.range);
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    overChromaRows(p.height, threads, [&](int first, int end) {
        RowConverter(yuv, p, across, down, k).convert(first, end, bits, stride);
    });
}

void yuvToRgb32Reference(const uchar *yuv, QImage &image, const YuvFormat &format)
{
    const YuvPlanes p = yuvPlanesOf(image.width(), image.height(), format.chroma);
    const Interpolation across = p.halfWidth ? doubling(p.width) : Interpolation{};
    const Interpolation down = p.halfHeight ? doubling(p.height) : Interpolation{};
    const DecodeCoefficients k = decodeCoefficients(format.matrix, format.range);
    // One chroma sample at chroma row cy, picture column x, in 128ths.
    auto across128 = [&](const uchar *plane, int cy, int x) {
        const uchar *row = plane + std::size_t(cy) * std::size_t(p.chromaWidth);
        if (!p.halfWidth)
            return row[x] << kPassBits;
        int sum = 0;
        for (int t = 0; t < 4; ++t)
            sum += across.weights[std::size_t(x)][std::size_t(t)]
                   * row[std::clamp(across.first[std::size_t(x)] - 2 + t, 0, p.chromaWidth - 1)];
        return int(widened(sum));
    };
    auto sixteenths = [&](const uchar *plane, int x, int y) {
        if (!p.halfHeight)
            return (across128(plane, y, x) + (1 << (kPassBits - kChromaBits - 1))) >> (kPassBits - kChromaBits);
        constexpr int shift = kWeightBits + kPassBits - kChromaBits;
        int sum = 0;
        for (int t = 0; t < 4; ++t)
            sum += down.weights[std::size_t(y)][std::size_t(t)]
                   * across128(plane, std::clamp(down.first[std::size_t(y)] - 2 + t, 0, p.chromaHeight - 1), x);
        return (sum + (1 << (shift - 1))) >> shift;
    };
    const uchar *uPlane = yuv + p.ySize, *vPlane = uPlane + p.cSize;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int u = sixteenths(uPlane, x, y), v = sixteenths(vPlane, x, y);
            const int c = k.yScale * ((yuv[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] - k.yOffset) * (1 << kChromaBits))
                          + (1 << (15 + kChromaBits));
            const int d = u - (128 << kChromaBits), e = v - (128 << kChromaBits);
            const int r = std::clamp((c + k.rv * e) >> (16 + kChromaBits), 0, 255);
            const int g = std::clamp((c - k.gu * d - k.gv * e) >> (16 + kChromaBits), 0, 255);
            const int b = std::clamp((c + k.bu * d) >> (16 + kChromaBits), 0, 255);
            image.setPixel(x, y, qRgb(r, g, b));
        }
}

void yuv420pToRgb32(const uchar *yuv, QImage &image, int threads, YuvMatrix matrix)
{
    yuvToRgb32(yuv, image, threads, {ChromaLayout::Yuv420, matrix, YuvRange::Limited});
}

void yuv420pToRgb32Reference(const uchar *yuv, QImage &image, YuvMatrix matrix)
{
    yuvToRgb32Reference(yuv, image, {ChromaLayout::Yuv420, matrix, YuvRange::Limited});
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
