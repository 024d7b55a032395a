// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/EffectStages.h"

#include "effects/AnisotropicKuwahara.h"
#include "effects/BoxBlur.h"
#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace effects {

// The record keeps what the sliders show; the schema says what each value is
// divided by on its way to a stage.
CartoonParameters cartoonParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_sharp_Blur_Radius>(record),
            inStageUnits<RecordField::f_sharp_Intensity>(record), record.f_kuwahara_Radius()};
}

ToonParameters toonParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_toon_quantizationLevels>(record),
            inStageUnits<RecordField::f_toon_threshold>(record)};
}

SketchParameters sketchParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_sketch_edgestrength>(record)};
}

QImage toWorkingFormat(const QImage &image)
{
    if (image.isNull())
        return {};
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

namespace {

BoxBlurSource sourceOf(const QImage &image) { return {image.constBits(), int(image.bytesPerLine())}; }
BoxBlurTarget targetOf(QImage &image) { return {image.bits(), int(image.bytesPerLine())}; }

std::array<int, 3> gaussianBoxes(float radius) { return boxRadiiForSigma(double(radius) / 3.0); }

bool isIdentity(const std::array<int, 3> &radii) { return radii[0] == 0 && radii[1] == 0 && radii[2] == 0; }

} // namespace

QImage gaussianBlur(const QImage &image, float radius)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const auto radii = gaussianBoxes(radius);
    if (isIdentity(radii))
        return src.copy();
    QImage dst(src.size(), QImage::Format_RGB32);
    stackedBoxBlur(sourceOf(src), targetOf(dst), src.width(), src.height(), 4, radii);
    return dst;
}

// ---------------------------------------------------------------------------
// Planes of lightness

namespace {

constexpr float kLumaR = 0.299f, kLumaG = 0.587f, kLumaB = 0.114f;

MIRLONDA_VECTOR_CLONES void lumaRowFloat(const std::uint32_t *__restrict in,
                                                                    float *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        out[x] = kLumaR * float((p >> 16) & 0xff) + kLumaG * float((p >> 8) & 0xff) + kLumaB * float(p & 0xff);
    }
}

} // namespace

Plane lumaPlane(const QImage &image)
{
    const int w = image.width(), h = image.height();
    Plane plane(std::size_t(w) * h);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            lumaRowFloat(reinterpret_cast<const std::uint32_t *>(image.constScanLine(y)), &plane[std::size_t(y) * w], w);
    });
    return plane;
}

namespace {

// A direct separable Gaussian, kernel cut at 3σ: for the small σ where three
// stacked boxes are too coarse (they turn a one-pixel line into a flat
// three-pixel band). The common half-widths are compiled with the taps
// unrolled, so each output value is made in one pass in SIMD registers; the
// sums run in the same order whatever the form, so the results are the same.
template <int Half>
MIRLONDA_VECTOR_CLONES void kernelRowFixed(const float *__restrict padded, float *__restrict out,
                                         const float *__restrict kernel, int w)
{
    float c[Half + 1];
    for (int k = 0; k <= Half; ++k)
        c[k] = kernel[k];
    for (int x = 0; x < w; ++x) {
        float acc = c[0] * padded[x + Half];
#pragma GCC unroll 16
        for (int k = 1; k <= Half; ++k)
            acc += c[k] * (padded[x + Half - k] + padded[x + Half + k]);
        out[x] = acc;
    }
}

template <int Half>
MIRLONDA_VECTOR_CLONES void kernelColumnsFixed(const float *const *rows, float *__restrict out,
                                             const float *__restrict kernel, int w)
{
    float c[Half + 1];
    const float *__restrict r[2 * Half + 1];
    for (int k = 0; k <= Half; ++k)
        c[k] = kernel[k];
    for (int k = 0; k <= 2 * Half; ++k)
        r[k] = rows[k];
    for (int x = 0; x < w; ++x) {
        float acc = c[0] * r[Half][x];
#pragma GCC unroll 16
        for (int k = 1; k <= Half; ++k)
            acc += c[k] * (r[Half - k][x] + r[Half + k][x]);
        out[x] = acc;
    }
}

MIRLONDA_VECTOR_CLONES void kernelRowAny(const float *__restrict padded, float *__restrict out,
                                       const float *__restrict kernel, int half, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = kernel[0] * padded[x + half];
    for (int k = 1; k <= half; ++k) {
        const float c = kernel[k];
        for (int x = 0; x < w; ++x)
            out[x] += c * (padded[x + half - k] + padded[x + half + k]);
    }
}

MIRLONDA_VECTOR_CLONES void kernelColumnsAny(const float *const *rows, float *__restrict out,
                                           const float *__restrict kernel, int half, int w)
{
    // In strips of 64 columns, so that the rows being read stay in the
    // first-level cache.
    constexpr int strip = 64;
    for (int x0 = 0; x0 < w; x0 += strip) {
        const int n = std::min(strip, w - x0);
        float acc[strip];
        const float *__restrict centre = rows[half] + x0;
        for (int i = 0; i < n; ++i)
            acc[i] = kernel[0] * centre[i];
        for (int k = 1; k <= half; ++k) {
            const float c = kernel[k];
            const float *__restrict a = rows[half - k] + x0;
            const float *__restrict b = rows[half + k] + x0;
            for (int i = 0; i < n; ++i)
                acc[i] += c * (a[i] + b[i]);
        }
        std::memcpy(out + x0, acc, std::size_t(n) * sizeof(float));
    }
}

void kernelRow(const float *padded, float *out, const float *kernel, int half, int w)
{
    switch (half) {
    case 1: return kernelRowFixed<1>(padded, out, kernel, w);
    case 2: return kernelRowFixed<2>(padded, out, kernel, w);
    case 3: return kernelRowFixed<3>(padded, out, kernel, w);
    case 4: return kernelRowFixed<4>(padded, out, kernel, w);
    case 5: return kernelRowFixed<5>(padded, out, kernel, w);
    case 6: return kernelRowFixed<6>(padded, out, kernel, w);
    default: return kernelRowAny(padded, out, kernel, half, w);
    }
}

void kernelColumns(const float *const *rows, float *out, const float *kernel, int half, int w)
{
    switch (half) {
    case 1: return kernelColumnsFixed<1>(rows, out, kernel, w);
    case 2: return kernelColumnsFixed<2>(rows, out, kernel, w);
    case 3: return kernelColumnsFixed<3>(rows, out, kernel, w);
    case 4: return kernelColumnsFixed<4>(rows, out, kernel, w);
    case 5: return kernelColumnsFixed<5>(rows, out, kernel, w);
    case 6: return kernelColumnsFixed<6>(rows, out, kernel, w);
    default: return kernelColumnsAny(rows, out, kernel, half, w);
    }
}

// Runs body(centre, x0, n) over a row of w values whose end values repeat
// `pad` times past either end, without copying the row: centre[j] stands for
// column x0 + j, readable for j from −pad to n + pad − 1. The interior reads
// the row in place; only the two ends read small padded copies.
template <typename Body>
void overPaddedRow(const float *row, int w, int pad, Body body)
{
    std::vector<float> spare;
    float local[3 * 16];
    auto fill = [&](int first, int count) {
        float *buf = local;
        if (count > int(std::size(local))) {
            spare.resize(std::size_t(count));
            buf = spare.data();
        }
        for (int i = 0; i < count; ++i)
            buf[i] = row[std::clamp(first + i, 0, w - 1)];
        return buf;
    };
    if (w <= 4 * pad) {
        body(fill(-pad, w + 2 * pad) + pad, 0, w);
        return;
    }
    body(fill(-pad, 3 * pad) + pad, 0, pad);
    body(row + pad, pad, w - 2 * pad);
    body(fill(w - 2 * pad, 3 * pad) + pad, w - pad, pad);
}

// The taps 0..half of the direct Gaussian of standard deviation σ, cut at
// 2.2σ and normalised.
Plane smallKernel(double sigma)
{
    const int half = std::max(1, int(std::ceil(2.2 * sigma)));
    Plane kernel(std::size_t(half) + 1);
    double total = 0.0;
    for (int k = 0; k <= half; ++k) {
        kernel[std::size_t(k)] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
        total += (k == 0 ? 1.0 : 2.0) * kernel[std::size_t(k)];
    }
    for (float &k : kernel)
        k = float(k / total);
    return kernel;
}

void smallGaussian(const Plane &plane, Plane &out, int w, int h, double sigma)
{
    const Plane kernel = smallKernel(sigma);
    const int half = int(kernel.size()) - 1;
    Plane across(plane.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float *out = &across[std::size_t(y) * w];
            overPaddedRow(&plane[std::size_t(y) * w], w, half, [&](const float *centre, int x0, int n) {
                kernelRow(centre - half, out + x0, kernel.data(), half, n);
            });
        }
    });
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<const float *> rows(std::size_t(2 * half + 1));
        for (int y = y0; y < y1; ++y) {
            for (int k = -half; k <= half; ++k)
                rows[std::size_t(k + half)] = &across[std::size_t(std::clamp(y + k, 0, h - 1)) * w];
            kernelColumns(rows.data(), &out[std::size_t(y) * w], kernel.data(), half, w);
        }
    });
}

