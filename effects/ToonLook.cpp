// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/Looks.h"

#include "effects/ColourAdjustments.h"
#include "effects/EdgeOperator.h"
#include "effects/EffectWorkers.h"
#include "effects/Kuwahara.h"
#include "effects/LightnessLevels.h"
#include "effects/Planes.h"
#include "effects/SoftInk.h"
#include "base/SimdClones.h"

#include <array>
#include <cstring>
#include <vector>

namespace effects {

namespace {

// Radius of the toon's smoothing at 1080 lines.
constexpr float kToonSmoothing = 6.0f;
// The outlines: soft ink of the flow DoG (SoftInk.h) with this sharpness,
// per level of lightness, above ε = kToonThresholdLevels · the record's
// threshold.
constexpr float kToonInkSharpness = 2.2f;
constexpr float kToonThresholdLevels = 1.8f;

// The levels of a row with the outline ink laid over them.
MIRLONDA_VECTOR_CLONES void inkOverRow(const std::uint32_t *__restrict levels, const float *__restrict ink,
                                       std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const float keep = 1.0f - paperOf(ink[x]);
        const std::uint32_t p = levels[x];
        auto channel = [&](std::uint32_t level) { return std::uint32_t(std::int32_t(float(level) * keep + 0.5f)); };
        out[x] = 0xff000000u | (channel((p >> 16) & 0xff) << 16) | (channel((p >> 8) & 0xff) << 8) | channel(p & 0xff);
    }
}

} // namespace

QImage toon(const QImage &image, const ToonParameters &parameters, const ColourRows *adjust)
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
    // K = ⌊levels⌋ evenly spaced levels of lightness (levelsRow).
    const int k = int(std::clamp(std::floor(quantizationLevels), 0.0f, 256.0f));
    // The lightness that decides each level, at the smoothing's size.
    const Plane guide = levelGuide(smooth, k, kToonGuideSigma * scale / (half ? 2.0f : 1.0f));
    const float inkThreshold = kToonThresholdLevels * threshold;
    QImage dst(src.size(), QImage::Format_RGB32);
    uchar *const bits = dst.bits();
    const qsizetype bytesPerLine = dst.bytesPerLine();
    const int sw = smooth.width(), sh = smooth.height();
    // At exactly twice the size the weights are quarters, worked in whole numbers.
    const bool whole = half && w == 2 * sw && h == 2 * sh && sw >= 2 && sh >= 2;
    std::vector<std::int32_t> first(half ? std::size_t(w) : 0);
    std::vector<float> weight(first.size());
    for (std::size_t x = 0; x < first.size(); ++x) {
        const Tap t = enlargedTap(int(x), sw, w);
        first[x] = t.first;
        weight[x] = t.t;
    }
    // Outlines from the picture itself: the Gaussians of the edge operator
    // already average the grain away, while the Kuwahara patches of grain
    // would have edges of their own. The soft ink is laid over the levels
    // row by row as it is made. The levels are drawn at the smoothing's
    // size, in the same strips, the two rows an output row mixes kept; from
    // half size they are enlarged bilinearly row by row.
    softInkRows(src, kToonInkSharpness, inkThreshold, [&]() -> InkRow {
        return [&, channels = Plane(half ? 3 * std::size_t(sw) + 3 : 0),
                colours = std::vector<std::uint32_t>(half ? std::size_t(w) : 0),
                mixed = std::vector<std::uint16_t>(whole ? 3 * std::size_t(sw + 2) : 0),
                levels = std::vector<std::uint32_t>(2 * std::size_t(sw)), held = std::array<int, 2>{-1, -1}](
                   int y, const float *ink) mutable {
            auto levelsLine = [&](int j) -> const std::uint32_t * {
                std::uint32_t *line = levels.data() + std::size_t(j % 2) * sw;
                if (held[std::size_t(j % 2)] != j) {
                    levelsRow(reinterpret_cast<const std::uint32_t *>(smooth.constScanLine(j)), line, sw, k,
                              guide.empty() ? nullptr : &guide[std::size_t(j) * sw]);
                    held[std::size_t(j % 2)] = j;
                }
                return line;
            };
            const std::uint32_t *row = colours.data();
            if (!half) {
                row = levelsLine(y);
            } else if (whole) {
                const Tap d = enlargedTap(y, sh, h);
                enlargeTwiceRow(levelsLine(d.first), levelsLine(std::min(sh - 1, d.first + 1)), d.t, mixed.data(),
                                colours.data(), sw);
            } else {
                const Tap d = enlargedTap(y, sh, h);
                float *red = channels.data(), *green = red + sw + 1, *blue = green + sw + 1;
                mixRows(levelsLine(d.first), levelsLine(std::min(sh - 1, d.first + 1)), d.t, red, green, blue, sw);
                red[sw] = red[sw - 1];
                green[sw] = green[sw - 1];
                blue[sw] = blue[sw - 1];
                widenRow(red, green, blue, first.data(), weight.data(), colours.data(), w);
            }
            auto *out = reinterpret_cast<std::uint32_t *>(bits + y * bytesPerLine);
            inkOverRow(row, ink, out, w);
            if (adjust)
                (*adjust)(y, out, out);
        };
    });
    return dst;
}

} // namespace effects
