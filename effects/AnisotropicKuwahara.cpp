// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/AnisotropicKuwahara.h"

#include "effects/ColourAdjustments.h"
#include "effects/Kuwahara.h"
#include "effects/Planes.h"
#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

namespace {

// The reduced picture the filter reads: red, green, blue and r² + g² + b²
// as planes of floats, each row `stride` values, with the edge values
// repeated `pad` cells past the top, bottom and left edges and pad +
// kLanes past the right one, so that a group of kLanes pixels reads its
// whole window without a bounds check.
constexpr int kLanes = 8;
// The longest semi-axis of a window in cells: the radius there is at most
// 2 (akfScale) and the ellipse at most twice as long as the radius.
constexpr int kMaxReach = 4;
struct Planes {
    int width = 0, height = 0, pad = 0, stride = 0;
    Plane red, green, blue, square;
    // The guide of the enlargement's pass across: every pixel column's mean
    // colour within each row of cells (packed, full width).
    std::vector<std::uint32_t> columnGuide;
    std::size_t at(int x, int y) const { return std::size_t(y + pad) * stride + std::size_t(x + pad); }
};

__attribute__((always_inline)) inline std::uint32_t byteOf(float v)
{
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return std::uint32_t(std::int32_t(v + 0.5f));
}

// Adds weight × red, green and blue of one row to the column sums.
MIRLONDA_VECTOR_CLONES void addColumns(const std::uint32_t *__restrict line, float weight, float *__restrict red,
                                     float *__restrict green, float *__restrict blue, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t v = line[x];
        red[x] += weight * float((v >> 16) & 0xff);
        green[x] += weight * float((v >> 8) & 0xff);
        blue[x] += weight * float(v & 0xff);
    }
}

// The column sums divided by `norm` (packed).
MIRLONDA_VECTOR_CLONES void columnMeans(const float *__restrict red, const float *__restrict green,
                                      const float *__restrict blue, float norm, std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = 0xff000000u | (byteOf(red[x] / norm) << 16) | (byteOf(green[x] / norm) << 8) | byteOf(blue[x] / norm);
}

// One row of cells from the column sums across the tent: sr, sg and sb
// start at the first tap of the first cell.
MIRLONDA_VECTOR_CLONES void cellRow(const float *__restrict sr, const float *__restrict sg, const float *__restrict sb,
                                  int scale, float *__restrict red, float *__restrict green, float *__restrict blue,
                                  float *__restrict square, float *__restrict luma, int cells)
{
    for (int i = 0; i < cells; ++i) {
        red[i] = 0.0f;
        green[i] = 0.0f;
        blue[i] = 0.0f;
    }
    const int taps = akfTentTaps(scale);
    for (int k = 0; k < taps; ++k) {
        const float weight = akfTentWeight(k, scale);
        for (int i = 0; i < cells; ++i) {
            red[i] += weight * sr[i * scale + k];
            green[i] += weight * sg[i * scale + k];
            blue[i] += weight * sb[i * scale + k];
        }
    }
    const float norm = float(scale * scale) * float(scale * scale);
    for (int i = 0; i < cells; ++i) {
        const float r = red[i] / norm, g = green[i] / norm, b = blue[i] / norm;
        red[i] = r;
        green[i] = g;
        blue[i] = b;
        square[i] = r * r + g * g + b * b;
        luma[i] = 0.299f * r + 0.587f * g + 0.114f * b;
    }
}

