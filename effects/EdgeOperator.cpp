// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/EdgeOperator.h"

#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace effects {

float edgeScale(QSize size) { return std::max(kEdgeMinimumScale, float(std::min(size.width(), size.height())) / 1080.0f); }

namespace {

// 1 / √x for x > 0 to 0.2 %: one Newton step.
__attribute__((always_inline)) inline float quickInverseRoot(float x) { return simdInverseSqrt<1>(x); }

// Rows of the padded difference plane: D = a − b, the ends repeated `pad`
// times (`out` points at column 0).
MIRLONDA_VECTOR_CLONES void differenceRow(const float *__restrict a, const float *__restrict b, float *__restrict out,
                                          int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = a[x] - b[x];
}

// The structure tensor (gx², gx gy, gy²) of one row from the rows of the
// smoothed lightness above, at (readable from −1 to w) and below, the
// gradients by central differences times `unit`.
MIRLONDA_VECTOR_CLONES void tensorRow(const float *__restrict above, const float *__restrict at,
                                      const float *__restrict below, float *__restrict e, float *__restrict f,
                                      float *__restrict g, int w, float unit)
{
    for (int x = 0; x < w; ++x) {
        const float gx = unit * (at[x + 1] - at[x - 1]), gy = unit * (below[x] - above[x]);
        e[x] = gx * gx;
        f[x] = gx * gy;
        g[x] = gy * gy;
    }
}

// The four smoothings along 0°, 45°, 90° and 135° blended by the tangent of
// the smoothed tensor (e, f, g).
MIRLONDA_VECTOR_CLONES void flowBlendRow(const float *__restrict s0, const float *__restrict s45,
                                         const float *__restrict s90, const float *__restrict s135,
                                         const float *__restrict e, const float *__restrict f,
                                         const float *__restrict g, float *__restrict out, int w,
                                         float lowCoherence, float coherenceScale)
{
    for (int x = 0; x < w; ++x) {
        // Doubled angle of the gradient: (E − G, 2F) / |…|; the tangent's
        // is its opposite.
        // Weights need no more than 0.2 %: one Newton step of 1 / √x.
        const float c = e[x] - g[x], s = 2.0f * f[x];
        const float mag2 = c * c + s * s + 1e-24f;
        const float inverse = quickInverseRoot(mag2), mag = mag2 * inverse;
        const float anisotropy = mag * simdReciprocal(e[x] + g[x] + kInkTensorFloor);
        const float along = -c * inverse, diagonal = -s * inverse;
        const float p0 = along > 0.0f ? along : 0.0f, p90 = along < 0.0f ? -along : 0.0f;
        const float p45 = diagonal > 0.0f ? diagonal : 0.0f, p135 = diagonal < 0.0f ? -diagonal : 0.0f;
        const float w0 = kInkIsotropicShare + anisotropy * p0 * p0, w90 = kInkIsotropicShare + anisotropy * p90 * p90;
        const float w45 = kInkIsotropicShare + anisotropy * p45 * p45,
                    w135 = kInkIsotropicShare + anisotropy * p135 * p135;
        // Structure without a direction (texture, grain) draws no line.
        float gate = (anisotropy - lowCoherence) * coherenceScale;
        gate = gate < 0.0f ? 0.0f : (gate > 1.0f ? 1.0f : gate);
        gate = gate * gate * (3.0f - 2.0f * gate);
        out[x] = gate * (w0 * s0[x] + w45 * s45[x] + w90 * s90[x] + w135 * s135[x]) *
                 simdReciprocal(w0 + w45 + w90 + w135);
    }
}

// The flow-smoothed difference read `reach` pixels towards the dark side
// (along −∇a, its length softened below kInkGradientFloor), bilinearly, only
// its negative part, for pixels of row y. The read never lies more
// than R = ⌈reach⌉ pixels away, so the bilinear weights are written as tents
// over the (2R + 1)² pixels around each one, which keeps the loop free of
// gathers. This for the n pixels from column x0: rows[k] is smoothed row
// y − R + k from column x0, readable from −R to n − 1 + R; `at` is
// readable from −1 to n.
template <int R>
MIRLONDA_VECTOR_CLONES void centredRowFixed(const float *const *rows, const float *__restrict above,
                                            const float *__restrict at, const float *__restrict below, int x0, int y,
                                            int n, int w, int h, float reach, float *__restrict out)
{
    constexpr float floor2 = kInkGradientFloor * kInkGradientFloor;
    const float right = float(w - 1), bottom = float(h - 1);
    const float *__restrict r[2 * R + 1];
    for (int k = 0; k <= 2 * R; ++k)
        r[k] = rows[k];
    for (int x = 0; x < n; ++x) {
        const float gx = 0.5f * (at[x + 1] - at[x - 1]), gy = 0.5f * (below[x] - above[x]);
        const float scale = -reach * quickInverseRoot(gx * gx + gy * gy + floor2);
        const float column = float(x0 + x);
        float px = column + scale * gx, py = float(y) + scale * gy;
        px = px < 0.0f ? 0.0f : (px > right ? right : px);
        py = py < 0.0f ? 0.0f : (py > bottom ? bottom : py);
        const float dx = px - column, dy = py - float(y);
        float across[2 * R + 1];
#pragma GCC unroll 16
        for (int i = 0; i <= 2 * R; ++i) {
            const float t = 1.0f - std::fabs(dx - float(i - R));
            across[i] = t > 0.0f ? t : 0.0f;
        }
        float value = 0.0f;
#pragma GCC unroll 16
        for (int j = 0; j <= 2 * R; ++j) {
            float t = 1.0f - std::fabs(dy - float(j - R));
            t = t > 0.0f ? t : 0.0f;
            float sum = 0.0f;
#pragma GCC unroll 16
            for (int i = 0; i <= 2 * R; ++i)
                sum += across[i] * r[j][x + i - R];
            value += t * sum;
        }
        out[x] = value < 0.0f ? value : 0.0f;
    }
}

// The same for any R (pictures above 8K lines).
void centredRowAny(const float *const *rows, int R, const float *above, const float *at, const float *below, int x0,
                   int y, int n, int w, int h, float reach, float *out)
{
    constexpr float floor2 = kInkGradientFloor * kInkGradientFloor;
    const float right = float(w - 1), bottom = float(h - 1);
    for (int x = 0; x < n; ++x) {
        const float gx = 0.5f * (at[x + 1] - at[x - 1]), gy = 0.5f * (below[x] - above[x]);
        const float scale = -reach * quickInverseRoot(gx * gx + gy * gy + floor2);
        const float column = float(x0 + x);
        const float px = std::clamp(column + scale * gx, 0.0f, right), py = std::clamp(float(y) + scale * gy, 0.0f, bottom);
        const float dx = px - column, dy = py - float(y);
        float value = 0.0f;
        for (int j = 0; j <= 2 * R; ++j) {
            const float t = std::max(0.0f, 1.0f - std::fabs(dy - float(j - R)));
            float sum = 0.0f;
            for (int i = 0; i <= 2 * R; ++i)
                sum += std::max(0.0f, 1.0f - std::fabs(dx - float(i - R))) * rows[j][x + i - R];
            value += t * sum;
        }
        out[x] = std::min(value, 0.0f);
    }
}

void centredRow(const float *const *rows, int R, const float *above, const float *at, const float *below, int x0, int y,
                int n, int w, int h, float reach, float *out)
{
    switch (R) {
    case 1: return centredRowFixed<1>(rows, above, at, below, x0, y, n, w, h, reach, out);
    case 2: return centredRowFixed<2>(rows, above, at, below, x0, y, n, w, h, reach, out);
    case 3: return centredRowFixed<3>(rows, above, at, below, x0, y, n, w, h, reach, out);
    case 4: return centredRowFixed<4>(rows, above, at, below, x0, y, n, w, h, reach, out);
    default: return centredRowAny(rows, R, above, at, below, x0, y, n, w, h, reach, out);
    }
}

// Whether the tensor (e, f, g) of any of n pixels may have an anisotropy
// above kInkCoherenceLow, where the coherence fade lets a line through: A² =
// ((e − g)² + 4f²) / (e + g + kInkTensorFloor)², with a margin of 1 % for
// the quick roots of flowBlendRow.
MIRLONDA_VECTOR_CLONES bool anyCoherent(const float *__restrict e, const float *__restrict f,
                                        const float *__restrict g, int n)
{
    constexpr float low = 0.99f * kInkCoherenceLow, low2 = low * low;
    int coherent = 0;
    for (int i = 0; i < n; ++i) {
        const float c = e[i] - g[i], s = 2.0f * f[i], t = e[i] + g[i] + kInkTensorFloor;
        coherent |= c * c + s * s > low2 * t * t;
    }
    return coherent != 0;
}

// Whether any of n values is negative.
MIRLONDA_VECTOR_CLONES bool anyNegative(const float *__restrict values, int n)
{
    int negative = 0;
    for (int i = 0; i < n; ++i)
        negative |= values[i] < 0.0f;
    return negative != 0;
}

// The last `count` rows a sweep down the picture has made, each of
// `channels` rows of `width` values with `pad` spare values either side.
// Rows above or below the picture are its first or last row, as every step
// repeats the edges. Rows are made in order by make(y) from start(first)
// on, as far as upTo(y) asks; a step may read the rows still in the ring.
class Rows {
public:
    Rows(int count, int channels, int width, int pad, int h)
        : m_count(count), m_channels(channels), m_stride(width + 2 * pad), m_pad(pad), m_h(h),
          m_rows(std::size_t(count) * channels * m_stride)
    {
    }

