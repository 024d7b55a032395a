#pragma once

#include <algorithm>
#include <cstdint>

// The toon's quantizer: levels of lightness that keep each colour's chroma.
namespace effects {

// Colours whose channels differ by less than this are drawn grey, by up to
// twice this partly so.
constexpr float kToonPaleChroma = 12.0f;
// The toon's levels: u is the lightness in level units (0 .. K − 1), levels
// at whole numbers. Away from a border between two levels the value is the
// nearest level; within `ramp` (> 0) of a border it moves linearly from
// one level to the next, so the staircase is continuous.
constexpr float kToonLevelRamp = 1.0f; // half-width of a ramp, in 0..255
// `halfWidth` is 1 / (2 ramp), given by the caller so the loop multiplies.
__attribute__((always_inline)) inline float toonLevel(float u, float ramp, float halfWidth)
{
    const float v = u + 0.5f;
    const float i = float(int(v)); // v ≥ 0
    const float t = v - i;
    return i + std::min(std::max((t - (1.0f - ramp)) * halfWidth, 0.0f), 0.5f) +
           std::min(std::max(t * halfWidth - 0.5f, -0.5f), 0.0f);
}
// The decision follows the smoothed lightness only where it differs from
// the pixel's own by about this much or less (a soft coring).
constexpr float kToonDecisionCoring = 8.0f;

// Colour levels of one row. The levels are taken on lightness, not on each
// channel: the lightness goes to one of K evenly spaced levels and the
// colour keeps its chroma around it, so that a band keeps the hue of the
// colours it covers (channels quantized one by one step at different places
// and draw false-coloured bands across smooth gradients such as a sky).
// Which of the two levels nearest its own lightness a pixel takes is
// decided by `lightness`, a smoothed lightness, where the two differ by
// about the grain or less (real detail keeps its own), and the steps
// between levels are ramps about a level wide (toonLevel): a pixel on a
// level border then does not flip a whole level with the grain from one
// frame to the next. `step` = (K − 1) / 255; 0 (fewer than two levels)
// draws everything mid-grey. The levels are computed, not looked up, so
// that the loop becomes SIMD.
void levelsRow(const std::uint32_t *in, const float *lightness, float step, std::uint32_t *out, int w);

} // namespace effects
