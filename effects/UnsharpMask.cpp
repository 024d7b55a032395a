// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/UnsharpMask.h"

#include "effects/EffectWorkers.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace effects {

namespace {

// Two rows of a plane and the weight of the second: the row between them.
struct RowPair {
    const float *a, *b;
    float t;
};

// One row of the mask; the coarse blur and the coherence are mixed from
// their rows as they are read.
MIRLONDA_VECTOR_CLONES void unsharpLumaRow(const std::uint32_t *__restrict in, const float *__restrict fine,
                                         const float *__restrict surround, RowPair coarse, RowPair coherence,
                                         std::uint32_t *__restrict out, int w, float gain, float flattening)
{
    const float *__restrict ca = coarse.a, *__restrict cb = coarse.b, *__restrict aa = coherence.a,
                            *__restrict ab = coherence.b;
    const float ct = coarse.t, at = coherence.t;
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        const float r = float((p >> 16) & 0xff), g = float((p >> 8) & 0xff), b = float(p & 0xff);
        const float f = fine[x], c = ca[x] + (cb[x] - ca[x]) * ct, s = surround[x];
        const float a = aa[x] + (ab[x] - aa[x]) * at;
        out[x] = 0xff000000u | unsharpPixel(r, g, b, f - c, f - s, gain, flattening, a);
    }
}

// A Gaussian of blurredPlane's small σ applied one strip of rows at a time.
struct SmallBlur {
    Plane kernel;
    int half;
    explicit SmallBlur(double sigma) : kernel(smallKernel(sigma)), half(int(kernel.size()) - 1) {}
};

// The means of the lightness over cells of f × f pixels (the last ones may
// be narrower), sw × sh of them.
Plane lumaCells(const QImage &src, int f, int sw, int sh)
{
    const int w = src.width(), h = src.height();
    Plane cells(std::size_t(sw) * sh);
    parallelRanges(sh, 4, [&](int j0, int j1) {
        Plane sums(static_cast<std::size_t>(w)), row(static_cast<std::size_t>(w));
        for (int j = j0; j < j1; ++j) {
            const int ya = j * f, yb = std::min(h, ya + f);
            lumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(ya)), sums.data(), w);
            for (int y = ya + 1; y < yb; ++y) {
                lumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), row.data(), w);
                addRow(sums.data(), row.data(), w);
            }
            cellRow(sums.data(), w, f, yb - ya, &cells[std::size_t(j) * sw], sw);
        }
    });
    return cells;
}

// One row of cells of F pixels enlarged across between their centres: n
// whole intervals from cell 0 on, written from the pixel F / 2 on (the
// same values as enlargeRow's taps, in SIMD).
template <int F>
__attribute__((always_inline)) inline void enlargeIntervals(const float *__restrict cells, float *__restrict out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float a = cells[i], d = cells[i + 1] - cells[i];
        for (int k = 0; k < F; ++k)
            out[i * F + k] = a + d * ((float(k) + 0.5f) / float(F));
    }
}
MIRLONDA_VECTOR_CLONES void enlargeIntervals4(const float *__restrict cells, float *__restrict out, int n)
{
    enlargeIntervals<4>(cells, out, n);
}
MIRLONDA_VECTOR_CLONES void enlargeIntervals8(const float *__restrict cells, float *__restrict out, int n)
{
    enlargeIntervals<8>(cells, out, n);
}

// A plane of cells of f × f pixels enlarged bilinearly to w × h: across
// once per cell row (enlargeAcross, or all rows of a plane at once), and
// down as each row is read (rowAt).
struct EnlargedCells {
    int f = 0, sw = 0, sh = 0, w = 0;
    std::vector<Tap> taps;
    // Cells of 4 and 8 pixels: the whole intervals between cell centres
    // that lie inside the row, pixels [first, last), in SIMD.
    bool direct = false;
    int intervals = 0, first = 0, last = 0;
    Plane wide; // sh rows of w values
    EnlargedCells(int cellsAcross, int cellRows, int cell, int width)
        : f(cell), sw(cellsAcross), sh(cellRows), w(width), taps(static_cast<std::size_t>(width)),
          direct((cell == 4 || cell == 8) && width >= cell), wide(std::size_t(width) * cellRows)
    {
        for (int x = 0; x < w; ++x)
            taps[std::size_t(x)] = tapFor(x, f, sw);
        intervals = direct ? std::clamp((w - f / 2) / f, 0, sw - 1) : 0;
        first = f / 2;
        last = first + intervals * f;
    }
    EnlargedCells(const Plane &cells, int cellsAcross, int cellRows, int cell, int width)
        : EnlargedCells(cellsAcross, cellRows, cell, width)
    {
        parallelRanges(sh, 4, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j)
                enlargeAcross(j, &cells[std::size_t(j) * sw]);
        });
    }
    void enlargeAcross(int j, const float *row)
    {
        float *out = &wide[std::size_t(j) * w];
        if (!direct) {
            enlargeRow(row, sw, taps.data(), out, w);
            return;
        }
        (f == 4 ? enlargeIntervals4 : enlargeIntervals8)(row, out + first, intervals);
        for (int x = 0; x < w; x = x + 1 == first ? last : x + 1) {
            const Tap t = taps[std::size_t(x)];
            out[x] = row[t.first] + (row[std::min(sw - 1, t.first + 1)] - row[t.first]) * t.t;
        }
    }
    RowPair rowAt(int y) const
    {
        const Tap d = tapFor(y, f, sh);
        return {&wide[std::size_t(d.first) * w], &wide[std::size_t(std::min(sh - 1, d.first + 1)) * w], d.t};
    }
};