    void start(int first) { m_next = m_first = std::clamp(first, 0, m_h - 1); }

    template <typename Make>
    void upTo(int y, Make &&make)
    {
        for (y = std::min(y, m_h - 1); m_next <= y; ++m_next)
            make(m_next);
    }

    // The row being made (within make).
    float *fresh(int channel = 0) { return slot(m_next, channel); }

    float *operator()(int y, int channel = 0)
    {
        y = std::clamp(y, 0, m_h - 1);
        // A row not made yet, already overwritten or before the start is a
        // step reading out of order.
        assert(y < m_next && y >= m_first && y >= m_next - m_count);
        return slot(y, channel);
    }

private:
    float *slot(int y, int channel)
    {
        return &m_rows[(std::size_t(y % m_count) * m_channels + channel) * m_stride + m_pad];
    }

    int m_count, m_channels, m_stride, m_pad, m_h;
    int m_next = 0, m_first = 0;
    Plane m_rows;
};

// The runs of pixels across a row whose centring is skipped where no ink is
// near.
constexpr int kRun = 64;
// The reach (pixels) up to which the rows a centring reads are looked up
// once a row, not once a run.
constexpr int kMaxReach = 4;

// What every strip of one picture shares: its size, kernels and reaches.
struct Operator {
    explicit Operator(const QImage &src)
        : w(src.width()), h(src.height()), sw((w + 1) / 2), sh((h + 1) / 2), src(src)
    {
        const float scale = edgeScale(src.size());
        const double sigma = double(kInkSigma * scale);
        // The direct Gaussians (cut at 2.2 σ, see smallKernel) of the centre
        // and the surround, of the tensor on cells and of the smoothings
        // along the flow, which take every kInkFlowStep-th pixel.
        centre = smallKernel(sigma);
        surround = smallKernel(double(kInkSurroundRatio) * sigma);
        tensor = smallKernel(double(kInkTensorSigma * scale) / 2.0);
        along = smallKernel(double(kInkFlowSigma * scale) / kInkFlowStep);
        diagonal = smallKernel(double(kInkFlowSigma * scale) / (kInkFlowStep * std::sqrt(2.0)));
        halfCentre = int(centre.size()) - 1;
        halfSurround = int(surround.size()) - 1;
        halfTensor = int(tensor.size()) - 1;
        halfAlong = int(along.size()) - 1;
        halfDiagonal = int(diagonal.size()) - 1;
        step = int(kInkFlowStep);
        flowRows = step * std::max(halfAlong, halfDiagonal);
        pad = flowRows + 1;
        reach = inkCentring() * float(sigma);
        reachRows = std::max(1, int(std::ceil(reach)));
        cellTaps.resize(std::size_t(w));
        for (int x = 0; x < w; ++x)
            cellTaps[std::size_t(x)] = tapFor(x, 2, sw);
    }