Planes reducedPlanes(const QImage &src, int scale, int pad, Plane &luma)
{
    Planes p;
    p.width = (src.width() + scale - 1) / scale;
    p.height = (src.height() + scale - 1) / scale;
    p.pad = pad;
    p.stride = p.width + 2 * pad + kLanes;
    const std::size_t size = std::size_t(p.stride) * (p.height + 2 * pad);
    p.red.resize(size);
    p.green.resize(size);
    p.blue.resize(size);
    p.square.resize(size);
    luma.resize(std::size_t(p.width) * p.height);
    p.columnGuide.resize(scale > 1 ? std::size_t(src.width()) * p.height : 0);
    Plane *planes[] = {&p.red, &p.green, &p.blue, &p.square};
    const int w = src.width(), h = src.height();
    const int first = akfTentFirst(scale), taps = akfTentTaps(scale);
    parallelRanges(p.height, 8, [&](int j0, int j1) {
        // Column sums for the pixels −first .. of the row, repeated past
        // its ends, so that every cell reads its taps in place.
        const int left = -first, length = p.width * scale + taps;
        Plane sums(3 * std::size_t(length));
        float *sr = sums.data(), *sg = sr + length, *sb = sg + length;
        for (int j = j0; j < j1; ++j) {
            const std::size_t row = p.at(0, j);
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int k = 0; k < taps; ++k) {
                const int y = std::clamp(j * scale + first + k, 0, h - 1);
                addColumns(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), akfTentWeight(k, scale),
                           sr + left, sg + left, sb + left, w);
            }
            for (float *s : {sr, sg, sb}) {
                std::fill(s, s + left, s[left]);
                std::fill(s + left + w, s + length, s[left + w - 1]);
            }
            if (scale > 1)
                columnMeans(sr + left, sg + left, sb + left, float(scale * scale), &p.columnGuide[std::size_t(j) * w], w);
            cellRow(sr, sg, sb, scale, &p.red[row], &p.green[row], &p.blue[row], &p.square[row],
                    &luma[std::size_t(j) * p.width], p.width);
            for (Plane *plane : planes) {
                float *line = plane->data() + row;
                std::fill(line - pad, line, line[0]);
                std::fill(line + p.width, line + p.width + pad + kLanes, line[p.width - 1]);
            }
        }
    });
    for (Plane *plane : planes) {
        float *data = plane->data();
        const std::size_t rowBytes = std::size_t(p.stride) * sizeof(float);
        for (int j = 0; j < pad; ++j) {
            std::memcpy(data + std::size_t(j) * p.stride, data + std::size_t(pad) * p.stride, rowBytes);
            std::memcpy(data + std::size_t(pad + p.height + j) * p.stride,
                        data + std::size_t(pad + p.height - 1) * p.stride, rowBytes);
        }
    }
    return p;
}

// The smoothed structure tensor of the lightness: the means (E, F, G) of
// (g_x², g_x g_y, g_y²), central differences with the edges repeated.
struct Tensor {
    Plane e, f, g;
};
Tensor structureTensor(const Plane &luma, int w, int h, double sigma)
{
    Tensor t;
    t.e.resize(luma.size());
    t.f.resize(luma.size());
    t.g.resize(luma.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float *above = &luma[std::size_t(std::max(0, y - 1)) * w];
            const float *at = &luma[std::size_t(y) * w];
            const float *below = &luma[std::size_t(std::min(h - 1, y + 1)) * w];
            const std::size_t row = std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                const float gx = 0.5f * (at[std::min(w - 1, x + 1)] - at[std::max(0, x - 1)]);
                const float gy = 0.5f * (below[x] - above[x]);
                t.e[row + x] = gx * gx;
                t.f[row + x] = gx * gy;
                t.g[row + x] = gy * gy;
            }
        }
    });
    t.e = blurredPlane(t.e, w, h, sigma);
    t.f = blurredPlane(t.f, w, h, sigma);
    t.g = blurredPlane(t.g, w, h, sigma);
    return t;
}

// The weighted sums of one group of kLanes pixels. Every offset o is taken
// with its mirror −o, where the weights are those of the opposite sectors
// (w_k(−u) = w_{k+4}(u)): with a = w_k and b = w_{k+4} at u, and the
// samples P at o and M at −o, sector k takes a P + b M and sector k + 4
// takes b P + a M, that is ((a + b)(P + M) ± (a − b)(P − M)) / 2. So the
// sums kept per sector pair are `even` of (a + b)(P + M) and `odd` of
// (a − b)(P − M), for red, green, blue and r² + g² + b², and the weight
// sums, the same for both sectors of a pair.
struct SectorSums {
    float even[kAkfSectors / 2][4][kLanes];
    float odd[kAkfSectors / 2][4][kLanes];
    float weight[kAkfSectors / 2][kLanes];
};