// The lightness's means over cells of kUnsharpTensorCell pixels, which the
// coherence and (where its cells are a multiple of them) the wide blur read.
struct Cells {
    int f, sw, sh;
    Plane plane;
    explicit Cells(const QImage &src, int cell)
        : f(cell), sw((src.width() + cell - 1) / cell), sh((src.height() + cell - 1) / cell),
          plane(lumaCells(src, cell, sw, sh))
    {
    }
};

// The wide blur of the lightness, as blurredPlane computes it above
// kSmallSigma: the means of cells of f × f pixels, blurred and enlarged.
EnlargedCells wideBlur(const QImage &src, const Cells &small, double sigma)
{
    const int w = src.width(), h = src.height();
    const int f = std::clamp(int(sigma / 1.25), 1, 16);
    const int sw = (w + f - 1) / f, sh = (h + f - 1) / f;
    const double cellSigma = std::sqrt(std::max(0.09, sigma * sigma - (f * f - 1) / 12.0)) / f;
    // Whole cells of the small ones give the same means (but where a
    // picture's last cells are narrower).
    const bool fromSmall = f % small.f == 0 && w % f == 0 && h % f == 0;
    const Plane cells = fromSmall ? shrunk(small.plane, small.sw, small.sh, f / small.f, sw, sh) : lumaCells(src, f, sw, sh);
    return EnlargedCells(blurredPlane(cells, sw, sh, cellSigma), sw, sh, f, w);
}

// Adds the structure tensor's products (g_x², g_x g_y, g_y²) of one row of
// the small cells, central differences, to e, f and g: `at` is readable at
// −1 and w (the ends repeated), above and below are the rows next to it.
MIRLONDA_VECTOR_CLONES void addTensorRow(const float *__restrict above, const float *__restrict at,
                                       const float *__restrict below, float *__restrict e, float *__restrict f,
                                       float *__restrict g, int w)
{
    for (int x = 0; x < w; ++x) {
        const float gx = 0.5f * (at[x + 1] - at[x - 1]), gy = 0.5f * (below[x] - above[x]);
        e[x] += gx * gx;
        f[x] += gx * gy;
        g[x] += gy * gy;
    }
}

// The coherence of the local structure (unsharpCoherence): the tensor's
// products on the small cells, their Gaussian of kUnsharpTensorSigma cells
// computed on cells twice as large (as blurredPlane does for wide blurs:
// the detail lost is far finer than the blur), the coherence there,
// enlarged.
EnlargedCells coherence(const QImage &src, const Cells &small)
{
    const int w = small.sw, h = small.sh;
    const int sw = (w + 1) / 2, sh = (h + 1) / 2;
    const Plane kernel = smallKernel(std::sqrt(kUnsharpTensorSigma * kUnsharpTensorSigma - 3.0 / 12.0) / 2.0);
    const int half = int(kernel.size()) - 1;
    // Two passes: the products summed into the larger cells and blurred
    // across; then blurred down, the coherence and its enlargement across.
    Plane across[3];
    for (Plane &t : across)
        t.resize(std::size_t(sw) * sh);
    parallelRanges(sh, 8, [&](int j0, int j1) {
        Plane sums(3 * std::size_t(w)), padded(std::size_t(w) + 2), cells(static_cast<std::size_t>(sw));
        float *e = sums.data(), *fg = e + w, *g = fg + w;
        for (int j = j0; j < j1; ++j) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            const int ya = 2 * j, yb = std::min(h, ya + 2);
            for (int y = ya; y < yb; ++y) {
                const float *row = &small.plane[std::size_t(y) * w];
                std::copy(row, row + w, padded.begin() + 1);
                padded[0] = row[0];
                padded[std::size_t(w) + 1] = row[w - 1];
                addTensorRow(&small.plane[std::size_t(std::max(0, y - 1)) * w], padded.data() + 1,
                             &small.plane[std::size_t(std::min(h - 1, y + 1)) * w], e, fg, g, w);
            }
            for (int c = 0; c < 3; ++c) {
                cellRow(sums.data() + std::size_t(c) * w, w, 2, yb - ya, cells.data(), sw);
                float *out = &across[c][std::size_t(j) * sw];
                overPaddedRow(cells.data(), sw, half, [&](const float *centre, int x0, int n) {
                    kernelRow(centre - half, out + x0, kernel.data(), half, n);
                });
            }
        }
    });
    EnlargedCells result(sw, sh, 2 * small.f, src.width());
    parallelRanges(sh, 8, [&](int j0, int j1) {
        Plane blurred(3 * std::size_t(sw)), a(static_cast<std::size_t>(sw));
        std::vector<const float *> rows(std::size_t(2 * half + 1));
        for (int j = j0; j < j1; ++j) {
            for (int c = 0; c < 3; ++c) {
                for (int k = -half; k <= half; ++k)
                    rows[std::size_t(k + half)] = &across[c][std::size_t(std::clamp(j + k, 0, sh - 1)) * sw];
                kernelColumns(rows.data(), &blurred[std::size_t(c) * sw], kernel.data(), half, sw);
            }
            for (int i = 0; i < sw; ++i)
                a[std::size_t(i)] = unsharpCoherence(blurred[std::size_t(i)], blurred[std::size_t(sw + i)],
                                                     blurred[std::size_t(2 * sw + i)]);
            result.enlargeAcross(j, a.data());
        }
    });
    return result;
}