MIRLONDA_VECTOR_CLONES void addRow(float *__restrict sums, const float *__restrict row,
                                                              int w)
{
    for (int x = 0; x < w; ++x)
        sums[x] += row[x];
}

// The means of the cells of f columns across a row of w column sums over
// `rows` rows (the last cell may be narrower).
MIRLONDA_VECTOR_CLONES void pairCells(const float *__restrict sums, float divisor, float *__restrict out, int n)
{
    for (int i = 0; i < n; ++i) {
        float cell = 0.0f;
        cell += sums[2 * i];
        cell += sums[2 * i + 1];
        out[i] = cell / divisor;
    }
}

void cellRow(const float *sums, int w, int f, int rows, float *out, int sw)
{
    if (f == 2) {
        // Cells of two columns, a last one of one.
        pairCells(sums, float(2 * rows), out, w / 2);
        if (w % 2)
            out[sw - 1] = (0.0f + sums[w - 1]) / float(rows);
        return;
    }
    for (int i = 0; i < sw; ++i) {
        const int xa = i * f, xb = std::min(w, xa + f);
        float cell = 0.0f;
        for (int x = xa; x < xb; ++x)
            cell += sums[x];
        out[i] = cell / float((xb - xa) * rows);
    }
}

// The mean of every f × f cell (the last ones may be smaller): the rows of a
// cell row summed first, then the cells across.
Plane shrunk(const Plane &plane, int w, int h, int f, int sw, int sh)
{
    Plane out(std::size_t(sw) * sh);
    parallelRanges(sh, 4, [&](int j0, int j1) {
        Plane sums(static_cast<std::size_t>(w));
        for (int j = j0; j < j1; ++j) {
            const int ya = j * f, yb = std::min(h, ya + f);
            std::memcpy(sums.data(), &plane[std::size_t(ya) * w], std::size_t(w) * sizeof(float));
            for (int y = ya + 1; y < yb; ++y)
                addRow(sums.data(), &plane[std::size_t(y) * w], w);
            cellRow(sums.data(), w, f, yb - ya, &out[std::size_t(j) * sw], sw);
        }
    });
    return out;
}

// Where full-size position p falls between the centres of the cells of
// size f: the first cell and the weight of the second.
struct Tap {
    int first;
    float t;
};
Tap tapFor(int p, int f, int cells)
{
    const float u = (float(p) + 0.5f) / float(f) - 0.5f;
    const int i = int(std::floor(u));
    return i < 0 ? Tap{0, 0.0f} : i >= cells - 1 ? Tap{cells - 1, 0.0f} : Tap{i, u - float(i)};
}

// Cells of two columns enlarged: column 2i lies three quarters of the way
// from cell i − 1 to cell i, column 2i + 1 a quarter of the way from cell i
// to cell i + 1.
MIRLONDA_VECTOR_CLONES void enlargePairs(const float *__restrict cells, float *__restrict out, int first, int last)
{
    for (int i = first; i < last; ++i) {
        const float a = cells[i - 1], b = cells[i], c = cells[i + 1];
        out[2 * i] = a + (b - a) * 0.75f;
        out[2 * i + 1] = b + (c - b) * 0.25f;
    }
}

// One row of cells enlarged to w values, with the taps of every column.
void enlargeRow(const float *cells, int sw, const Tap *taps, float *out, int w)
{
    if (w == 2 * sw && sw > 2) {
        // The taps of the cells of two: the same values, in SIMD.
        enlargePairs(cells, out, 1, sw - 1);
        for (int x : {0, 1, w - 2, w - 1}) {
            const Tap t = taps[x];
            const float a = cells[t.first], b = cells[t.first + 1 < sw ? t.first + 1 : sw - 1];
            out[x] = a + (b - a) * t.t;
        }
        return;
    }
    for (int x = 0; x < w; ++x) {
        const Tap t = taps[x];
        const float a = cells[t.first], b = cells[t.first + 1 < sw ? t.first + 1 : sw - 1];
        out[x] = a + (b - a) * t.t;
    }
}

MIRLONDA_VECTOR_CLONES void lerpRows(const float *__restrict a, const float *__restrict b,
                                                                float t, float *__restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = a[x] + (b[x] - a[x]) * t;
}

// Bilinear enlargement of the cell plane back to w × h: every cell row is
// enlarged across once, and each output row mixes two of them.
void enlarge(const Plane &cells, int sw, int sh, int f, Plane &out, int w, int h)
{
    Plane wide(std::size_t(w) * sh);
    std::vector<Tap> taps(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        taps[std::size_t(x)] = tapFor(x, f, sw);
    parallelRanges(sh, 4, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            enlargeRow(&cells[std::size_t(j) * sw], sw, taps.data(), &wide[std::size_t(j) * w], w);
    });
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Tap d = tapFor(y, f, sh);
            lerpRows(&wide[std::size_t(d.first) * w], &wide[std::size_t(std::min(sh - 1, d.first + 1)) * w], d.t,
                     &out[std::size_t(y) * w], w);
        }
    });
}

} // namespace

Plane blurredPlane(const Plane &plane, int w, int h, double sigma)
{
    if (!(sigma > 0.3) || w <= 0 || h <= 0)
        return plane;
    Plane out(plane.size());
    // A wide blur is computed on cells of f × f pixels, its result enlarged
    // bilinearly: the detail lost is far finer than the blur.
    const int f = std::clamp(int(sigma / 1.25), 1, 16);
    if (sigma < kSmallSigma || f < 2) {
        smallGaussian(plane, out, w, h, sigma);
        return out;
    }
    const int sw = (w + f - 1) / f, sh = (h + f - 1) / f;
    const double cellSigma = std::sqrt(std::max(0.09, sigma * sigma - (f * f - 1) / 12.0)) / f;
    Plane cells = shrunk(plane, w, h, f, sw, sh), blurred(cells.size());
    smallGaussian(cells, blurred, sw, sh, cellSigma);
    enlarge(blurred, sw, sh, f, out, w, h);
    return out;
}