// The windows of one row of cells, value by value, with what the loops over
// the offsets need: u = (m00 o_x + m01 o_y, m10 o_x + m11 o_y), and
// |u|² = pp o_x² + 2 pq o_x o_y + (…) o_y² ≤ 1 holds on row o_y for
// o_x = slope o_y ± √(1 / pp − o_y² shrink), with slope = −pq / pp and
// shrink = det² / pp²; the window reaches √(rows2) = √(pp / det²) rows up
// and down. Worked out for the whole row at once, away from the loops'
// critical path. Padded by kLanes repeats of the last window.
struct Windows {
    std::vector<float> m00, m01, m10, m11, inversePp, slope, shrink, rows2;
    explicit Windows(int w)
    {
        for (auto *v : {&m00, &m01, &m10, &m11, &inversePp, &slope, &shrink, &rows2})
            v->resize(std::size_t(w) + kLanes);
    }
};

MIRLONDA_VECTOR_CLONES void windowRow(const float *__restrict e, const float *__restrict f,
                                    const float *__restrict g, float radius, float *__restrict m00,
                                    float *__restrict m01, float *__restrict m10, float *__restrict m11,
                                    float *__restrict inversePp, float *__restrict slope, float *__restrict shrink,
                                    float *__restrict rows2, int w)
{
    for (int x = 0; x < w; ++x) {
        const AkfEllipse a = akfEllipse(e[x], f[x], g[x], radius);
        m00[x] = a.m00;
        m01[x] = a.m01;
        m10[x] = a.m10;
        m11[x] = a.m11;
        const float pp = a.m00 * a.m00 + a.m10 * a.m10;
        const float det = a.m00 * a.m11 - a.m01 * a.m10;
        inversePp[x] = 1.0f / pp;
        slope[x] = -(a.m00 * a.m01 + a.m10 * a.m11) / pp;
        shrink[x] = det * det / (pp * pp);
        rows2[x] = pp / (det * det);
    }
}

void windowsOfRow(const float *e, const float *f, const float *g, float radius, Windows &out, int w)
{
    windowRow(e, f, g, radius, out.m00.data(), out.m01.data(), out.m10.data(), out.m11.data(), out.inversePp.data(),
              out.slope.data(), out.shrink.data(), out.rows2.data(), w);
    for (auto *v : {&out.m00, &out.m01, &out.m10, &out.m11, &out.inversePp, &out.slope, &out.shrink, &out.rows2})
        std::fill(v->begin() + w, v->end(), (*v)[std::size_t(w) - 1]);
}

