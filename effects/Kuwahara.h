#pragma once

#include <QImage>
#include <QSize>

#include <algorithm>
#include <cstdint>

// The four-quadrant Kuwahara filter: the toon's colour smoothing and the
// cartoon's below its anisotropic radius (AnisotropicKuwahara.h).
namespace effects {

class ColourRows;

// Smooth-weighted Kuwahara (the toon look's colour smoothing, and the
// cartoon's below kAnisotropicFromRadius): the four (radius + 1)² quadrant
// windows that meet at the pixel, each pixel the mean of the quadrant means
// weighted by the inverse fourth power of their summed channel variance (the weighting of
// the generalized Kuwahara filter of Papari, Petkov and Campisi 2007), so the
// least varying window dominates without the hard switch of the classic
// filter that turns grain into a flickering mosaic. Box sums keep the cost
// per pixel independent of the radius. Radius 0 or less returns the picture
// unchanged. With `colours`, each row is also colour-adjusted as it is
// written: vintage(kuwahara(image, radius)), exactly, in one pass less.
QImage kuwahara(const QImage &image, std::int64_t radius, const ColourRows *colours = nullptr);

// The radius the Kuwahara stage works with: a wider window only repeats edge
// pixels or smooths more than any picture needs, so radii are capped at
// twice the picture's size and at 100. 0 for none.
int kuwaharaWorkingRadius(std::int64_t radius, QSize size);

// How much a quadrant of summed channel variance v counts when the smallest
// of the four is m (ε keeps flat quadrants from dividing by zero).
constexpr float kKuwaharaEpsilon = 512.0f;
__attribute__((always_inline)) inline float quadrantWeight(float v, float m)
{
    const float t = (m + kKuwaharaEpsilon) / (v + kKuwaharaEpsilon);
    const float t2 = t * t;
    return t2 * t2;
}
// The blended colour (packed 0x00RRGGBB) of a pixel from the sums of its
// quadrants top-left (a), top-right (b), bottom-left (c) and bottom-right
// (d): red, green, blue and r² + g² + b² of each; inverseArea is 1 over the
// pixel count of one quadrant.
__attribute__((always_inline)) inline std::uint32_t blendQuadrants(float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3,
                                    float c0, float c1, float c2, float c3, float d0, float d1, float d2, float d3,
                                    float inverseArea)
{
    auto variance = [inverseArea](float r, float g, float b, float q) {
        const float mr = r * inverseArea, mg = g * inverseArea, mb = b * inverseArea;
        const float v = q * inverseArea - (mr * mr + mg * mg + mb * mb);
        return v > 0.0f ? v : 0.0f;
    };
    const float va = variance(a0, a1, a2, a3), vb = variance(b0, b1, b2, b3), vc = variance(c0, c1, c2, c3),
                vd = variance(d0, d1, d2, d3);
    const float m = std::min(std::min(va, vb), std::min(vc, vd));
    const float wa = quadrantWeight(va, m), wb = quadrantWeight(vb, m), wc = quadrantWeight(vc, m),
                wd = quadrantWeight(vd, m);
    const float scale = inverseArea / (wa + wb + wc + wd);
    auto byte = [scale](float v) {
        v = v * scale;
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        return std::uint32_t(std::int32_t(v + 0.5f));
    };
    return (byte(wa * a0 + wb * b0 + wc * c0 + wd * d0) << 16) | (byte(wa * a1 + wb * b1 + wc * c1 + wd * d1) << 8) |
           byte(wa * a2 + wb * b2 + wc * c2 + wd * d2);
}

} // namespace effects