// ---------------------------------------------------------------------------
// Unsharp mask on lightness

namespace {

// Adds the limited lightness boost of one row to every channel alike, so
// that the hue stays, and rolls the boost off before a channel would leave
// 0..255 instead of clipping it.
MIRLONDA_VECTOR_CLONES void unsharpLumaRow(const std::uint32_t *__restrict in,
                                                                      const float *__restrict fine,
                                                                      const float *__restrict coarse,
                                                                      std::uint32_t *__restrict out, int w, float gain)
{
    constexpr float coring2 = kUnsharpCoring * kUnsharpCoring;
    constexpr float inverseLimit = 1.0f / kUnsharpLimit;
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        const float r = float((p >> 16) & 0xff), g = float((p >> 8) & 0xff), b = float(p & 0xff);
        out[x] = 0xff000000u | unsharpPixel(r, g, b, fine[x] - coarse[x], gain, coring2, inverseLimit);
    }
}

} // namespace

namespace {

// Writes the unsharp mask of `src` (working format) into `dst`, which has
// its size; false, with nothing written, when the mask leaves it unchanged
// (no blur, or intensity 1).
bool unsharpInto(const QImage &src, QImage &dst, float blurRadius, float intensity)
{
    if (!(blurRadius / 3.0f > 0.3f) || intensity == 1.0f)
        return false;
    const int w = src.width(), h = src.height();
    const Plane luma = lumaPlane(src);
    const Plane fine = blurredPlane(luma, w, h, kUnsharpFineSigma);
    const Plane coarse = blurredPlane(luma, w, h, double(blurRadius) / 3.0);
    const float gain = intensity - 1.0f;
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            unsharpLumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), &fine[std::size_t(y) * w],
                           &coarse[std::size_t(y) * w], reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w, gain);
    });
    return true;
}

} // namespace

QImage unsharpMask(const QImage &image, float blurRadius, float intensity)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    QImage dst(src.size(), QImage::Format_RGB32);
    return unsharpInto(src, dst, blurRadius, intensity) ? dst : src.copy();
}

// ---------------------------------------------------------------------------
// Kuwahara

namespace {

// The blended colour of every pixel of one row from the box sums of its four
// quadrants: the windows starting r columns to the left (index x) and at the
// pixel (index x + r), of the window rows above (t*) and below (b*).
MIRLONDA_VECTOR_CLONES void blendRow(
    const std::uint32_t *__restrict tr, const std::uint32_t *__restrict tg, const std::uint32_t *__restrict tb,
    const std::uint32_t *__restrict tq, const std::uint32_t *__restrict br, const std::uint32_t *__restrict bg,
    const std::uint32_t *__restrict bb, const std::uint32_t *__restrict bq, int r, float inverse,
    std::uint32_t *__restrict out, int w)
{
    // The sums fit in 31 bits at the working radius (≤ 100), so they are
    // read as signed: AVX2 converts signed integers to floats in one step,
    // unsigned ones only by a long detour.
    auto f = [](std::uint32_t v) { return float(std::int32_t(v)); };
    for (int x = 0; x < w; ++x) {
        out[x] = 0xff000000u | blendQuadrants(f(tr[x]), f(tg[x]), f(tb[x]), f(tq[x]), f(tr[x + r]), f(tg[x + r]),
                                              f(tb[x + r]), f(tq[x + r]), f(br[x]), f(bg[x]), f(bb[x]), f(bq[x]),
                                              f(br[x + r]), f(bg[x + r]), f(bb[x + r]), f(bq[x + r]), inverse);
    }
}

// Sums of r + 1 neighbouring column sums, added directly: for small radii a
// few SIMD passes over a row held in the first-level cache beat the running
// sum, whose every step waits for the one before.
constexpr int kDirectWindowRadius = 8;
MIRLONDA_VECTOR_CLONES void windowSums(const std::uint32_t *__restrict columns, std::uint32_t *__restrict out,
                                     int windows, int r)
{
    for (int t = 0; t < windows; ++t)
        out[t] = columns[t];
    for (int k = 1; k <= r; ++k)
        for (int t = 0; t < windows; ++t)
            out[t] += columns[t + k];
}

// Box sums over (r + 1) × (r + 1) windows, one row of windows at a time: the
// sums of r + 1 image rows are kept per column and updated by one row in and
// one row out, and each window row is a running sum along those column
// sums, the sums of r² + g² + b² among them: 32 bits hold them up to radius
// 147, beyond the working radius.
void kuwaharaRows(const QImage &src, QImage &dst, int r, int y0, int y1)
{
    const int w = src.width();
    const int h = src.height();
    const int padded = w + 2 * r; // columns −r .. w − 1 + r
    const int windows = w + r;    // windows start at columns −r .. w − 1
    const float inverse = 1.0f / float((r + 1) * (r + 1));

    std::vector<std::uint32_t> colR(padded), colG(padded), colB(padded);
    std::vector<std::uint32_t> colQ(padded);
    const std::size_t ringRows = std::size_t(r) + 1;
    std::vector<std::uint32_t> boxR(ringRows * windows), boxG(ringRows * windows), boxB(ringRows * windows);
    std::vector<std::uint32_t> boxQ(ringRows * windows);
    std::vector<std::uint32_t> rowIn(padded), rowOut(padded);

    auto padRow = [&](int y, std::uint32_t *out) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(std::clamp(y, 0, h - 1)));
        std::memcpy(out + r, line, std::size_t(w) * 4);
        std::fill(out, out + r, line[0]);
        std::fill(out + r + w, out + padded, line[w - 1]);
    };
    auto square = [](std::uint32_t p) {
        const std::uint32_t cr = (p >> 16) & 0xff, cg = (p >> 8) & 0xff, cb = p & 0xff;
        return std::uint32_t(cr * cr + cg * cg + cb * cb);
    };

    for (int y = y0 - r; y <= y0; ++y) {
        padRow(y, rowIn.data());
        for (int k = 0; k < padded; ++k) {
            const std::uint32_t p = rowIn[k];
            colR[k] += (p >> 16) & 0xff;
            colG[k] += (p >> 8) & 0xff;
            colB[k] += p & 0xff;
            colQ[k] += square(p);
        }
    }

    for (int b = y0 - r; b < y1; ++b) {
        // The window row starting at image row b.
        const std::size_t slot = std::size_t(b - (y0 - r)) % ringRows;
        std::uint32_t *wr = &boxR[slot * windows], *wg = &boxG[slot * windows], *wb = &boxB[slot * windows];
        std::uint32_t *wq = &boxQ[slot * windows];
        if (r <= kDirectWindowRadius) {
            windowSums(colR.data(), wr, windows, r);
            windowSums(colG.data(), wg, windows, r);
            windowSums(colB.data(), wb, windows, r);
            windowSums(colQ.data(), wq, windows, r);
        } else {
            std::uint32_t sr = 0, sg = 0, sb = 0;
            std::uint32_t sq = 0;
            for (int k = 0; k <= r; ++k) {
                sr += colR[k];
                sg += colG[k];
                sb += colB[k];
                sq += colQ[k];
            }
            for (int t = 0; t < windows; ++t) {
                wr[t] = sr;
                wg[t] = sg;
                wb[t] = sb;
                wq[t] = sq;
                if (t + r + 1 < padded) {
                    sr += colR[t + r + 1] - colR[t];
                    sg += colG[t + r + 1] - colG[t];
                    sb += colB[t + r + 1] - colB[t];
                    sq += colQ[t + r + 1] - colQ[t];
                }
            }
        }

        if (b >= y0) {
            // Pixel row y = b: its upper quadrants start at row y − r, its
            // lower ones at row y; the left ones at column x − r (window
            // index x), the right ones at column x (window index x + r).
            const int y = b;
            const std::size_t top = std::size_t(y - y0) % ringRows * windows;
            const std::size_t bottom = slot * windows;
            auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
            blendRow(&boxR[top], &boxG[top], &boxB[top], &boxQ[top], &boxR[bottom], &boxG[bottom], &boxB[bottom],
                     &boxQ[bottom], r, inverse, out, w);
        }

        if (b + 1 < y1) {
            // Slide the column sums down one row: in with row b + r + 1,
            // out with row b.
            padRow(b + r + 1, rowIn.data());
            padRow(b, rowOut.data());
            for (int k = 0; k < padded; ++k) {
                const std::uint32_t p = rowIn[k], o = rowOut[k];
                colR[k] += ((p >> 16) & 0xff) - ((o >> 16) & 0xff);
                colG[k] += ((p >> 8) & 0xff) - ((o >> 8) & 0xff);
                colB[k] += (p & 0xff) - (o & 0xff);
                colQ[k] += square(p) - square(o);
            }
        }
    }
}

} // namespace

