// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/EdgeOperator.h"

#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

float edgeScale(QSize size) { return std::max(kEdgeMinimumScale, float(std::min(size.width(), size.height())) / 1080.0f); }

namespace {

// 1 / √x for x > 0 to 0.2 %: a bit-level first guess and one Newton step.
__attribute__((always_inline)) inline float quickInverseRoot(float x)
{
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    bits = 0x5f375a86u - (bits >> 1);
    float y;
    __builtin_memcpy(&y, &bits, 4);
    return y * (1.5f - 0.5f * x * y * y);
}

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
// (along −∇a, its length softened below kInkGradientFloor), bilinearly,
// only its negative part, for the n pixels from column x0 of row y; `at`
// is readable from −1 to n. Indices are 32-bit and the conversions
// floors, so that the loop becomes SIMD with gathers.
MIRLONDA_VECTOR_CLONES void centredRow(const float *__restrict smooth, const float *__restrict above,
                                       const float *__restrict at, const float *__restrict below, int x0, int y, int n,
                                       int w, int h, float reach, float *__restrict out)
{
    constexpr float floor2 = kInkGradientFloor * kInkGradientFloor;
    const float right = float(w - 1), bottom = float(h - 1);
    const std::int32_t lastX = w - 2, lastY = h - 2;
    for (int x = 0; x < n; ++x) {
        const float gx = 0.5f * (at[x + 1] - at[x - 1]), gy = 0.5f * (below[x] - above[x]);
        const float scale = -reach * quickInverseRoot(gx * gx + gy * gy + floor2);
        float px = float(x0 + x) + scale * gx, py = float(y) + scale * gy;
        px = px < 0.0f ? 0.0f : (px > right ? right : px);
        py = py < 0.0f ? 0.0f : (py > bottom ? bottom : py);
        std::int32_t left = std::int32_t(std::floor(px)), top0 = std::int32_t(std::floor(py));
        left = left < lastX ? left : lastX;
        top0 = top0 < lastY ? top0 : lastY;
        const float fx = px - float(left), fy = py - float(top0);
        const std::int32_t i = top0 * w + left;
        const float a = smooth[i], b = smooth[i + 1], c = smooth[i + w], d = smooth[i + w + 1];
        const float top = a + (b - a) * fx, low = c + (d - c) * fx;
        const float value = top + (low - top) * fy;
        out[x] = value < 0.0f ? value : 0.0f;
    }
}

// Whether any of n values is negative.
MIRLONDA_VECTOR_CLONES bool anyNegative(const float *__restrict values, int n)
{
    int negative = 0;
    for (int i = 0; i < n; ++i)
        negative |= values[i] < 0.0f;
    return negative != 0;
}

} // namespace

