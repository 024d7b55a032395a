// Per-pixel loops here use sqrt and guarded divisions; without errno and
// trap semantics the compiler can turn them into SIMD.
#pragma GCC optimize("no-math-errno", "no-trapping-math")

#include "effects/EdgeOperator.h"

#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace effects {

float edgeScale(QSize size) { return std::max(kEdgeMinimumSigma, float(std::min(size.width(), size.height())) / 1080.0f); }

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
EdgeScales edgeScales(float sigma)
{
    const float toSobel = 4.0f / 255.0f;
    return {std::sqrt(2.0f * float(M_PI)) * std::max(sigma, kEdgeMinimumSigma) * toSobel, kEdgeValleyGain * toSobel};
}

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

bool sweepable(float sigma)
{
    auto direct = [](double s) { return s > 0.3 && (s < kSmallSigma || int(s / 1.25) < 2); };
    return direct(sigma) && direct(kEdgeSurroundRatio * sigma);
}

LightnessRows lightnessOf(const QImage &src)
{
    return [&src](int y, float *out) {
        lumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), out, src.width());
    };
}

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

MIRLONDA_VECTOR_CLONES void inkRow(const float *__restrict strength,
                                                              const float *__restrict ridge,
                                                              std::uint8_t *__restrict ink, int w, float threshold)
{
    for (int x = 0; x < w; ++x)
        ink[x] = std::uint8_t(std::int32_t(outlineInk(strength[x], threshold) * ridge[x] * 255.0f + 0.5f));
}

} // namespace effects