int kuwaharaWorkingRadius(std::int64_t radius, QSize size)
{
    return radius <= 0 ? 0 : int(std::min<std::int64_t>({radius, 2 * std::int64_t(std::max(size.width(), size.height())), 100}));
}

QImage kuwahara(const QImage &image, std::int64_t radius)
{
    const QImage src = toWorkingFormat(image);
    const int r = kuwaharaWorkingRadius(radius, src.size());
    if (src.isNull() || r == 0)
        return src.isNull() ? QImage() : src.copy();
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(src.height(), 8 * r, [&](int y0, int y1) { kuwaharaRows(src, dst, r, y0, y1); });
    return dst;
}

// ---------------------------------------------------------------------------
// Edges for the toon and sketch stages

float edgeScale(QSize size) { return std::max(kEdgeMinimumSigma, float(std::min(size.width(), size.height())) / 1080.0f); }

namespace {

MIRLONDA_VECTOR_CLONES void edgeRow(const float *__restrict above, const float *__restrict at,
                                  const float *__restrict below, const float *__restrict wide, float *__restrict out,
                                  int w, float oddScale, float evenScale)
{
    // `at` is padded: at[-1] and at[w] repeat the edge values.
    for (int x = 0; x < w; ++x) {
        const float gx = 0.5f * (at[x + 1] - at[x - 1]), gy = 0.5f * (below[x] - above[x]);
        float valley = wide[x] - at[x];
        valley = valley > 0.0f ? valley : 0.0f;
        const float odd = oddScale * oddScale * (gx * gx + gy * gy);
        const float even = evenScale * valley;
        out[x] = simdSqrt(odd + even * even);
    }
}

// A sharp step of height v (0..255) gives a smoothed gradient of
// v / (√(2π) σ) at its centre; scaled so that it measures 4 v / 255, the
// Sobel reading of the step.
struct EdgeScales {
    float odd, even;
};
EdgeScales edgeScales(float sigma)
{
    const float toSobel = 4.0f / 255.0f;
    return {std::sqrt(2.0f * float(M_PI)) * std::max(sigma, kEdgeMinimumSigma) * toSobel, kEdgeValleyGain * toSobel};
}

// The edge strength from whole blurred planes: for the wide Gaussians of
// large pictures, which blurredPlane computes on cells.
Plane edgeStrengthOfPlanes(const Plane &luma, int w, int h, float sigma)
{
    const Plane a = blurredPlane(luma, w, h, sigma);
    const Plane b = blurredPlane(luma, w, h, kEdgeSurroundRatio * sigma);
    const EdgeScales scales = edgeScales(sigma);
    Plane out(luma.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::size_t above = std::size_t(std::max(0, y - 1)) * w, at = std::size_t(y) * w,
                              below = std::size_t(std::min(h - 1, y + 1)) * w;
            overPaddedRow(&a[at], w, 1, [&](const float *centre, int x0, int n) {
                edgeRow(&a[above + x0], centre, &a[below + x0], &b[at + x0], &out[at + x0], n, scales.odd,
                        scales.even);
            });
        }
    });
    return out;
}

// The largest of each value and its two neighbours; `in` is padded like the
// rows of edgeRow.
MIRLONDA_VECTOR_CLONES void rowMax3(const float *__restrict in, float *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const float m = in[x - 1] > in[x + 1] ? in[x - 1] : in[x + 1];
        out[x] = in[x] > m ? in[x] : m;
    }
}

MIRLONDA_VECTOR_CLONES void thinRow(const float *__restrict s, const float *__restrict a, const float *__restrict b,
                                  const float *__restrict c, float *__restrict out, int w, float power)
{
    for (int x = 0; x < w; ++x) {
        float m = a[x] > b[x] ? a[x] : b[x];
        m = c[x] > m ? c[x] : m;
        const float ratio = m > 0.0f ? s[x] / m : 0.0f;
        // power is 1, 2 or 3: small whole powers, no pow() per pixel.
        float t = ratio;
        if (power >= 2.0f)
            t *= ratio;
        if (power >= 3.0f)
            t *= ratio;
        out[x] = t;
    }
}

MIRLONDA_VECTOR_CLONES bool anyAbove(const float *__restrict values, int n, float level)
{
    int above = 0;
    for (int i = 0; i < n; ++i)
        above |= values[i] > level;
    return above != 0;
}

// Repeats the end values of a row of w values `pad` times past either end.
template <typename T>
void repeatEnds(T *row, int w, int pad)
{
    for (int k = 1; k <= pad; ++k) {
        row[-k] = row[0];
        row[w - 1 + k] = row[w - 1];
    }
}

// The last rows one step of a sweep down the picture has made: `count` rows
// of `width` values, each with `pad` spare values either side, made on
// request and in order by make(y, row). Rows above or below the picture are
// its first or last row, as every step repeats the edges. The ring starts
// at the first row asked of it; each step asks for the rows it reads lowest
// first, and the counts cover the rows a step reads at once.
template <typename T>
class RowRing {
public:
    RowRing(int count, int width, int pad, int h)
        : m_count(count), m_stride(width + 2 * pad), m_pad(pad), m_h(h), m_rows(std::size_t(count) * m_stride)
    {
    }

    template <typename Make>
    const T *row(int y, Make &&make)
    {
        y = std::clamp(y, 0, m_h - 1);
        if (m_next < 0)
            m_start = m_next = y;
        // A row already overwritten, or one before the ring's start, is a
        // step asking out of order.
        assert(y >= m_start && y > m_next - 1 - m_count);
        while (m_next <= y) {
            make(m_next, slot(m_next));
            ++m_next;
        }
        return slot(y);
    }

private:
    T *slot(int y) { return &m_rows[std::size_t(y % m_count) * m_stride + m_pad]; }

    int m_count, m_stride, m_pad, m_h;
    int m_next = -1, m_start = 0;
    std::vector<T, UninitialisedAllocator<T>> m_rows;
};

// Writes lightness row y (0..h − 1) of w values.
using LightnessRows = std::function<void(int y, float *out)>;

// Whether both Gaussians of the edge operator at σ are direct kernels, which
// a sweep runs row by row (wider ones run on cells of whole planes).
bool sweepable(float sigma)
{
    auto direct = [](double s) { return s > 0.3 && (s < kSmallSigma || int(s / 1.25) < 2); };
    return direct(sigma) && direct(kEdgeSurroundRatio * sigma);
}