Plane flowDoG(const QImage &image)
{
    const QImage src = toWorkingFormat(image);
    const int w = src.width(), h = src.height();
    if (w <= 0 || h <= 0)
        return {};
    const float scale = edgeScale(src.size());
    const double sigma = double(kInkSigma * scale);
    const Plane luma = lumaPlane(src);
    const Plane a = blurredPlane(luma, w, h, sigma);
    // The difference, its rows padded for the smoothings along the flow,
    // which read up to `pad` columns past either end.
    const Plane along = smallKernel(double(kInkFlowSigma * scale) / kInkFlowStep);
    const Plane diagonal = smallKernel(double(kInkFlowSigma * scale) / (kInkFlowStep * std::sqrt(2.0)));
    const int halfAlong = int(along.size()) - 1, halfDiagonal = int(diagonal.size()) - 1;
    const int step = int(kInkFlowStep);
    const int pad = step * std::max(halfAlong, halfDiagonal) + 1;
    const std::size_t stride = std::size_t(w) + 2 * std::size_t(pad);
    Plane d(stride * std::size_t(h));
    {
        const Plane b = blurredPlane(luma, w, h, double(kInkSurroundRatio) * sigma);
        parallelRanges(h, 16, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                float *out = &d[std::size_t(y) * stride + pad];
                differenceRow(&a[std::size_t(y) * w], &b[std::size_t(y) * w], out, w);
                repeatEnds(out, w, pad);
            }
        });
    }
    // The structure tensor on cells of 2 × 2 pixels (its smoothing is far
    // wider than a cell), enlarged bilinearly: gradients of the cell means,
    // in levels per pixel.
    const int sw = (w + 1) / 2, sh = (h + 1) / 2;
    const Plane cells = shrunk(a, w, h, 2, sw, sh);
    Plane ce(cells.size()), cf(cells.size()), cg(cells.size());
    parallelRanges(sh, 16, [&](int j0, int j1) {
        std::vector<float> padded(std::size_t(sw) + 2);
        for (int j = j0; j < j1; ++j) {
            const std::size_t row = std::size_t(j) * sw;
            std::memcpy(padded.data() + 1, &cells[row], std::size_t(sw) * sizeof(float));
            repeatEnds(padded.data() + 1, sw, 1);
            tensorRow(&cells[std::size_t(std::max(0, j - 1)) * sw], padded.data() + 1,
                      &cells[std::size_t(std::min(sh - 1, j + 1)) * sw], &ce[row], &cf[row], &cg[row], sw, 0.25f);
        }
    });
    const double tensorSigma = double(kInkTensorSigma * scale) / 2.0;
    // The tensor's cell rows enlarged across to w values; the rows down are
    // mixed as the smoothing along the flow needs them.
    Plane wide[3];
    {
        std::vector<Tap> taps(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x)
            taps[std::size_t(x)] = tapFor(x, 2, sw);
        const Plane *tensor[3] = {&ce, &cf, &cg};
        for (int c = 0; c < 3; ++c) {
            const Plane blurred = blurredPlane(*tensor[c], sw, sh, tensorSigma);
            wide[c].resize(std::size_t(w) * sh);
            parallelRanges(sh, 4, [&](int j0, int j1) {
                for (int j = j0; j < j1; ++j)
                    enlargeRow(&blurred[std::size_t(j) * sw], sw, taps.data(), &wide[c][std::size_t(j) * w], w);
            });
        }
    }
    // Smoothed along the tangent of the tensor.
    Plane smooth(a.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        Plane s0(static_cast<std::size_t>(w)), s45(s0.size()), s90(s0.size()), s135(s0.size());
        Plane e(s0.size()), f(s0.size()), g(s0.size());
        std::vector<const float *> rows(std::size_t(2 * std::max(halfAlong, halfDiagonal) + 1));
        auto dRow = [&](int y) { return &d[std::size_t(std::clamp(y, 0, h - 1)) * stride + pad]; };
        for (int y = y0; y < y1; ++y) {
            // Each direction is a kernel over rows of D moved by its steps.
            for (int k = -halfAlong; k <= halfAlong; ++k)
                rows[std::size_t(k + halfAlong)] = dRow(y) + step * k;
            kernelColumns(rows.data(), s0.data(), along.data(), halfAlong, w);
            for (int k = -halfAlong; k <= halfAlong; ++k)
                rows[std::size_t(k + halfAlong)] = dRow(y + step * k);
            kernelColumns(rows.data(), s90.data(), along.data(), halfAlong, w);
            for (int k = -halfDiagonal; k <= halfDiagonal; ++k)
                rows[std::size_t(k + halfDiagonal)] = dRow(y + step * k) + step * k;
            kernelColumns(rows.data(), s45.data(), diagonal.data(), halfDiagonal, w);
            for (int k = -halfDiagonal; k <= halfDiagonal; ++k)
                rows[std::size_t(k + halfDiagonal)] = dRow(y + step * k) - step * k;
            kernelColumns(rows.data(), s135.data(), diagonal.data(), halfDiagonal, w);
            const Tap down = tapFor(y, 2, sh);
            const std::size_t first = std::size_t(down.first) * w, second = std::size_t(std::min(sh - 1, down.first + 1)) * w;
            Plane *mixed[3] = {&e, &f, &g};
            for (int c = 0; c < 3; ++c)
                lerpRows(&wide[c][first], &wide[c][second], down.t, mixed[c]->data(), w);
            const std::size_t row = std::size_t(y) * w;
            flowBlendRow(s0.data(), s45.data(), s90.data(), s135.data(), e.data(), f.data(), g.data(), &smooth[row], w,
                         kInkCoherenceLow, 1.0f / (kInkCoherenceHigh - kInkCoherenceLow));
        }
    });
    // Centred on the step.
    const float reach = inkCentring() * float(sigma);
    Plane out(a.size());
    if (w < 2 || h < 2) {
        for (float &v : smooth)
            v = std::min(v, 0.0f);
        return smooth;
    }
    // Only the ink side matters (H < 0): runs whose neighbourhood has none
    // are left at 0 without reading them shifted.
    const int around = int(std::ceil(reach)) + 1;
    constexpr int run = 64;
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<float> padded(std::size_t(w) + 2);
        for (int y = y0; y < y1; ++y) {
            const std::size_t row = std::size_t(y) * w;
            std::memcpy(padded.data() + 1, &a[row], std::size_t(w) * sizeof(float));
            repeatEnds(padded.data() + 1, w, 1);
            const float *up = &a[std::size_t(std::max(0, y - 1)) * w], *down = &a[std::size_t(std::min(h - 1, y + 1)) * w];
            for (int x0 = 0; x0 < w; x0 += run) {
                const int n = std::min(run, w - x0);
                const int first = std::max(0, x0 - around), last = std::min(w, x0 + n + around);
                bool ink = false;
                for (int k = std::max(0, y - around); k <= std::min(h - 1, y + around) && !ink; ++k)
                    ink = anyNegative(&smooth[std::size_t(k) * w + first], last - first);
                if (ink)
                    centredRow(smooth.data(), up + x0, padded.data() + 1 + x0, down + x0, x0, y, n, w, h, reach,
                               &out[row + x0]);
                else
                    std::fill_n(&out[row + x0], n, 0.0f);
            }
        }
    });
    return out;
}

} // namespace effects