// The filtered colours of one row of the reduced picture, in groups of
// kLanes pixels sharing the loop over the offsets: the union of their
// windows, row by row. Offsets outside a pixel's own window get weight 0
// there, so the result of a pixel does not depend on its group.
MIRLONDA_VECTOR_CLONES void filterRow(const Planes &p, int y, const Windows &windows, float *outRed,
                                    float *outGreen, float *outBlue)
{
    constexpr int pairs = kAkfSectors / 2;
    const int w = p.width;
    const int stride = p.stride;
    SectorSums sums;
    float centre[kAkfSectors];
    akfSectorWeights(0.0f, 0.0f, centre);
    for (int x0 = 0; x0 < w; x0 += kLanes) {
        const std::size_t base = p.at(x0, y);
        const float *planes[4] = {&p.red[base], &p.green[base], &p.blue[base], &p.square[base]};
        const float *__restrict m00 = &windows.m00[std::size_t(x0)], *__restrict m01 = &windows.m01[std::size_t(x0)],
                                *__restrict m10 = &windows.m10[std::size_t(x0)], *__restrict m11 = &windows.m11[std::size_t(x0)],
                                *__restrict inversePp = &windows.inversePp[std::size_t(x0)],
                                *__restrict slope = &windows.slope[std::size_t(x0)],
                                *__restrict shrink = &windows.shrink[std::size_t(x0)],
                                *__restrict rows2 = &windows.rows2[std::size_t(x0)];
        float tallest = 0.0f;
        for (int i = 0; i < kLanes; ++i)
            tallest = std::max(tallest, rows2[i]);
        // The centre counts once, in every sector alike.
        for (int k = 0; k < pairs; ++k) {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < kLanes; ++i) {
                    sums.even[k][c][i] = 2.0f * centre[k] * planes[c][i];
                    sums.odd[k][c][i] = 0.0f;
                }
            for (int i = 0; i < kLanes; ++i)
                sums.weight[k][i] = centre[k];
        }
        // The columns of the union of the windows' chords on every row of
        // offsets, all rows at once.
        const int rows = std::min({p.pad, kMaxReach, int(std::sqrt(tallest))});
        float los[kMaxReach + 1][kLanes], his[kMaxReach + 1][kLanes];
        for (int oy = 0; oy <= rows; ++oy) {
            const float fy = float(oy);
#pragma GCC unroll 1
            for (int i = 0; i < kLanes; ++i) {
                const float d = inversePp[i] - fy * fy * shrink[i];
                // √d to within 0.2 %, widened by that and a margin: enough
                // to find the whole offsets inside a window, whose weight
                // falls to 0 at its rim.
                const float root = d > 0.0f ? simdSqrt<1>(d) * 1.002f + 0.01f : 0.0f, mid = slope[i] * fy;
                los[oy][i] = d >= 0.0f ? mid - root : 1e9f;
                his[oy][i] = d >= 0.0f ? mid + root : -1e9f;
            }
        }
        for (int oy = 0; oy <= rows; ++oy) {
            float lo = los[oy][0], hi = his[oy][0];
            for (int i = 1; i < kLanes; ++i) {
                lo = std::min(lo, los[oy][i]);
                hi = std::max(hi, his[oy][i]);
            }
            if (lo > hi)
                continue;
            const float fy = float(oy);
            const int first = oy == 0 ? 1 : std::max(-p.pad, int(std::ceil(lo)));
            const int last = std::min(p.pad, int(std::floor(hi)));
            for (int ox = first; ox <= last; ++ox) {
                const std::ptrdiff_t plus = std::ptrdiff_t(oy) * stride + ox;
                const float fx = float(ox);
                for (int i = 0; i < kLanes; ++i) {
                    float wk[kAkfSectors];
                    akfSectorWeights(m00[i] * fx + m01[i] * fy, m10[i] * fx + m11[i] * fy, wk);
                    float both[4], apart[4];
                    for (int c = 0; c < 4; ++c) {
                        const float a = planes[c][i + plus], b = planes[c][i - plus];
                        both[c] = a + b;
                        apart[c] = a - b;
                    }
                    for (int k = 0; k < pairs; ++k) {
                        const float s = wk[k] + wk[k + pairs], d = wk[k] - wk[k + pairs];
                        for (int c = 0; c < 4; ++c) {
                            sums.even[k][c][i] += s * both[c];
                            sums.odd[k][c][i] += d * apart[c];
                        }
                        sums.weight[k][i] += s;
                    }
                }
            }
        }
        const int n = std::min(kLanes, w - x0);
        float rr[kLanes], gg[kLanes], bb[kLanes];
#pragma GCC unroll 1
        for (int i = 0; i < kLanes; ++i) {
            float nr = 0.0f, ng = 0.0f, nb = 0.0f, total = 0.0f;
            for (int k = 0; k < pairs; ++k) {
                const float inverse = 0.5f / sums.weight[k][i];
                const float er = sums.even[k][0][i], eg = sums.even[k][1][i], eb = sums.even[k][2][i],
                            eq = sums.even[k][3][i];
                const float dr = sums.odd[k][0][i], dg = sums.odd[k][1][i], db = sums.odd[k][2][i],
                            dq = sums.odd[k][3][i];
                // Sector k, then the opposite sector k + 4.
                for (float sign : {1.0f, -1.0f}) {
                    const float mr = (er + sign * dr) * inverse, mg = (eg + sign * dg) * inverse,
                                mb = (eb + sign * db) * inverse, mq = (eq + sign * dq) * inverse;
                    const float a = akfSectorConfidence(mq - (mr * mr + mg * mg + mb * mb));
                    nr += a * mr;
                    ng += a * mg;
                    nb += a * mb;
                    total += a;
                }
            }
            const float inverse = 1.0f / total;
            rr[i] = nr * inverse;
            gg[i] = ng * inverse;
            bb[i] = nb * inverse;
        }
        for (int i = 0; i < n; ++i) {
            outRed[x0 + i] = rr[i];
            outGreen[x0 + i] = gg[i];
            outBlue[x0 + i] = bb[i];
        }
    }
}