// Rows a strip works on at once: its lightness, blurred across, stays in
// the cache for the blurs down.
constexpr int kStripRows = 32;

} // namespace

bool unsharpInto(const QImage &src, QImage &dst, float blurRadius, float intensity)
{
    if (!(blurRadius / 3.0f > 0.3f) || intensity == 1.0f)
        return false;
    const int w = src.width(), h = src.height();
    const double sigma = unsharpFineSigma(w, h);
    const double coarseSigma = double(blurRadius) / 3.0;
    const SmallBlur fine(sigma), surround(sigma * kUnsharpLineRatio);
    // The coarse blur: on cells where blurredPlane would use them, or a
    // direct kernel on the strip like the fine ones.
    const bool wideCoarse = !(coarseSigma < kSmallSigma || int(coarseSigma / 1.25) < 2);
    const Cells small(src, kUnsharpTensorCell);
    const std::unique_ptr<const EnlargedCells> wide =
        wideCoarse ? std::make_unique<const EnlargedCells>(wideBlur(src, small, coarseSigma)) : nullptr;
    const EnlargedCells coherent = coherence(src, small);
    const std::unique_ptr<const SmallBlur> narrow = wideCoarse ? nullptr : std::make_unique<const SmallBlur>(coarseSigma);
    const SmallBlur *kernels[3] = {&fine, &surround, narrow.get()};
    const int kernelCount = narrow ? 3 : 2;
    int reach = 0;
    for (int k = 0; k < kernelCount; ++k)
        reach = std::max(reach, kernels[k]->half);
    const float gain = intensity - 1.0f;

    // Every strip computes the lightness of its rows and `reach` rows either
    // side, blurs them across with each kernel and then down row by row, so
    // that each output row is computed the same way whatever the strips.
    parallelRanges(h, 8, [&](int y0, int y1) {
        const int rowsMax = kStripRows + 2 * reach;
        Plane luma(std::size_t(w) * rowsMax), across(std::size_t(w) * rowsMax * kernelCount);
        Plane blurred(std::size_t(w) * 3);
        std::vector<const float *> taps(std::size_t(2 * reach + 1));
        for (int s0 = y0; s0 < y1; s0 += kStripRows) {
            const int s1 = std::min(y1, s0 + kStripRows);
            const int first = std::max(0, s0 - reach), last = std::min(h, s1 + reach); // rows [first, last)
            const int rows = last - first;
            for (int i = 0; i < rows; ++i)
                lumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(first + i)), &luma[std::size_t(i) * w], w);
            for (int k = 0; k < kernelCount; ++k) {
                const SmallBlur &kb = *kernels[k];
                for (int i = 0; i < rows; ++i) {
                    float *out = &across[(std::size_t(k) * rowsMax + i) * w];
                    overPaddedRow(&luma[std::size_t(i) * w], w, kb.half, [&](const float *centre, int x0, int n) {
                        kernelRow(centre - kb.half, out + x0, kb.kernel.data(), kb.half, n);
                    });
                }
            }
            for (int y = s0; y < s1; ++y) {
                for (int k = 0; k < kernelCount; ++k) {
                    const SmallBlur &kb = *kernels[k];
                    for (int j = -kb.half; j <= kb.half; ++j) {
                        const int row = std::clamp(y + j, 0, h - 1) - first;
                        taps[std::size_t(j + kb.half)] = &across[(std::size_t(k) * rowsMax + row) * w];
                    }
                    kernelColumns(taps.data(), &blurred[std::size_t(k) * w], kb.kernel.data(), kb.half, w);
                }
                const float *narrowRow = &blurred[2 * std::size_t(w)];
                const RowPair coarse = wide ? wide->rowAt(y) : RowPair{narrowRow, narrowRow, 0.0f};
                unsharpLumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), &blurred[0],
                               &blurred[std::size_t(w)], coarse, coherent.rowAt(y),
                               reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w, gain, unsharpFlattening(gain));
            }
        }
    });
    return true;
}

QImage unsharpMask(const QImage &image, float blurRadius, float intensity)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    QImage dst(src.size(), QImage::Format_RGB32);
    return unsharpInto(src, dst, blurRadius, intensity) ? dst : src.copy();
}

} // namespace effects