    int w, h, sw, sh;
    const QImage &src;
    Plane centre, surround, tensor, along, diagonal;
    int halfCentre, halfSurround, halfTensor, halfAlong, halfDiagonal;
    int step, flowRows, pad;
    float reach;
    int reachRows;
    std::vector<Tap> cellTaps;
};

// One strip of rows of the operator, swept down from its first row: every
// step of the operator (see EdgeOperator.h) is made row by row into a small
// ring of the rows the next step reads, so the planes of a step never go
// through memory whole. A row's values depend only on the picture, never on
// where the strip starts, so any split into strips gives the same result.
class Strip {
public:
    Strip(const Operator &op, int firstRow)
        : o(op), w(op.w), across(2 * op.halfSurround + 2, 2, op.w, 0, op.h),
          // The difference (padded for the smoothings along the flow) and
          // the centre Gaussian: the cells of the tensor read them furthest
          // ahead, the smoothings and the centring furthest back.
          lead(std::max(2 * op.halfTensor + 5, op.flowRows)),
          gaussians(op.reachRows + lead + std::max(1, op.flowRows - op.reachRows) + 3, 2, op.w, op.pad, op.h),
          cells(4, 1, op.sw, 1, op.sh), tensorAcross(2 * op.halfTensor + 2, 3, op.sw, 0, op.sh),
          wide(3, 3, op.w, 0, op.sh), smooth(2 * op.reachRows + 2, 2, op.w, op.reachRows, op.h),
          luma(std::size_t(op.w) + 2 * std::size_t(op.halfSurround)), spare(static_cast<std::size_t>(op.w)),
          flow(std::size_t(op.w) * 7),
          tensorRowBuffer(3 * (std::size_t(op.sw) + 2 * std::size_t(op.halfTensor))),
          rowPointers(std::size_t(2 * std::max({op.flowRows, op.halfSurround, op.halfTensor, op.reachRows}) + 1))
    {
        // Where each ring starts: the rows its first reader reads lowest.
        const int firstSmooth = firstRow - op.reachRows;
        const int firstWide = tapFor(std::max(0, firstSmooth), 2, op.sh).first;
        const int firstCells = firstWide - op.halfTensor - 1;
        const int firstGaussians = std::min({2 * firstCells, firstSmooth - op.flowRows, firstRow - 1});
        smooth.start(firstSmooth);
        wide.start(firstWide);
        tensorAcross.start(firstWide - op.halfTensor);
        cells.start(firstCells);
        gaussians.start(firstGaussians);
        across.start(firstGaussians - op.halfSurround);
    }