MIRLONDA_VECTOR_CLONES void packRow(const float *__restrict red, const float *__restrict green,
                                  const float *__restrict blue, std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = 0xff000000u | (byteOf(red[x]) << 16) | (byteOf(green[x]) << 8) | byteOf(blue[x]);
}

// The taps of every position along a row or a column of `size` pixels.
struct TapTable {
    std::vector<std::int32_t> cell[3];
    Plane spread[3];
    TapTable(int size, int scale, int cells)
    {
        for (int k = 0; k < 3; ++k) {
            cell[k].resize(std::size_t(size));
            spread[k].resize(std::size_t(size));
        }
        for (int p = 0; p < size; ++p) {
            const AkfTaps t = akfTaps(p, scale, cells);
            for (int k = 0; k < 3; ++k) {
                cell[k][std::size_t(p)] = t.cell[k];
                spread[k][std::size_t(p)] = t.spread[k];
            }
        }
    }
};

// The pass across: one row of cells enlarged to w columns (red, green and
// blue rows of floats), guided by the means of the pixel columns within the
// cell row.
MIRLONDA_VECTOR_CLONES void enlargeAcross(const std::uint32_t *__restrict guide, const std::uint32_t *__restrict cells,
                                        const std::int32_t *__restrict i0, const std::int32_t *__restrict i1,
                                        const std::int32_t *__restrict i2, const float *__restrict s0,
                                        const float *__restrict s1, const float *__restrict s2,
                                        float *__restrict red, float *__restrict green, float *__restrict blue, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t taps[3] = {cells[i0[x]], cells[i1[x]], cells[i2[x]]};
        float r[3], g[3], b[3];
        for (int k = 0; k < 3; ++k) {
            r[k] = float((taps[k] >> 16) & 0xff);
            g[k] = float((taps[k] >> 8) & 0xff);
            b[k] = float(taps[k] & 0xff);
        }
        const float spread[3] = {s0[x], s1[x], s2[x]};
        const std::uint32_t c = guide[x];
        float out[3];
        akfGuidedMix(float((c >> 16) & 0xff), float((c >> 8) & 0xff), float(c & 0xff), r, g, b, spread, out);
        red[x] = out[0];
        green[x] = out[1];
        blue[x] = out[2];
    }
}

// The rows of the pass across that the pass down reads: red, green and
// blue planes of w × cell rows.
struct Wide {
    const float *red, *green, *blue;
};

// The pass down: one full-size row from three rows of the pass across
// (starting at a, b and c within the planes), guided by the mean of each
// pixel and its left and right neighbours (the choice made here is between
// rows, so the guide may be smoothed along the row, which keeps camera
// grain out of it). `guide` is padded: guide[-1] and guide[w] repeat the
// edge pixels.
MIRLONDA_VECTOR_CLONES void enlargeDown(const std::uint32_t *__restrict guide, Wide wide, std::size_t a, std::size_t b,
                                      std::size_t c, float sa, float sb, float sc, std::uint32_t *__restrict out, int w)
{
    const float spread[3] = {sa, sb, sc};
    const float *__restrict red = wide.red, *__restrict green = wide.green, *__restrict blue = wide.blue;
    constexpr float third = 1.0f / 3.0f;
    for (int x = 0; x < w; ++x) {
        const float r[3] = {red[a + x], red[b + x], red[c + x]};
        const float g[3] = {green[a + x], green[b + x], green[c + x]};
        const float bl[3] = {blue[a + x], blue[b + x], blue[c + x]};
        const std::uint32_t left = guide[x - 1], mid = guide[x], right = guide[x + 1];
        const float cr = float(((left >> 16) & 0xff) + ((mid >> 16) & 0xff) + ((right >> 16) & 0xff)) * third;
        const float cg = float(((left >> 8) & 0xff) + ((mid >> 8) & 0xff) + ((right >> 8) & 0xff)) * third;
        const float cb = float((left & 0xff) + (mid & 0xff) + (right & 0xff)) * third;
        float mix[3];
        akfGuidedMix(cr, cg, cb, r, g, bl, spread, mix);
        // A mix of colours within 0..255 needs no clamping.
        const std::uint32_t mr = std::uint32_t(std::int32_t(mix[0] + 0.5f)), mg = std::uint32_t(std::int32_t(mix[1] + 0.5f)),
                            mb = std::uint32_t(std::int32_t(mix[2] + 0.5f));
        out[x] = 0xff000000u | (mr << 16) | (mg << 8) | mb;
    }
}

} // namespace