// The edge strength and the ridge share of a band of rows, made in one
// sweep down the band: lightness, both Gaussians across and down, the edge
// strength, the 3 × 3 maximum and the ridge share, with only the last few
// rows of each step kept, so the work stays in the cache. The rows come out
// the same as those of edgeStrength and ridgeShare on whole planes, however
// the picture is cut into bands. With a strength plane given it reads the
// strength from it instead.
class EdgeSweep {
public:
    EdgeSweep(LightnessRows lightness, int w, int h, float sigma, float power)
        : EdgeSweep(w, h, sigma, power, std::move(lightness), nullptr)
    {
    }
    EdgeSweep(const Plane &strength, int w, int h, float power) : EdgeSweep(w, h, 1.0f, power, {}, &strength) {}

    // Edge strength of row y, readable from index −1 to w (edges repeated).
    const float *strength(int y)
    {
        return m_strength.row(y, [&](int t, float *out) {
            if (m_plane) {
                std::memcpy(out, &(*m_plane)[std::size_t(t) * m_w], std::size_t(m_w) * sizeof(float));
            } else {
                // The lowest row either blur reads first.
                across(t - std::max(m_halfB, m_halfA + 1));
                const float *above = smoothed(t - 1), *at = smoothed(t), *below = smoothed(t + 1);
                for (int k = -m_halfB; k <= m_halfB; ++k)
                    m_rows[std::size_t(k + m_halfB)] = across(t + k) + m_w;
                float *wide = m_scratch.data();
                kernelColumns(m_rows.data(), wide, m_kernelB.data(), m_halfB, m_w);
                edgeRow(above, at, below, wide, out, m_w, m_scales.odd, m_scales.even);
            }
            repeatEnds(out, m_w, 1);
        });
    }

    // Ridge share of row y; valid until the next call.
    const float *ridge(int y)
    {
        const Neighbours n = neighbours(y);
        thinRow(n.strength, n.above, n.at, n.below, m_ridge.data(), m_w, m_power);
        return m_ridge.data();
    }

    // The outline ink of row y (inkRow of its strength and ridge share),
    // skipping the ridge share of runs whose strength stays at or below the
    // threshold: they have no ink.
    template <typename InkRow>
    void ink(int y, float threshold, std::uint8_t *out, InkRow &&inkRow)
    {
        const Neighbours n = neighbours(y);
        constexpr int run = 64;
        for (int x = 0; x < m_w; x += run) {
            const int count = std::min(run, m_w - x);
            if (!anyAbove(n.strength + x, count, threshold)) {
                std::memset(out + x, 0, std::size_t(count));
                continue;
            }
            thinRow(n.strength + x, n.above + x, n.at + x, n.below + x, m_ridge.data() + x, count, m_power);
            inkRow(n.strength + x, m_ridge.data() + x, out + x, count, threshold);
        }
    }

private:
    // Row y's strength and the 3 × 3 maxima of it and the rows around it.
    struct Neighbours {
        const float *strength, *above, *at, *below;
    };
    Neighbours neighbours(int y)
    {
        auto largest = [&](int t, float *out) { rowMax3(strength(t), out, m_w); };
        const float *a = m_largest.row(y - 1, largest), *b = m_largest.row(y, largest),
                    *c = m_largest.row(y + 1, largest);
        return {strength(y), a, b, c};
    }

    EdgeSweep(int w, int h, float sigma, float power, LightnessRows lightness, const Plane *plane)
        : m_w(w), m_power(power), m_lightnessRows(std::move(lightness)), m_plane(plane),
          m_kernelA(plane ? Plane(2, 0.0f) : smallKernel(sigma)),
          m_kernelB(plane ? Plane(2, 0.0f) : smallKernel(kEdgeSurroundRatio * sigma)),
          m_halfA(int(m_kernelA.size()) - 1), m_halfB(int(m_kernelB.size()) - 1), m_scales(edgeScales(sigma)),
          // The blurs across of row t are read for the rows down from
          // t − halfB (the wide blur of a strength row) to t + halfA + 1
          // (the smoothed row below it).
          m_across(plane ? 1 : m_halfB + std::max(m_halfA + 1, m_halfB) + 2, 2 * w, 0, h),
          m_smooth(plane ? 1 : 3, w, 1, h), m_strength(3, w, 1, h), m_largest(3, w, 0, h),
          m_light(std::size_t(w) + 2 * std::size_t(std::max(m_halfA, m_halfB))), m_scratch(std::size_t(w)),
          m_ridge(std::size_t(w)), m_rows(std::size_t(2 * std::max(m_halfA, m_halfB) + 1))
    {
    }

    // Lightness row t blurred across by both Gaussians: [narrow | wide].
    const float *across(int t)
    {
        return m_across.row(t, [&](int y, float *out) {
            const int pad = std::max(m_halfA, m_halfB);
            float *light = m_light.data() + pad;
            m_lightnessRows(y, light);
            repeatEnds(light, m_w, pad);
            kernelRow(light - m_halfA, out, m_kernelA.data(), m_halfA, m_w);
            kernelRow(light - m_halfB, out + m_w, m_kernelB.data(), m_halfB, m_w);
        });
    }

    // Lightness row t blurred by the narrow Gaussian, readable from −1 to w.
    const float *smoothed(int t)
    {
        return m_smooth.row(t, [&](int y, float *out) {
            for (int k = -m_halfA; k <= m_halfA; ++k)
                m_rows[std::size_t(k + m_halfA)] = across(y + k);
            kernelColumns(m_rows.data(), out, m_kernelA.data(), m_halfA, m_w);
            repeatEnds(out, m_w, 1);
        });
    }

    int m_w;
    float m_power;
    LightnessRows m_lightnessRows;
    const Plane *m_plane;
    Plane m_kernelA, m_kernelB;
    int m_halfA, m_halfB;
    EdgeScales m_scales;
    RowRing<float> m_across, m_smooth, m_strength, m_largest;
    Plane m_light, m_scratch, m_ridge;
    std::vector<const float *> m_rows;
};

// The lightness rows of a picture in the working format.
LightnessRows lightnessOf(const QImage &src)
{
    return [&src](int y, float *out) {
        lumaRowFloat(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), out, src.width());
    };
}

// The fewest rows of a band of a sweep: a sweep makes a few rows above and
// below its band again, so bands are not cut thinner than this.
constexpr int kSweepBand = 32;

} // namespace

Plane edgeStrength(const Plane &luma, int w, int h, float sigma)
{
    if (!sweepable(sigma) || w <= 0 || h <= 0)
        return edgeStrengthOfPlanes(luma, w, h, sigma);
    Plane out(luma.size());
    const LightnessRows rows = [&](int y, float *row) {
        std::memcpy(row, &luma[std::size_t(y) * w], std::size_t(w) * sizeof(float));
    };
    parallelRanges(h, kSweepBand, [&](int y0, int y1) {
        EdgeSweep sweep(rows, w, h, sigma, 1.0f);
        for (int y = y0; y < y1; ++y)
            std::memcpy(&out[std::size_t(y) * w], sweep.strength(y), std::size_t(w) * sizeof(float));
    });
    return out;
}

Plane ridgeShare(const Plane &strength, int w, int h, float power)
{
    Plane out(strength.size());
    parallelRanges(h, kSweepBand, [&](int y0, int y1) {
        EdgeSweep sweep(strength, w, h, power);
        for (int y = y0; y < y1; ++y)
            std::memcpy(&out[std::size_t(y) * w], sweep.ridge(y), std::size_t(w) * sizeof(float));
    });
    return out;
}