    // H of row y into out (w values).
    void row(int y, float *out)
    {
        smooth.upTo(y + o.reachRows, [&](int p) { makeSmooth(p); });
        const int R = o.reachRows;
        const float *above = gaussians(y - 1, 1), *at = gaussians(y, 1), *below = gaussians(y + 1, 1);
        const float *rows[2 * kMaxReach + 1], *flags[2 * kMaxReach + 1];
        const int span = std::min(R, kMaxReach);
        for (int k = -span; k <= span; ++k) {
            rows[k + span] = smooth(y + k);
            flags[k + span] = smooth(y + k, 1);
        }
        // Only the ink side matters (H < 0): a run of pixels whose
        // neighbourhood has none is 0 without reading it shifted. (Reaches
        // beyond kMaxReach, above 8K lines, centre every run.)
        for (int x0 = 0, r = 0; x0 < w; x0 += kRun, ++r) {
            const int n = std::min(kRun, w - x0);
            bool ink = R > kMaxReach;
            for (int k = 0; k <= 2 * span; ++k)
                ink = ink || flags[k][r] != 0.0f;
            for (int k = -R; k <= R; ++k)
                rowPointers[std::size_t(k + R)] = (R <= kMaxReach ? rows[k + R] : smooth(y + k)) + x0;
            if (ink)
                centredRow(rowPointers.data(), R, above + x0, at + x0, below + x0, x0, y, n, w, o.h, o.reach, out + x0);
            else
                std::fill_n(out + x0, n, 0.0f);
        }
    }

private:
    // The lightness across-blurred by the centre and the surround Gaussians.
    void makeAcross(int y)
    {
        float *l = luma.data() + o.halfSurround;
        lumaRow(reinterpret_cast<const std::uint32_t *>(o.src.constScanLine(y)), l, w);
        repeatEnds(l, w, o.halfSurround);
        kernelRow(l - o.halfCentre, across.fresh(0), o.centre.data(), o.halfCentre, w);
        kernelRow(l - o.halfSurround, across.fresh(1), o.surround.data(), o.halfSurround, w);
    }

