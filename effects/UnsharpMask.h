#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

// The cartoon's sharpening stage (its inputs are CartoonParameters'
// blurRadius and intensity; Looks.h).
namespace effects {

// Unsharp mask on lightness: the lightness detail between a lightly smoothed
// copy (σ = kUnsharpFineSigma, which keeps single-pixel grain out) and the
// Gaussian blur of the given radius is boosted by intensity − 1 and added to
// all three channels alike, so the hue stays. The boost is cored below the
// grain level, limited softly to about ±kUnsharpLimit, and rolled off before
// a channel would leave 0..255. Intensity 1 leaves the picture as it is.
QImage unsharpMask(const QImage &image, float blurRadius, float intensity);
// The same into `dst` (the working format, src's size); false, with nothing
// written, when the mask leaves the picture unchanged (no blur, or
// intensity 1).
bool unsharpInto(const QImage &src, QImage &dst, float blurRadius, float intensity);

// Shape of the unsharp mask's boost, in levels of 0..255.
constexpr float kUnsharpFineSigma = 0.8f;
constexpr float kUnsharpCoring = 2.0f;
constexpr float kUnsharpLimit = 40.0f;
// One pixel of the unsharp mask (packed 0x00RRGGBB) from its channels and
// the lightness detail: shared by the fast stage and the reference.
__attribute__((always_inline)) inline std::uint32_t unsharpPixel(float r, float g, float b, float detail, float gain,
                                                                 float coring2, float inverseLimit)
{
    // Detail below the grain level is not boosted: e₁ = n / q with
    // n = gain · d³ and q = d² + coring². Large detail is limited softly to
    // about ±kUnsharpLimit: e₂ = e₁ / (1 + |e₁| / limit) = n / D with
    // D = q + |n| / limit. And the boost rolls off before a channel leaves
    // 0..255, with the room m above the brightest channel or below the
    // darkest: e = e₂ m / (|e₂| + m) = n m / (|n| + m D). Written with one
    // division, which is most of the cost of the loop.
    const float n = gain * detail * (detail * detail);
    const float q = detail * detail + coring2;
    const float d = q + std::fabs(n) * inverseLimit;
    const float hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    const float room = (n > 0.0f ? 255.0f - hi : lo) + 1e-6f;
    const float e = n * room / (std::fabs(n) + room * d);
    auto byte = [](float v) {
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        return std::uint32_t(std::int32_t(v + 0.5f));
    };
    return (byte(r + e) << 16) | (byte(g + e) << 8) | byte(b + e);
}

} // namespace effects