namespace {

// Colour levels of one row. The levels are taken on lightness, not on each
// channel: the lightness goes to one of K evenly spaced levels and the
// colour keeps its chroma around it, so that a band keeps the hue of the
// colours it covers (channels quantized one by one step at different places
// and draw false-coloured bands across smooth gradients such as a sky).
// Which of the two levels nearest its own lightness a pixel takes is
// decided by `lightness`, a smoothed lightness, where the two differ by
// about the grain or less (real detail keeps its own), and the steps
// between levels are ramps about a level wide (toonLevel): a pixel on a
// level border then does not flip a whole level with the grain from one
// frame to the next. `step` = (K − 1) / 255; 0 (fewer than two levels)
// draws everything mid-grey. The levels are computed, not looked up, so
// that the loop becomes SIMD.
MIRLONDA_VECTOR_CLONES void levelsRow(const std::uint32_t *__restrict in, const float *__restrict lightness, float step,
                                    std::uint32_t *__restrict out, int w)
{
    const bool single = !(step > 0.0f);
    const float to = single ? 0.0f : step, back = single ? 0.0f : 1.0f / step, base = single ? 128.0f : 0.0f;
    // Half the width of a ramp between two levels, in level units, and how
    // far the decision may move a pixel's lightness: never past the next
    // level's ramp.
    const float ramp = single ? 0.5f : std::min(0.5f, kToonLevelRamp * to), halfWidth = 0.5f / ramp;
    const float reach = (0.5f - ramp) * back;
    constexpr float coring2 = kToonDecisionCoring * kToonDecisionCoring;
    // One level: no colour at all.
    const float paleScale = single ? 0.0f : 1.0f / kToonPaleChroma;
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        const float cr = float((p >> 16) & 0xff), cg = float((p >> 8) & 0xff), cb = float(p & 0xff);
        const float grey = kLumaR * cr + kLumaG * cg + kLumaB * cb;
        const float detail = grey - lightness[x];
        float shift = -detail * coring2 * simdReciprocal(detail * detail + coring2);
        shift = std::min(std::max(shift, -reach), reach);
        const float level = toonLevel((grey + shift) * to, ramp, halfWidth) * back + base;
        // Nearly grey colours are made grey, so that the grain left in pale
        // areas does not tint them from frame to frame.
        const float chroma = std::max(cr, std::max(cg, cb)) - std::min(cr, std::min(cg, cb));
        const float tint = std::min(std::max((chroma - kToonPaleChroma) * paleScale, 0.0f), 1.0f);
        // The colour moved to the level's lightness with its chroma kept;
        // where a channel would leave 0..255, the chroma is reduced instead.
        const float dr = tint * (cr - grey), dg = tint * (cg - grey), db = tint * (cb - grey);
        const float hi = std::max(dr, std::max(dg, db)), lo = std::min(dr, std::min(dg, db));
        const float over = (255.0f - level) * simdReciprocal(std::max(hi, 1e-3f)),
                    under = level * simdReciprocal(std::max(-lo, 1e-3f));
        const float fit = std::min(1.0f, std::min(over, under));
        auto channel = [&](float d) {
            return std::uint32_t(std::int32_t(std::min(std::max(level + fit * d + 0.5f, 0.0f), 255.0f)));
        };
        out[x] = (channel(dr) << 16) | (channel(dg) << 8) | channel(db);
    }
}

// The levels of a row with the outline ink laid over them.
MIRLONDA_VECTOR_CLONES void inkOverSpan(const std::uint32_t *__restrict levels, const std::uint8_t *__restrict ink,
                                      const std::uint8_t *__restrict around, std::uint32_t *__restrict out, int w)
{
    constexpr float scale = 1.0f / (255.0f * (kSpeckFull - kSpeckFloor)), offset = kSpeckFloor / (kSpeckFull - kSpeckFloor);
    for (int x = 0; x < w; ++x) {
        float gate = float(around[x]) * scale - offset;
        gate = gate < 0.0f ? 0.0f : (gate > 1.0f ? 1.0f : gate);
        const float keep = 1.0f - float(ink[x]) * (1.0f / 255.0f) * gate;
        const std::uint32_t p = levels[x];
        auto channel = [&](std::uint32_t level) { return std::uint32_t(std::int32_t(float(level) * keep + 0.5f)); };
        out[x] = 0xff000000u | (channel((p >> 16) & 0xff) << 16) | (channel((p >> 8) & 0xff) << 8) | channel(p & 0xff);
    }
}

MIRLONDA_VECTOR_CLONES void opaqueSpan(const std::uint32_t *__restrict levels, std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = 0xff000000u | levels[x];
}

// Most of a picture has no ink: runs of 32 pixels without any take the
// levels as they are (ink 0 keeps them whole), the others are inked.
void inkOverRow(const std::uint32_t *levels, const std::uint8_t *ink, const std::uint8_t *around, std::uint32_t *out,
                int w)
{
    constexpr int run = 32;
    int x = 0;
    while (x < w) {
        const int n = std::min(run, w - x);
        std::uint64_t any = 0;
        for (int i = 0; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, ink + x + i, 8);
            any |= word;
        }
        for (int i = n / 8 * 8; i < n; ++i)
            any |= ink[x + i];
        if (any)
            inkOverSpan(levels + x, ink + x, around + x, out + x, n);
        else
            opaqueSpan(levels + x, out + x, n);
        x += n;
    }
}

MIRLONDA_VECTOR_CLONES void inkRow(const float *__restrict strength,
                                                              const float *__restrict ridge,
                                                              std::uint8_t *__restrict ink, int w, float threshold)
{
    for (int x = 0; x < w; ++x)
        ink[x] = std::uint8_t(std::int32_t(outlineInk(strength[x], threshold) * ridge[x] * 255.0f + 0.5f));
}

} // namespace

namespace {

// The picture at half size, each pixel the rounded mean of a 2 × 2 cell
// (a last odd row or column is left out).
MIRLONDA_VECTOR_CLONES void halveRow(const std::uint32_t *__restrict a, const std::uint32_t *__restrict b,
                                   std::uint32_t *__restrict out, int sw)
{
    // Red and blue, then green, summed two channels at a time in 16-bit lanes.
    constexpr std::uint32_t lanes = 0x00ff00ffu, half = 0x00020002u;
    for (int i = 0; i < sw; ++i) {
        const std::uint32_t p = a[2 * i], q = a[2 * i + 1], u = b[2 * i], v = b[2 * i + 1];
        const std::uint32_t rb = (p & lanes) + (q & lanes) + (u & lanes) + (v & lanes) + half;
        const std::uint32_t g = ((p >> 8) & lanes) + ((q >> 8) & lanes) + ((u >> 8) & lanes) + ((v >> 8) & lanes) + half;
        out[i] = 0xff000000u | ((rb >> 2) & lanes) | (((g >> 2) & lanes) << 8);
    }
}

QImage halved(const QImage &src)
{
    const int sw = src.width() / 2, sh = src.height() / 2;
    QImage out(sw, sh, QImage::Format_RGB32);
    parallelRanges(sh, 16, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            halveRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(2 * j)),
                     reinterpret_cast<const std::uint32_t *>(src.constScanLine(2 * j + 1)),
                     reinterpret_cast<std::uint32_t *>(out.scanLine(j)), sw);
    });
    return out;
}

// Two rows of a small picture mixed (weight t of the second) into planar
// channels, and that row enlarged bilinearly across to w pixels.
MIRLONDA_VECTOR_CLONES void mixRows(const std::uint32_t *__restrict a, const std::uint32_t *__restrict b, float t,
                                  float *__restrict red, float *__restrict green, float *__restrict blue, int sw)
{
    for (int i = 0; i < sw; ++i) {
        const std::int32_t p = std::int32_t(a[i]), q = std::int32_t(b[i]);
        const float pr = float((p >> 16) & 0xff), pg = float((p >> 8) & 0xff), pb = float(p & 0xff);
        red[i] = pr + (float((q >> 16) & 0xff) - pr) * t;
        green[i] = pg + (float((q >> 8) & 0xff) - pg) * t;
        blue[i] = pb + (float(q & 0xff) - pb) * t;
    }
}