    // D (channel 0) and the centre Gaussian a (channel 1), both padded.
    void makeGaussians(int y)
    {
        across.upTo(y + o.halfSurround, [&](int p) { makeAcross(p); });
        float *a = gaussians.fresh(1), *d = gaussians.fresh(0), *b = spare.data();
        for (int k = -o.halfCentre; k <= o.halfCentre; ++k)
            rowPointers[std::size_t(k + o.halfCentre)] = across(y + k, 0);
        kernelColumns(rowPointers.data(), a, o.centre.data(), o.halfCentre, w);
        for (int k = -o.halfSurround; k <= o.halfSurround; ++k)
            rowPointers[std::size_t(k + o.halfSurround)] = across(y + k, 1);
        kernelColumns(rowPointers.data(), b, o.surround.data(), o.halfSurround, w);
        differenceRow(a, b, d, w);
        repeatEnds(a, w, o.pad);
        repeatEnds(d, w, o.pad);
    }

    // The mean of the 2 × 2 cells of row j of cells (a last odd row or
    // column is a cell of its own).
    void makeCell(int j)
    {
        const int ya = 2 * j, rows = std::min(o.h, ya + 2) - ya;
        gaussians.upTo(ya + rows - 1, [&](int p) { makeGaussians(p); });
        float *sums = spare.data();
        std::memcpy(sums, gaussians(ya, 1), std::size_t(w) * sizeof(float));
        if (rows > 1)
            addRow(sums, gaussians(ya + 1, 1), w);
        float *out = cells.fresh();
        cellRow(sums, w, 2, rows, out, o.sw);
        repeatEnds(out, o.sw, 1);
    }

    // The structure tensor (e, f, g) of a row of cells, across-blurred.
    void makeTensorAcross(int j)
    {
        cells.upTo(j + 1, [&](int p) { makeCell(p); });
        const int ht = o.halfTensor, stride = o.sw + 2 * ht;
        float *t[3];
        for (int c = 0; c < 3; ++c)
            t[c] = tensorRowBuffer.data() + std::size_t(c) * stride + ht;
        tensorRow(cells(j - 1), cells(j), cells(j + 1), t[0], t[1], t[2], o.sw, 0.25f);
        for (int c = 0; c < 3; ++c) {
            repeatEnds(t[c], o.sw, ht);
            kernelRow(t[c] - ht, tensorAcross.fresh(c), o.tensor.data(), ht, o.sw);
        }
    }

    // The smoothed tensor of a row of cells, enlarged across to w values.
    void makeWide(int j)
    {
        const int ht = o.halfTensor;
        tensorAcross.upTo(j + ht, [&](int p) { makeTensorAcross(p); });
        float *blurred = spare.data();
        for (int c = 0; c < 3; ++c) {
            for (int k = -ht; k <= ht; ++k)
                rowPointers[std::size_t(k + ht)] = tensorAcross(j + k, c);
            kernelColumns(rowPointers.data(), blurred, o.tensor.data(), ht, o.sw);
            enlargeRow(blurred, o.sw, o.cellTaps.data(), wide.fresh(c), w);
        }
    }

