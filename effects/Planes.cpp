// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/Planes.h"

#include "effects/BoxBlur.h"
#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace effects {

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


MIRLONDA_VECTOR_CLONES void lumaRow(const std::uint32_t *__restrict in,
                                                                    float *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        out[x] = kLumaR * float((p >> 16) & 0xff) + kLumaG * float((p >> 8) & 0xff) + kLumaB * float(p & 0xff);
    }
}


Plane lumaPlane(const QImage &image)
{
    const int w = image.width(), h = image.height();
    Plane plane(std::size_t(w) * h);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            lumaRow(reinterpret_cast<const std::uint32_t *>(image.constScanLine(y)), &plane[std::size_t(y) * w], w);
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

} // namespace

void kernelRow(const float *padded, float *out, const float *kernel, int half, int w)
{
    switch (half) {
    case 1: return kernelRowFixed<1>(padded, out, kernel, w);
    case 2: return kernelRowFixed<2>(padded, out, kernel, w);
    case 3: return kernelRowFixed<3>(padded, out, kernel, w);
    case 4: return kernelRowFixed<4>(padded, out, kernel, w);
    case 5: return kernelRowFixed<5>(padded, out, kernel, w);
    case 6: return kernelRowFixed<6>(padded, out, kernel, w);
    case 7: return kernelRowFixed<7>(padded, out, kernel, w);
    case 8: return kernelRowFixed<8>(padded, out, kernel, w);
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
    case 7: return kernelColumnsFixed<7>(rows, out, kernel, w);
    case 8: return kernelColumnsFixed<8>(rows, out, kernel, w);
    default: return kernelColumnsAny(rows, out, kernel, half, w);
    }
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

namespace {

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

} // namespace

MIRLONDA_VECTOR_CLONES void addRow(float *__restrict sums, const float *__restrict row,
                                                              int w)
{
    for (int x = 0; x < w; ++x)
        sums[x] += row[x];
}

namespace {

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

} // namespace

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

Tap tapFor(int p, int f, int cells)
{
    const float u = (float(p) + 0.5f) / float(f) - 0.5f;
    const int i = int(std::floor(u));
    return i < 0 ? Tap{0, 0.0f} : i >= cells - 1 ? Tap{cells - 1, 0.0f} : Tap{i, u - float(i)};
}

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

namespace {

// The area weights of one axis shrunk from `in` to `out` pixels: output
// pixel o covers [o s, (o + 1) s) of the input (s = in / out ≥ 1), so it
// weighs the `taps` input pixels from first[o] by how much of each it
// covers, in 256ths that add up to exactly 256 (a flat colour stays exact).
// weights[k · out + o] is tap k of pixel o.
struct AreaTaps {
    int taps = 0;
    std::vector<std::int32_t> first;
    std::vector<std::uint32_t> weights; // 16 spare values at the end
    // Where every group of 16 output pixels reads within the 32 input
    // pixels from its group's first: that first, and for each tap k the
    // offsets into those 32 (windows[(g · taps + k) · 16 + lane]).
    bool windowed = false;
    std::vector<std::int32_t> windowFirst, windows;
};

AreaTaps areaTaps(int in, int out)
{
    AreaTaps t;
    const double s = double(in) / double(out);
    t.taps = std::min(in, int(std::ceil(s)) + 1);
    t.first.resize(std::size_t(out));
    t.weights.assign(std::size_t(t.taps) * out + 16, 0u);
    for (int o = 0; o < out; ++o) {
        const double a = o * s, b = std::min(double(in), (o + 1) * s);
        // The taps stay inside the input; those past the area weigh 0.
        const int first = std::clamp(int(std::floor(a)), 0, in - t.taps);
        t.first[std::size_t(o)] = first;
        // Rounded as running sums, so each weight is within a 256th of its
        // share and they add up to 256.
        double covered = 0.0;
        int given = 0;
        for (int k = 0; k < t.taps; ++k) {
            covered += std::max(0.0, std::min(b, double(first + k + 1)) - std::max(a, double(first + k))) / s;
            const int upTo = k == t.taps - 1 ? 256 : int(std::lround(256.0 * covered));
            t.weights[std::size_t(k) * out + o] = std::uint32_t(upTo - given);
            given = upTo;
        }
    }
    const int groups = (out + 15) / 16;
    t.windowed = true;
    t.windowFirst.resize(std::size_t(groups));
    t.windows.assign(std::size_t(groups) * t.taps * 16, 0);
    for (int g = 0; g < groups; ++g) {
        const int base = t.first[std::size_t(g) * 16];
        t.windowFirst[std::size_t(g)] = base;
        for (int lane = 0; lane < 16 && g * 16 + lane < out; ++lane)
            for (int k = 0; k < t.taps; ++k) {
                const int offset = t.first[std::size_t(g) * 16 + lane] + k - base;
                t.windowed = t.windowed && offset < 32;
                t.windows[(std::size_t(g) * t.taps + k) * 16 + lane] = offset;
            }
    }
    return t;
}

// Whole-number mixing of working-format pixels: red and blue, then green,
// weighed two channels at a time in 16-bit lanes (weights in 256ths adding
// up to 256 cannot overflow them), rounded back to 8 bits.
constexpr std::uint32_t kLanes = 0x00ff00ffu, kLaneHalf = 0x00800080u;
__attribute__((always_inline)) inline std::uint32_t packedMix(std::uint32_t redBlue, std::uint32_t green)
{
    return 0xff000000u | (((redBlue + kLaneHalf) >> 8) & kLanes) | ((green + 0x80u) & 0xff00u);
}

// Rows of a picture mixed down by their weights: the first sets the sums,
// the others add to them; then the sums packed into pixels.
MIRLONDA_VECTOR_CLONES void weighRow(const std::uint32_t *__restrict in, std::uint32_t weight, bool first,
                                     std::uint32_t *__restrict redBlue, std::uint32_t *__restrict green, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        redBlue[x] = (first ? 0u : redBlue[x]) + weight * (p & kLanes);
        green[x] = (first ? 0u : green[x]) + weight * ((p >> 8) & kLanes);
    }
}

MIRLONDA_VECTOR_CLONES void packRow(const std::uint32_t *__restrict redBlue, const std::uint32_t *__restrict green,
                                    std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = packedMix(redBlue[x], green[x]);
}

// A row shrunk across by the taps of every output column (a gather a tap).
// The common tap counts are compiled unrolled, which makes the loop SIMD.
template <int Taps>
MIRLONDA_VECTOR_CLONES void shrinkAcrossFixed(const std::uint32_t *__restrict in, const std::int32_t *__restrict first,
                                              const std::uint32_t *__restrict weights, std::uint32_t *__restrict out,
                                              int n)
{
    for (int x = 0; x < n; ++x) {
        const std::int32_t i = first[x];
        std::uint32_t redBlue = 0, green = 0;
#pragma GCC unroll 8
        for (int k = 0; k < Taps; ++k) {
            const std::uint32_t t = weights[k * n + x], p = in[i + k];
            redBlue += t * (p & kLanes);
            green += t * ((p >> 8) & kLanes);
        }
        out[x] = packedMix(redBlue, green);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same where the taps are windowed (a shrink by up to about 1.9): each
// group of 16 pixels loads the 32 input pixels of its window and picks its
// taps from them by permutes, which is several times cheaper than gathers.
// `in` is readable up to 32 values past the last group's first.
__attribute__((target("avx512f"))) void shrinkAcrossWindowed(const std::uint32_t *in, const AreaTaps &t,
                                                             std::uint32_t *out, int n)
{
    const __m512i lanes = _mm512_set1_epi32(std::int32_t(kLanes)), laneHalf = _mm512_set1_epi32(std::int32_t(kLaneHalf));
    const __m512i greenHalf = _mm512_set1_epi32(0x80), greenMask = _mm512_set1_epi32(0xff00);
    const __m512i opaque = _mm512_set1_epi32(std::int32_t(0xff000000u));
    for (int g = 0, x0 = 0; x0 < n; ++g, x0 += 16) {
        const std::uint32_t *window = in + t.windowFirst[std::size_t(g)];
        const __m512i low = _mm512_loadu_si512(window), high = _mm512_loadu_si512(window + 16);
        __m512i redBlue = _mm512_setzero_si512(), green = _mm512_setzero_si512();
        for (int k = 0; k < t.taps; ++k) {
            const __m512i offsets = _mm512_loadu_si512(&t.windows[(std::size_t(g) * t.taps + k) * 16]);
            const __m512i weight = _mm512_loadu_si512(&t.weights[std::size_t(k) * n + x0]);
            const __m512i p = _mm512_permutex2var_epi32(low, offsets, high);
            redBlue = _mm512_add_epi32(redBlue, _mm512_mullo_epi32(weight, _mm512_and_si512(p, lanes)));
            green = _mm512_add_epi32(green, _mm512_mullo_epi32(weight, _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, p, 8), lanes)));
        }
        const __m512i mixed = _mm512_or_si512(
            _mm512_or_si512(opaque, _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, _mm512_add_epi32(redBlue, laneHalf), 8), lanes)),
            _mm512_and_si512(_mm512_add_epi32(green, greenHalf), greenMask));
        const int left = n - x0;
        _mm512_mask_storeu_epi32(out + x0, left >= 16 ? __mmask16(0xffff) : __mmask16((1u << left) - 1), mixed);
    }
}
#endif