MIRLONDA_VECTOR_CLONES void widenRow(const float *__restrict red, const float *__restrict green,
                                   const float *__restrict blue, const std::int32_t *__restrict first,
                                   const float *__restrict weight, std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::int32_t i = first[x];
        const float t = weight[x];
        const std::int32_t r = std::int32_t(red[i] + (red[i + 1] - red[i]) * t + 0.5f);
        const std::int32_t g = std::int32_t(green[i] + (green[i + 1] - green[i]) * t + 0.5f);
        const std::int32_t b = std::int32_t(blue[i] + (blue[i + 1] - blue[i]) * t + 0.5f);
        out[x] = 0xff000000u | std::uint32_t((r << 16) | (g << 8) | b);
    }
}

// A row of a picture enlarged to twice its size bilinearly, in whole
// numbers: at twice the size every output pixel weighs the pixels around it
// by quarters, (1 or 3) · (1 or 3) / 16, the ends repeated, so the rounded
// value is exact. `qy` is the weight in quarters of row b; `mixed` has room
// for 3 · (sw + 2) values.
MIRLONDA_VECTOR_CLONES void mixRowsQuarters(const std::uint32_t *__restrict a, const std::uint32_t *__restrict b,
                                          std::uint32_t qy, std::uint16_t *__restrict red,
                                          std::uint16_t *__restrict green, std::uint16_t *__restrict blue, int sw)
{
    const std::uint32_t qa = 4 - qy;
    for (int i = 0; i < sw; ++i) {
        const std::uint32_t p = a[i], q = b[i];
        red[i] = std::uint16_t(qa * ((p >> 16) & 0xff) + qy * ((q >> 16) & 0xff));
        green[i] = std::uint16_t(qa * ((p >> 8) & 0xff) + qy * ((q >> 8) & 0xff));
        blue[i] = std::uint16_t(qa * (p & 0xff) + qy * (q & 0xff));
    }
}

MIRLONDA_VECTOR_CLONES void widenTwice(const std::uint16_t *__restrict red, const std::uint16_t *__restrict green,
                                     const std::uint16_t *__restrict blue, std::uint32_t *__restrict out, int sw)
{
    // red[-1] and red[sw] repeat the ends; pixel 2i lies a quarter of the
    // way from i towards i − 1, pixel 2i + 1 towards i + 1.
    for (int i = 0; i < sw; ++i) {
        auto at = [&](std::uint32_t left, std::uint32_t centre, std::uint32_t right) {
            return std::array<std::uint32_t, 2>{(left + 3 * centre + 8) >> 4, (3 * centre + right + 8) >> 4};
        };
        const auto r = at(red[i - 1], red[i], red[i + 1]);
        const auto g = at(green[i - 1], green[i], green[i + 1]);
        const auto b = at(blue[i - 1], blue[i], blue[i + 1]);
        out[2 * i] = 0xff000000u | (r[0] << 16) | (g[0] << 8) | b[0];
        out[2 * i + 1] = 0xff000000u | (r[1] << 16) | (g[1] << 8) | b[1];
    }
}

void enlargeTwiceRow(const std::uint32_t *a, const std::uint32_t *b, float t, std::uint16_t *mixed,
                     std::uint32_t *out, int sw)
{
    std::uint16_t *red = mixed + 1, *green = red + sw + 2, *blue = green + sw + 2;
    mixRowsQuarters(a, b, std::uint32_t(t * 4.0f), red, green, blue, sw);
    for (std::uint16_t *c : {red, green, blue}) {
        c[-1] = c[0];
        c[sw] = c[sw - 1];
    }
    widenTwice(red, green, blue, out, sw);
}

// Full-size position p between the pixel centres of a picture `cells`
// wide enlarged to `size`: the first pixel and the weight of the next, both
// kept inside the picture.
Tap enlargedTap(int p, int cells, int size)
{
    const float u = (float(p) + 0.5f) * float(cells) / float(size) - 0.5f;
    const int i = int(std::floor(u));
    return i < 0 ? Tap{0, 0.0f} : i >= cells - 1 ? Tap{std::max(0, cells - 2), cells > 1 ? 1.0f : 0.0f} : Tap{i, u - float(i)};
}

} // namespace

QImage toon(const QImage &image, float quantizationLevels, float threshold)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const int w = src.width(), h = src.height();
    // A light edge-preserving smoothing first, so that flat areas stay flat
    // through the quantization.
    const float scale = edgeScale(src.size());
    // From 540 lines up it runs at half size: the colour areas it feeds are
    // far larger than the detail lost, and the outlines come from the full
    // picture. (At a quarter of the size the grid of the smoothing shows as
    // restlessness when the picture moves.)
    const std::int64_t radius = std::max<std::int64_t>(2, std::lround(kToonSmoothing * scale));
    const bool half = std::min(w, h) >= 540;
    const QImage smooth = half ? kuwahara(halved(src), radius / 2) : kuwahara(src, radius);
    // K = ⌊levels⌋ evenly spaced levels of lightness (levelsRow). Fewer than
    // two leave one, mid-grey.
    const float k = std::floor(quantizationLevels);
    const float step = k >= 2.0f && k <= 256.0f ? (k - 1.0f) / 255.0f : k > 256.0f ? 1.0f : 0.0f;
    // Outlines from the picture itself: the Gaussians of the edge operator
    // already average the grain away, while the Kuwahara patches of grain
    // would have edges of their own.
    const bool sweep = sweepable(scale);
    const Plane strength = sweep ? Plane() : edgeStrengthOfPlanes(lumaPlane(src), w, h, scale);
    const LightnessRows lightness = lightnessOf(src);
    // Ink where the edge passes the threshold, anti-aliased, then kept only
    // where enough ink is around it (its box mean over 2 reach + 1 pixels a
    // side): a line crossing the neighbourhood fills a good part of it, an
    // isolated speck very little.
    const int reach = std::clamp(int(std::lround(2.0f * scale)), 1, 2 * std::max(w, h));
    QImage dst(src.size(), QImage::Format_RGB32);
    const int sw = smooth.width(), sh = smooth.height();
    // The lightness that decides the levels: the smoothed picture's, blurred
    // a little more, so that level borders follow the shapes rather than the
    // grain left in them.
    const Plane decision = blurredPlane(lumaPlane(smooth), sw, sh, (half ? 0.5f : 1.0f) * kToonDecisionSigma * scale);
    // The levels are drawn at the smoothing's size; from half size they are
    // enlarged bilinearly row by row, which also softens the level borders
    // to the width of a ramp.
    QImage levelled(sw, sh, QImage::Format_RGB32);
    parallelRanges(sh, kSweepBand, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j)
            levelsRow(reinterpret_cast<const std::uint32_t *>(smooth.constScanLine(j)), &decision[std::size_t(j) * sw],
                      step, reinterpret_cast<std::uint32_t *>(levelled.scanLine(j)), sw);
    });
    // At exactly twice the size the weights are quarters, worked in whole numbers.
    const bool whole = half && w == 2 * sw && h == 2 * sh && sw >= 2 && sh >= 2;
    std::vector<std::int32_t> first(half ? std::size_t(w) : 0);
    std::vector<float> weight(first.size());
    for (std::size_t x = 0; x < first.size(); ++x) {
        const Tap t = enlargedTap(int(x), sw, w);
        first[x] = t.first;
        weight[x] = t.t;
    }
    parallelRanges(h, kSweepBand, [&](int y0, int y1) {
        EdgeSweep edges = sweep ? EdgeSweep(lightness, w, h, scale, kToonRidgePower)
                                : EdgeSweep(strength, w, h, kToonRidgePower);
        RowRing<std::uint8_t> ink(2 * reach + 2, w, reach, h), across(2 * reach + 2, w, 0, h);
        auto inkOf = [&](int t) {
            return ink.row(t, [&](int y, std::uint8_t *out) {
                edges.ink(y, threshold, out, inkRow);
                repeatEnds(out, w, reach);
            });
        };
        std::vector<const std::uint8_t *> box(std::size_t(2 * reach + 1));
        std::vector<std::uint8_t> around(static_cast<std::size_t>(w));
        Plane channels(half ? 3 * std::size_t(sw) + 3 : 0);
        std::vector<std::uint32_t> colours(half ? std::size_t(w) : 0);
        std::vector<std::uint16_t> mixed(whole ? 3 * std::size_t(sw + 2) : 0);
        for (int y = y0; y < y1; ++y) {
            for (int k = -reach; k <= reach; ++k)
                box[std::size_t(k + reach)] =
                    across.row(y + k, [&](int t, std::uint8_t *out) { boxAcross(inkOf(t), out, w, reach); });
            boxDown(box.data(), around.data(), w, reach);
            const std::uint32_t *row = colours.data();
            if (!half) {
                row = reinterpret_cast<const std::uint32_t *>(levelled.constScanLine(y));
            } else if (whole) {
                const Tap d = enlargedTap(y, sh, h);
                enlargeTwiceRow(reinterpret_cast<const std::uint32_t *>(levelled.constScanLine(d.first)),
                                reinterpret_cast<const std::uint32_t *>(levelled.constScanLine(std::min(sh - 1, d.first + 1))),
                                d.t, mixed.data(), colours.data(), sw);
            } else {
                const Tap d = enlargedTap(y, sh, h);
                float *red = channels.data(), *green = red + sw + 1, *blue = green + sw + 1;
                mixRows(reinterpret_cast<const std::uint32_t *>(levelled.constScanLine(d.first)),
                        reinterpret_cast<const std::uint32_t *>(levelled.constScanLine(std::min(sh - 1, d.first + 1))), d.t,
                        red, green, blue, sw);
                red[sw] = red[sw - 1];
                green[sw] = green[sw - 1];
                blue[sw] = blue[sw - 1];
                widenRow(red, green, blue, first.data(), weight.data(), colours.data(), w);
            }
            inkOverRow(row, inkOf(y), around.data(), reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w);
        }
    });
    return dst;
}

