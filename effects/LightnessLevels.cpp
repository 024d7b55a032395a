// Per-pixel loops here use guarded divisions; without errno and trap
// semantics the compiler can turn them into SIMD.
#pragma GCC optimize("no-math-errno", "no-trapping-math")

#include "effects/LightnessLevels.h"

#include "effects/Planes.h"
#include "base/SimdClones.h"

namespace effects {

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

} // namespace effects