void shrinkAcross(const std::uint32_t *in, const AreaTaps &t, std::uint32_t *out, int n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (t.windowed && __builtin_cpu_supports("avx512f"))
        return shrinkAcrossWindowed(in, t, out, n);
#endif
    const std::int32_t *first = t.first.data();
    const std::uint32_t *weights = t.weights.data();
    const int taps = t.taps;
    switch (taps) {
    case 1: return shrinkAcrossFixed<1>(in, first, weights, out, n);
    case 2: return shrinkAcrossFixed<2>(in, first, weights, out, n);
    case 3: return shrinkAcrossFixed<3>(in, first, weights, out, n);
    case 4: return shrinkAcrossFixed<4>(in, first, weights, out, n);
    case 5: return shrinkAcrossFixed<5>(in, first, weights, out, n);
    case 6: return shrinkAcrossFixed<6>(in, first, weights, out, n);
    default:
        for (int x = 0; x < n; ++x) {
            std::uint32_t redBlue = 0, green = 0;
            for (int k = 0; k < taps; ++k) {
                const std::uint32_t t = weights[k * n + x], p = in[first[x] + k];
                redBlue += t * (p & kLanes);
                green += t * ((p >> 8) & kLanes);
            }
            out[x] = packedMix(redBlue, green);
        }
    }
}

} // namespace