namespace {

MIRLONDA_VECTOR_CLONES void sketchRow(const float *__restrict fine,
                                                                 const float *__restrict ridge,
                                                                 const float *__restrict soft,
                                                                 std::uint32_t *__restrict out, int w, float strength)
{
    for (int x = 0; x < w; ++x) {
        const float crisp = fine[x] * ridge[x], broad = kSketchSoftShare * soft[x];
        const float s = crisp > broad ? crisp : broad;
        // Grain-level strength draws (almost) nothing.
        const float e = s * s / (s + kSketchCoring);
        float v = 1.0f - strength * e;
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        const std::uint32_t g = std::uint32_t(std::int32_t(v * 255.0f + 0.5f));
        out[x] = 0xff000000u | (g * 0x010101u);
    }
}

} // namespace

QImage sketch(const QImage &image, float edgeStrength_)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const int w = src.width(), h = src.height();
    const float scale = edgeScale(src.size());
    // The fine scale draws the crisp lines, the coarse one inks soft edges.
    // The coarse scale runs on cells of 2 × 2 pixels, enlarged: the same
    // reading (the operator is normalised by its σ) for a quarter of the work.
    const int sw = (w + 1) / 2, sh = (h + 1) / 2;
    const float coarseSigma = 0.5f * kSketchSoftRatio * scale;
    const bool sweep = sweepable(scale);
    const Plane luma = sweep && sweepable(coarseSigma) ? Plane() : lumaPlane(src);
    const Plane fine = sweep ? Plane() : edgeStrengthOfPlanes(luma, w, h, scale);
    Plane cells;
    if (sweepable(coarseSigma)) {
        // The lightness of a cell row straight from its two picture rows.
        cells.resize(std::size_t(sw) * sh);
        parallelRanges(sh, kSweepBand, [&](int j0, int j1) {
            Plane sums(static_cast<std::size_t>(w)), second(static_cast<std::size_t>(w));
            const LightnessRows cellRows = [&](int j, float *out) {
                const int ya = 2 * j, yb = std::min(h, ya + 2);
                lumaRowFloat(reinterpret_cast<const std::uint32_t *>(src.constScanLine(ya)), sums.data(), w);
                if (yb > ya + 1) {
                    lumaRowFloat(reinterpret_cast<const std::uint32_t *>(src.constScanLine(ya + 1)), second.data(), w);
                    addRow(sums.data(), second.data(), w);
                }
                cellRow(sums.data(), w, 2, yb - ya, out, sw);
            };
            EdgeSweep coarse(cellRows, sw, sh, coarseSigma, 1.0f);
            for (int j = j0; j < j1; ++j)
                std::memcpy(&cells[std::size_t(j) * sw], coarse.strength(j), std::size_t(sw) * sizeof(float));
        });
    } else {
        cells = edgeStrengthOfPlanes(shrunk(luma, w, h, 2, sw, sh), sw, sh, coarseSigma);
    }
    std::vector<Tap> taps(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        taps[std::size_t(x)] = tapFor(x, 2, sw);
    const LightnessRows lightness = lightnessOf(src);
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(h, kSweepBand, [&](int y0, int y1) {
        EdgeSweep edges = sweep ? EdgeSweep(lightness, w, h, scale, kSketchRidgePower)
                                : EdgeSweep(fine, w, h, kSketchRidgePower);
        // The coarse strength enlarged bilinearly: cell rows across first,
        // then two of them mixed for each row.
        RowRing<float> wide(3, w, 0, sh);
        auto widened = [&](int j) {
            return wide.row(j, [&](int t, float *out) { enlargeRow(&cells[std::size_t(t) * sw], sw, taps.data(), out, w); });
        };
        Plane soft(static_cast<std::size_t>(w));
        for (int y = y0; y < y1; ++y) {
            const Tap d = tapFor(y, 2, sh);
            const float *a = widened(d.first), *b = widened(std::min(sh - 1, d.first + 1));
            lerpRows(a, b, d.t, soft.data(), w);
            const float *ridge = edges.ridge(y);
            sketchRow(edges.strength(y), ridge, soft.data(), reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w,
                      edgeStrength_);
        }
    });
    return dst;
}

QImage cartoon(const QImage &image, float blurRadius, float intensity, std::int64_t kuwaharaRadius)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    // A fresh full-size intermediate would cost a page fault per 4 KiB on
    // every frame; one per thread is reused while the size stays the same.
    thread_local QImage sharpened;
    if (sharpened.size() != src.size() || !sharpened.isDetached())
        sharpened = QImage(src.size(), QImage::Format_RGB32);
    const QImage &picture = unsharpInto(src, sharpened, blurRadius, intensity) ? sharpened : src;
    return cartoonUsesAnisotropic(kuwaharaRadius, src.size()) ? anisotropicKuwahara(picture, kuwaharaRadius)
                                                              : kuwahara(picture, kuwaharaRadius);
}

} // namespace effects