QImage anisotropicKuwahara(const QImage &image, std::int64_t radius, const ColourRows *colours)
{
    const QImage src = toWorkingFormat(image);
    const int r = kuwaharaWorkingRadius(radius, src.size());
    if (src.isNull())
        return {};
    if (r == 0)
        return colours ? adjustedCopy(src, *colours) : src.copy();
    const int scale = akfScale(r);
    const float reduced = float(r) / float(scale);
    // The window's longest semi-axis is r (α + 1) / α.
    const int reach = int(std::ceil(reduced * (kAkfEccentricity + 1.0f) / kAkfEccentricity));
    Plane luma;
    const Planes p = reducedPlanes(src, scale, reach, luma);
    const int sw = p.width, sh = p.height;
    const Tensor tensor = structureTensor(luma, sw, sh, double(kAkfTensorSigma));

    // At full size the filtered rows are the result; reduced, they are
    // kept as cells for the enlargement.
    QImage dst(src.size(), QImage::Format_RGB32);
    std::vector<std::uint32_t> cells(scale > 1 ? std::size_t(sw) * sh : 0);
    parallelRanges(sh, 2, [&](int y0, int y1) {
        Windows windows(sw);
        Plane row(3 * std::size_t(sw));
        for (int y = y0; y < y1; ++y) {
            const std::size_t at = std::size_t(y) * sw;
            windowsOfRow(&tensor.e[at], &tensor.f[at], &tensor.g[at], reduced, windows, sw);
            filterRow(p, y, windows, row.data(), row.data() + sw, row.data() + 2 * sw);
            packRow(row.data(), row.data() + sw, row.data() + 2 * sw,
                    scale > 1 ? &cells[at] : reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), sw);
            if (scale == 1 && colours)
                (*colours)(y, reinterpret_cast<const std::uint32_t *>(dst.constScanLine(y)),
                           reinterpret_cast<std::uint32_t *>(dst.scanLine(y)));
        }
    });
    if (scale == 1)
        return dst;

    const int w = src.width(), h = src.height();
    const TapTable across(w, scale, sw);
    const std::size_t wideSize = std::size_t(w) * sh;
    Plane wide(3 * wideSize);
    const Wide rows{wide.data(), wide.data() + wideSize, wide.data() + 2 * wideSize};
    parallelRanges(sh, 4, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const std::size_t at = std::size_t(j) * w;
            enlargeAcross(&p.columnGuide[at], &cells[std::size_t(j) * sw], across.cell[0].data(), across.cell[1].data(),
                          across.cell[2].data(), across.spread[0].data(), across.spread[1].data(),
                          across.spread[2].data(), &wide[at], &wide[wideSize + at], &wide[2 * wideSize + at], w);
        }
    });
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(y));
            auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
            const AkfTaps t = akfTaps(y, scale, sh);
            const std::size_t a = std::size_t(t.cell[0]) * w, b = std::size_t(t.cell[1]) * w,
                              c = std::size_t(t.cell[2]) * w;
            // The row in place inside, the end pixels from padded copies.
            if (w > 2)
                enlargeDown(line + 1, rows, a + 1, b + 1, c + 1, t.spread[0], t.spread[1], t.spread[2], out + 1, w - 2);
            for (int x : {0, w - 1}) {
                const std::uint32_t around[3] = {line[std::max(0, x - 1)], line[x], line[std::min(w - 1, x + 1)]};
                enlargeDown(around + 1, rows, a + x, b + x, c + x, t.spread[0], t.spread[1], t.spread[2], out + x, 1);
            }
            if (colours)
                (*colours)(y, out, out);
        }
    });
    return dst;
}

} // namespace effects