QImage scaledDown(const QImage &image, QSize size)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull() || size.isEmpty())
        return {};
    const int w = src.width(), h = src.height(), ow = size.width(), oh = size.height();
    if (ow > w || oh > h)
        return src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const AreaTaps across = areaTaps(w, ow), down = areaTaps(h, oh);
    QImage out(size, QImage::Format_RGB32);
    uchar *const bits = out.bits();
    const qsizetype bytesPerLine = out.bytesPerLine();
    // Down first, a row at a time, then across.
    parallelRanges(oh, 8, [&](int j0, int j1) {
        std::vector<std::uint32_t> sums(2 * std::size_t(w)), mixed(std::size_t(w) + 32);
        for (int j = j0; j < j1; ++j) {
            bool started = false;
            for (int k = 0; k < down.taps; ++k) {
                const std::uint32_t weight = down.weights[std::size_t(k) * oh + j];
                if (weight == 0)
                    continue; // a row outside the area
                weighRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(down.first[std::size_t(j)] + k)),
                         weight, !started, sums.data(), sums.data() + w, w);
                started = true;
            }
            packRow(sums.data(), sums.data() + w, mixed.data(), w);
            shrinkAcross(mixed.data(), across, reinterpret_cast<std::uint32_t *>(bits + j * bytesPerLine), ow);
        }
    });
    return out;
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

} // namespace effects
