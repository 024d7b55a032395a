#pragma once

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

// The cartoon's sharpening stage (its inputs are CartoonParameters'
// blurRadius and intensity; Looks.h).
namespace effects {

// Unsharp mask on lightness, whose dark overshoot draws the edges:
// - the lightness detail d between a lightly smoothed copy (σ of
//   unsharpFineSigma, which keeps single-pixel grain out) and the Gaussian
//   blur of the given radius is boosted by intensity − 1 and added to all
//   three channels alike, so the hue stays. Detail well above the coring
//   is boosted, limited softly to about ±kUnsharpLimit; detail below it is
//   taken away instead (coring, as video sharpeners do), so the camera's
//   noise and faint mottling are flattened rather than sharpened; and the
//   boost rolls off before a channel would leave 0..255;
// - the boost is for edges, not for texture. Along an edge, where the
//   local structure is coherent, detail is boosted in full; in fur,
//   feathers, foliage and compression mottling, where it is not, only
//   detail strong enough to be a feature (an eye, a lip, a rim: above about
//   kUnsharpStrongDetail) is: the boost is weighted by
//   A⁶ + (1 − A⁶) d² / (d² + kUnsharpStrongDetail²), A the coherence (the
//   anisotropy of the smoothed structure tensor of the lightness, on cells
//   of kUnsharpTensorCell pixels: near 1 along an edge, low in texture and
//   noise). Where A is low the coring also widens, to kUnsharpCoring ·
//   √(1 + kUnsharpLooseCoring (1 − A)), so texture is flattened into paint
//   instead of being sharpened into detail that crawls and blinks from one
//   video frame to the next and costs bits;
// - the dark half of the overshoot at the finest scale, the difference of
//   Gaussians D = G(σ) − G(kUnsharpLineRatio · σ) of the lightness (the
//   edge response of XDoG, Winnemöller, Kyprianidis and Olsen 2012), becomes
//   a thin, soft, dark line on the dark side of every edge: with
//   x = (intensity − 1) · (−D − θ) where positive, the pixel is darkened by
//   kUnsharpLineDepth · x² / (x² + kUnsharpLineRamp²), a soft threshold
//   that leaves faint edges alone and reaches nearly the full depth on
//   strong ones. The threshold θ = kUnsharpLineThreshold +
//   kUnsharpLineLoose (1 − A) rises where the structure is loose, so
//   texture gets no ink and edges do. The Kuwahara stage after it keeps
//   such lines where they follow an edge.
// Intensity 1 leaves the picture as it is; more intensity sharpens more
// and draws darker lines.
QImage unsharpMask(const QImage &image, float blurRadius, float intensity);
// The same into `dst` (the working format, src's size); false, with nothing
// written, when the mask leaves the picture unchanged (no blur, or
// intensity 1).
bool unsharpInto(const QImage &src, QImage &dst, float blurRadius, float intensity);

// Shape of the unsharp mask's boost and line, in levels of 0..255.
constexpr float kUnsharpFineSigma = 0.8f; // at least; the shorter side / 1080
constexpr float kUnsharpCoring = 20.0f;
constexpr float kUnsharpLimit = 20.0f;
constexpr float kUnsharpLooseCoring = 8.0f;
constexpr float kUnsharpStrongDetail = 30.0f;
constexpr float kUnsharpLineRatio = 1.6f;
constexpr float kUnsharpLineThreshold = 1.0f;
constexpr float kUnsharpLineRamp = 10.0f;
constexpr float kUnsharpLineLoose = 2.0f;
constexpr float kUnsharpLineDepth = 0.85f;
// The coherence's structure tensor: on cells of kUnsharpTensorCell ×
// kUnsharpTensorCell pixels (lightness means, central differences),
// smoothed by a Gaussian of kUnsharpTensorSigma cells, with the gradient
// energy kUnsharpTensorGrain below which the structure counts as flat.
constexpr int kUnsharpTensorCell = 2;
constexpr double kUnsharpTensorSigma = 2.0;
constexpr float kUnsharpTensorGrain = 4.0f;
// The coherence A = |λ1 − λ2| / (λ1 + λ2 + grain) of the smoothed tensor
// (E, F, G), in 0..1.
inline float unsharpCoherence(float e, float f, float g)
{
    const float half = 0.5f * (e - g);
    return 2.0f * std::sqrt(half * half + f * f) / (e + g + kUnsharpTensorGrain);
}
// The σ of the fine scale for a picture: the shorter side / 1080, at least
// kUnsharpFineSigma, so that lines keep their width relative to the picture.
inline float unsharpFineSigma(int w, int h)
{
    return std::max(kUnsharpFineSigma, float(std::min(w, h)) / 1080.0f);
}

// How much of the detail below the coring the mask takes away for
// gain = intensity − 1: all of it from intensity 2 up, less below, so that
// intensities near 1 change the picture little.
inline float unsharpFlattening(float gain) { return std::clamp(gain, 0.0f, 1.0f); }

// One pixel of the unsharp mask (packed 0x00RRGGBB) from its channels, the
// lightness detail, the fine difference of Gaussians and the coherence, for
// gain = intensity − 1 and flattening = unsharpFlattening(gain): shared by
// the fast stage and the reference.
__attribute__((always_inline)) inline std::uint32_t unsharpPixel(float r, float g, float b, float detail, float dog,
                                                                 float gain, float flattening,
                                                                 float coherence)
{
    // The band's new value is (1 + gain · w) · d · d² / (d² + coring²), with
    // the weight w = (A⁶ s² + d²) / (d² + s²), s = kUnsharpStrongDetail: d
    // boosted by the intensity well above the coring along edges and where
    // it is strong, kept as it is in faint texture, taken towards 0 below
    // the coring, which widens as the coherence falls. What is added is that
    // minus d: e₁ = n / q with n = d (gain (A⁶ s² + d²) d² − c² (d² + s²)),
    // c² the coring² times the flattening, and q = (d² + coring²)(d² + s²).
    // Large detail is limited softly to about
    // ±kUnsharpLimit: e₂ = e₁ / (1 + |e₁| / limit) = n / D with
    // D = q + |n| / limit. And the boost rolls off before a channel leaves
    // 0..255, with the room m above the brightest channel or below the
    // darkest: e = e₂ m / (|e₂| + m) = n m / (|n| + m D). Written with one
    // division, which is most of the cost of the loop.
    constexpr float strong2 = kUnsharpStrongDetail * kUnsharpStrongDetail;
    const float a2 = coherence * coherence;
    const float loose = 1.0f - coherence;
    const float coring2 = kUnsharpCoring * kUnsharpCoring * (1.0f + kUnsharpLooseCoring * loose);
    const float d2 = detail * detail;
    const float s = d2 + strong2;
    const float n = detail * (gain * (a2 * a2 * a2 * strong2 + d2) * d2 - flattening * coring2 * s);
    const float q = (d2 + coring2) * s;
    const float d = q + std::fabs(n) * (1.0f / kUnsharpLimit);
    const float hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    const float room = (n > 0.0f ? 255.0f - hi : lo) + 1e-6f;
    const float e = n * room / (std::fabs(n) + room * d);
    // The line: x = gain · (−D − θ) where positive, ink x² / (x² + ramp²);
    // none below intensity 1, which softens.
    float x = (gain > 0.0f ? gain : 0.0f) * (-dog - kUnsharpLineThreshold - kUnsharpLineLoose * loose);
    x = x > 0.0f ? x : 0.0f;
    const float x2 = x * x * (1.0f / (kUnsharpLineRamp * kUnsharpLineRamp));
    const float keep = 1.0f - kUnsharpLineDepth * x2 / (x2 + 1.0f);
    auto byte = [](float v) {
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        return std::uint32_t(std::int32_t(v + 0.5f));
    };
    return (byte((r + e) * keep) << 16) | (byte((g + e) * keep) << 8) | byte((b + e) * keep);
}

} // namespace effects
