// Per-pixel loops here use guarded divisions; without errno and trap
// semantics the compiler can turn them into SIMD.
#pragma GCC optimize("no-math-errno", "no-trapping-math")

#include "effects/Looks.h"

#include "effects/EdgeOperator.h"
#include "effects/EffectWorkers.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <cstring>
#include <vector>

namespace effects {

namespace {

constexpr float kSketchRidgePower = 1.0f;
// Sketch: the coarse scale (soft edges) and the grain coring.
constexpr float kSketchSoftRatio = 2.5f;
constexpr float kSketchSoftShare = 0.6f;
constexpr float kSketchCoring = 0.15f;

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

QImage sketch(const QImage &image, const SketchParameters &parameters)
{
    const float edgeStrength_ = parameters.edgeStrength;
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
                lumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(ya)), sums.data(), w);
                if (yb > ya + 1) {
                    lumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(ya + 1)), second.data(), w);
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

} // namespace effects
