// Per-pixel loops here use guarded divisions; without errno and trap
// semantics the compiler can turn them into SIMD.
#pragma GCC optimize("no-math-errno", "no-trapping-math")

#include "effects/Looks.h"

#include "effects/BoxBlur.h"
#include "effects/EdgeOperator.h"
#include "effects/EffectWorkers.h"
#include "effects/Kuwahara.h"
#include "effects/LightnessLevels.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <cstring>
#include <vector>

namespace effects {

namespace {

// Radius of the toon's smoothing at 1080 lines.
constexpr float kToonSmoothing = 6.0f;
// The ridge power of its outlines (EdgeSweep).
constexpr float kToonRidgePower = 1.0f;
// The lightness deciding the levels is blurred by this σ at 1080 lines.
constexpr float kToonDecisionSigma = 3.0f;
// Ink kept where the mean ink of the neighbourhood (radius 2σ) is at least
// kSpeckFull, none below kSpeckFloor.
constexpr float kSpeckFloor = 0.08f;
constexpr float kSpeckFull = 0.18f;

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

} // namespace

QImage toon(const QImage &image, const ToonParameters &parameters)
{
    const float quantizationLevels = parameters.quantizationLevels, threshold = parameters.threshold;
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
                edges.ink(y, threshold, out);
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

} // namespace effects
