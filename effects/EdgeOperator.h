#pragma once

#include "effects/Planes.h"

#include <QImage>
#include <QSize>

#include <cmath>
#include <functional>

// The edge operator of the toon and sketch looks, made for drawing: a
// difference of Gaussians of the lightness, smoothed along the local
// structure as the flow-based DoG of Kang, Lee and Chui (2007) does, and
// turned into ink by the soft tanh threshold of XDoG (Winnemöller,
// Kyprianidis and Olsen 2012).
//
// 1. D = G(σ) ∗ L − G(kσ) ∗ L (k = kInkSurroundRatio, L lightness 0..255):
//    negative on the dark side of an edge and along a thin dark line.
// 2. The structure tensor of G(σ) ∗ L (on the means of 2 × 2 cells, enlarged
//    bilinearly: its smoothing is far wider), smoothed by G(kInkTensorSigma),
//    gives the direction of least change (the tangent of the edge flow) and
//    the anisotropy A = |λ1 − λ2| / (λ1 + λ2 + kInkTensorFloor).
// 3. D is smoothed by a 1-D Gaussian (σ_m = kInkFlowSigma) along the
//    tangent: the blend of four such smoothings along 0°, 45°, 90° and 135°,
//    (every second pixel along each), each weighted by
//    kInkIsotropicShare + A · max(0, cos 2(θ − θ_o))², so
//    that lines come out long and continuous and grain, whose D has no
//    direction, averages away instead of leaving specks; where A is low
//    (texture, grain) the response fades out altogether.
// 4. The line of a step lies on its dark side, where D is most negative, at
//    r = σ √(2 ln k / (1 − 1/k²)) from the step: every pixel reads the
//    smoothed D r further towards the dark side (along −∇(G(σ) ∗ L), its
//    length softened below kInkGradientFloor), bilinearly, so the line's
//    centre lands on the step; a thin line, dark on both sides, stays where
//    it is.
// 5. Ink = tanh(φ · max(0, −H − ε)) (inkOf): 0 on flat paper, soft edges get
//    grey, strong edges reach full black; φ and ε come from the look.
// σ, the tensor's and the flow's σ grow with the picture (edgeScale); every
// Gaussian is a direct kernel cut at 2.2 σ (smallKernel), at every size.
// The five steps run in one sweep down the picture, in strips of rows on the
// effect workers: each step keeps only the rows the next one reads, in a
// small ring that stays in the cache, so no plane of a step goes through
// memory whole. Work whose result is 0 is skipped: the smoothings of
// spans where A stays below kInkCoherenceLow, the centring of runs without
// ink within reach. A row depends only on the picture, never on the strips,
// so the result is the same whatever the number of threads.
namespace effects {

// The picture's scale: the shorter side / 1080 pixels, at least
// kEdgeMinimumScale.
constexpr float kEdgeMinimumScale = 0.8f;
float edgeScale(QSize size);

// σ of the centre Gaussian at 1080 lines, and the surround's ratio.
constexpr float kInkSigma = 0.9f;
constexpr float kInkSurroundRatio = 1.6f;
// σ of the structure tensor's smoothing and of the smoothing along the
// flow, at 1080 lines.
constexpr float kInkTensorSigma = 3.5f;
constexpr float kInkFlowSigma = 3.5f;
// The smoothing along the flow takes every kInkFlowStep-th pixel along its
// direction.
constexpr float kInkFlowStep = 2.0f;
// The tensor's grain floor (levels² of the gradient) and the share of the
// isotropic blend.
constexpr float kInkTensorFloor = 16.0f;
constexpr float kInkIsotropicShare = 0.05f;
// Lines are drawn only where the structure has a direction: the smoothed D
// is weighted by smoothstep(kInkCoherenceLow, kInkCoherenceHigh, A), so
// texture and grain, whose tensor has none, draw no specks.
constexpr float kInkCoherenceLow = 0.25f;
constexpr float kInkCoherenceHigh = 0.6f;
// The gradient length (levels) below which the centring shift fades.
constexpr float kInkGradientFloor = 8.0f;

// The centred, flow-smoothed difference of Gaussians H of every pixel of a
// picture, in levels of lightness, where it is negative (ink goes there);
// 0 elsewhere.
Plane flowDoG(const QImage &image);

// The same, handed over row by row as the rows are made, without a plane:
// the picture is swept in strips of rows on the effect workers; strip() is
// called once for each strip, on the thread that sweeps it, and gives the
// function that takes each of the strip's rows in order (y, the w values of
// H, valid during the call).
using FlowDoGRow = std::function<void(int y, const float *row)>;
void flowDoGRows(const QImage &image, const std::function<FlowDoGRow()> &strip);
// The same for work that reads `halo` rows of H above and below each row it
// makes: each strip also hands over up to `halo` rows before and after its
// own (so some rows go to two strips), and ready(y) is called for each row
// y of the strip's own, in order, once the rows up to y + halo (or the
// last) have been handed over.
struct FlowDoGSweep {
    FlowDoGRow row;
    std::function<void(int y)> ready;
};
void flowDoGRows(const QImage &image, int halo, const std::function<FlowDoGSweep()> &strip);

// Ink (0 paper .. 1 black) of a flow DoG value h: tanh(φ (−h − ε)) above
// the threshold ε (levels), with φ (per level) how fast it reaches black.
// tanh by the rational x (27 + x²) / (27 + 9x²), exact at 0 and 3 and
// within 2 % between, 1 beyond.
__attribute__((always_inline)) inline float inkOf(float h, float sharpness, float threshold)
{
    float x = sharpness * (-h - threshold);
    x = x > 0.0f ? (x < 3.0f ? x : 3.0f) : 0.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// The distance from a step to the most negative D, as a multiple of σ.
inline float inkCentring() { return std::sqrt(2.0f * std::log(kInkSurroundRatio) / (1.0f - 1.0f / (kInkSurroundRatio * kInkSurroundRatio))); }

} // namespace effects