    // Columns x0 .. x0 + n − 1 of D smoothed along the tangent of the tensor
    // (e, f, g) into out, through the rows of the four smoothings.
    void smoothSpan(int y, int x0, int n, float *s0, float *s45, float *s90, float *s135, const float *e,
                    const float *f, const float *g, float *out)
    {
        const int step = o.step, ha = o.halfAlong, hd = o.halfDiagonal;
        // Each direction is a kernel over rows of D moved by its steps.
        for (int k = -ha; k <= ha; ++k)
            rowPointers[std::size_t(k + ha)] = gaussians(y, 0) + x0 + step * k;
        kernelColumns(rowPointers.data(), s0 + x0, o.along.data(), ha, n);
        for (int k = -ha; k <= ha; ++k)
            rowPointers[std::size_t(k + ha)] = gaussians(y + step * k, 0) + x0;
        kernelColumns(rowPointers.data(), s90 + x0, o.along.data(), ha, n);
        for (int k = -hd; k <= hd; ++k)
            rowPointers[std::size_t(k + hd)] = gaussians(y + step * k, 0) + x0 + step * k;
        kernelColumns(rowPointers.data(), s45 + x0, o.diagonal.data(), hd, n);
        for (int k = -hd; k <= hd; ++k)
            rowPointers[std::size_t(k + hd)] = gaussians(y + step * k, 0) + x0 - step * k;
        kernelColumns(rowPointers.data(), s135 + x0, o.diagonal.data(), hd, n);
        flowBlendRow(s0 + x0, s45 + x0, s90 + x0, s135 + x0, e + x0, f + x0, g + x0, out + x0, n, kInkCoherenceLow,
                     1.0f / (kInkCoherenceHigh - kInkCoherenceLow));
    }

    // D smoothed along the tangent of the tensor (channel 0), and which runs
    // of kRun pixels have ink within the centring's reach (channel 1).
    void makeSmooth(int y)
    {
        const Tap down = tapFor(y, 2, o.sh);
        wide.upTo(down.first + 1, [&](int p) { makeWide(p); });
        gaussians.upTo(y + o.flowRows, [&](int p) { makeGaussians(p); });
        float *s0 = flow.data(), *s45 = s0 + w, *s90 = s45 + w, *s135 = s90 + w;
        float *e = s135 + w, *f = e + w, *g = f + w;
        const int second = std::min(o.sh - 1, down.first + 1);
        float *mixed[3] = {e, f, g};
        for (int c = 0; c < 3; ++c)
            lerpRows(wide(down.first, c), wide(second, c), down.t, mixed[c], w);
        float *out = smooth.fresh(), *ink = smooth.fresh(1);
        // Spans of runs where the structure may have a direction are
        // smoothed; elsewhere the coherence fade makes the row 0 anyway.
        for (int x0 = 0; x0 < w;) {
            const bool coherent = anyCoherent(e + x0, f + x0, g + x0, std::min(kRun, w - x0));
            int x1 = std::min(w, x0 + kRun);
            while (x1 < w && anyCoherent(e + x1, f + x1, g + x1, std::min(kRun, w - x1)) == coherent)
                x1 = std::min(w, x1 + kRun);
            if (coherent)
                smoothSpan(y, x0, x1 - x0, s0, s45, s90, s135, e, f, g, out);
            else
                std::fill(out + x0, out + x1, 0.0f);
            x0 = x1;
        }
        repeatEnds(out, w, o.reachRows);
        // Which runs of the row have ink within reach of the centring.
        for (int x0 = 0, r = 0; x0 < w; x0 += kRun, ++r) {
            const int first = x0 - o.reachRows, last = std::min(w, x0 + kRun) + o.reachRows;
            ink[r] = anyNegative(out + first, last - first) ? 1.0f : 0.0f;
        }
    }

    const Operator &o;
    int w;
    Rows across;
    int lead;
    Rows gaussians, cells, tensorAcross, wide, smooth;
    Plane luma, spare, flow, tensorRowBuffer;
    std::vector<const float *> rowPointers;
};

// The least rows a strip split off another one makes.
constexpr int kStripRows = 24;

// The rows every strip has still to make, [next, end) packed in one atomic
// word, so that a strip's thread claiming its next row and another thread
// splitting off the strip's second half never both get a row.
class Sweeps {
public:
    // `strips` strips of about equal size (at least kStripRows rows each).
    // A split keeps at least kStripRows rows of the strip and gives the new
    // one as many, so no more than rows / kStripRows strips are ever made.
    Sweeps(int rows, int strips) : m_slots(std::size_t(strips + rows / kStripRows + 1)), m_count(strips)
    {
        for (int i = 0; i < strips; ++i)
            set(i, int(std::int64_t(rows) * i / strips), int(std::int64_t(rows) * (i + 1) / strips));
    }
    int first(int slot) const { return m_slots[std::size_t(slot)].first; }
    // The next row of the strip in `slot`, or −1 when it has none left.
    int claim(int slot)
    {
        std::atomic<std::uint64_t> &range = m_slots[std::size_t(slot)].range;
        for (std::uint64_t r = range.load(std::memory_order_relaxed);;) {
            const int next = nextOf(r), end = endOf(r);
            if (next >= end)
                return -1;
            if (range.compare_exchange_weak(r, pack(next + 1, end), std::memory_order_relaxed))
                return next;
        }
    }
    // Splits off the second half of the rows left to the strip with the
    // most of them, as a new strip, and gives its slot; −1 when no strip has
    // enough rows left to be worth it.
    int split()
    {
        for (;;) {
            std::size_t busiest = 0;
            std::uint64_t seen = 0;
            int most = 0;
            const int count = std::min(m_count.load(std::memory_order_relaxed), int(m_slots.size()));
            for (int i = 0; i < count; ++i) {
                // A slot not yet filled in holds no rows.
                const std::uint64_t r = m_slots[std::size_t(i)].range.load(std::memory_order_acquire);
                if (endOf(r) - nextOf(r) > most) {
                    most = endOf(r) - nextOf(r);
                    busiest = std::size_t(i);
                    seen = r;
                }
            }
            if (most < 2 * kStripRows)
                return -1;
            const int middle = nextOf(seen) + most / 2;
            if (!m_slots[busiest].range.compare_exchange_strong(seen, pack(nextOf(seen), middle),
                                                                std::memory_order_relaxed))
                continue; // its thread has moved on meanwhile: look again
            const int slot = m_count.fetch_add(1, std::memory_order_relaxed);
            assert(slot < int(m_slots.size()));
            set(slot, middle, endOf(seen));
            return slot;
        }
    }

private:
    struct Slot {
        std::atomic<std::uint64_t> range{0};
        int first = 0;
    };
    static std::uint64_t pack(int next, int end) { return std::uint64_t(std::uint32_t(next)) << 32 | std::uint32_t(end); }
    static int nextOf(std::uint64_t r) { return int(r >> 32); }
    static int endOf(std::uint64_t r) { return int(std::uint32_t(r)); }
    void set(int slot, int first, int end)
    {
        m_slots[std::size_t(slot)].first = first;
        m_slots[std::size_t(slot)].range.store(pack(first, end), std::memory_order_release);
    }

    std::vector<Slot> m_slots;
    std::atomic<int> m_count;
};

} // namespace

void flowDoGRows(const QImage &image, int halo, const std::function<FlowDoGSweep()> &strip)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull() || src.width() <= 0 || src.height() <= 0)
        return;
    const Operator op(src);
    halo = std::max(0, halo);
    // One strip a thread; a thread that has finished its own takes the
    // second half of the rows the busiest strip has still to make (a strip
    // reads about 30 rows more than it makes at 1080 lines, so strips start
    // large and are split only where a thread would otherwise wait: for a
    // strip with more work, or one whose thread the system has taken away).
    const int threads = std::min(effectThreadCount(), std::max(1, op.h / kStripRows));
    Sweeps sweeps(op.h, threads);
    parallelFor(threads, [&](int i) {
        Plane out(static_cast<std::size_t>(op.w));
        for (int slot = i; slot >= 0; slot = sweeps.split()) {
            const FlowDoGSweep take = strip();
            int made = std::max(0, sweeps.first(slot) - halo);
            Strip sweep(op, made);
            for (int y; (y = sweeps.claim(slot)) >= 0;) {
                for (const int needed = std::min(op.h, y + halo + 1); made < needed; ++made) {
                    sweep.row(made, out.data());
                    take.row(made, out.data());
                }
                if (take.ready)
                    take.ready(y);
            }
        }
    });
}

void flowDoGRows(const QImage &image, const std::function<FlowDoGRow()> &strip)
{
    flowDoGRows(image, 0, [&] { return FlowDoGSweep{strip(), {}}; });
}

Plane flowDoG(const QImage &image)
{
    const int w = image.width(), h = image.height();
    Plane out(std::size_t(std::max(0, w)) * std::size_t(std::max(0, h)));
    flowDoGRows(image, [&]() -> FlowDoGRow {
        return [&](int y, const float *row) { std::memcpy(&out[std::size_t(y) * w], row, std::size_t(w) * sizeof(float)); };
    });
    return out;
}

} // namespace effects
