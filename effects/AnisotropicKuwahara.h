#pragma once

#include "effects/Kuwahara.h"
#include "effects/Planes.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

// The anisotropic Kuwahara filter of the cartoon look (Kyprianidis, Kang and
// Döllner 2009), with the polynomial sector weights of Kyprianidis, Semmo,
// Kang and Döllner 2010:
//
// 1. The structure tensor of the lightness gradient, smoothed by a Gaussian
//    (σ = kAkfTensorSigma cells, below), gives at every pixel the direction of
//    least change t (along an edge or a stroke of texture), the gradient
//    direction n and the anisotropy A = (λ1 − λ2) / (λ1 + λ2 + grain), 0 on
//    flat and isotropic areas, near 1 along a clean edge.
// 2. The window is an ellipse of semi-axes r (α + A) / α along t and
//    r α / (α + A) along n (α = kAkfEccentricity): the same area as the disc
//    of radius r, stretched along the structure. Offsets o map to the unit
//    disc by u = (o·t / a, o·n / b).
// 3. The disc is split into kAkfSectors = 8 overlapping sectors with smooth
//    weights: for the sector along +x, ((u_x + ζ) − η u_y²)₊², the others
//    rotated, normalised to sum to the radial fall-off (1 − |u|⁴)₊. ζ
//    (kAkfCentreOverlap) lets every sector take in the centre, η puts the
//    weight's zero at kAkfZeroCrossing from the sector's axis.
// 4. Each sector gives its weighted mean m_k and its summed channel
//    variance v_k, and the pixel is Σ m_k w_k / Σ w_k with w_k = 1 / (1 + σ_k^q),
//    q = 8 and σ_k² = v_k / kAkfGrain: sectors whose variance is below that
//    floor count alike, so camera grain does not switch between them, and
//    above it the least varying sectors dominate.
//
// The cost per pixel grows with r², so the filter runs on the picture
// reduced by akfScale(r), where the radius is r / akfScale(r) ≤ 2: cells of
// that many pixels a side, each the mean of the pixels around it under a
// tent twice as wide (akfTentWeight), so that detail moving across the grid
// of cells does not alias and flicker. The filtered cells are enlarged to
// the full size by a joint bilateral upsampling (after Kopf et al. 2007),
// across and then down: each pixel mixes the three cells nearest to it by
// their distance and by how close their colour is to the pixel's own
// (akfGuidedMix), so edges fall where the full-size picture has them
// instead of being spread over a cell.
namespace effects {

constexpr int kAkfSectors = 8;
constexpr float kAkfEccentricity = 1.0f;
constexpr float kAkfCentreOverlap = 1.0f / 3.0f;
constexpr float kAkfZeroCrossing = 3.0f * float(M_PI) / 16.0f;
// η = (ζ + cos γ) / sin² γ for the zero crossing γ = kAkfZeroCrossing;
// the numbers are cos and sin of 3π/16.
constexpr float kAkfNarrowing = (kAkfCentreOverlap + 0.83146961f) / (0.55557023f * 0.55557023f);
// Structure tensor smoothing, in cells of the reduced picture (so it grows
// with the window, which keeps the windows of neighbouring pixels alike and
// steady from frame to frame), and the gradient energy (lightness 0..255,
// central differences) below which the tensor counts as isotropic.
constexpr float kAkfTensorSigma = 2.0f;
constexpr float kAkfTensorGrain = 4.0f;
// The scale of σ_k: a sector's summed channel variance (0..255 levels, on
// the cells) below which it counts (nearly) as much as the least varying
// one. Well above what camera grain gives on the cells, and above texture
// of moderate contrast (about 30 levels a channel), whose switching between
// sectors would flicker on video and cost bits: such texture is painted
// over, and only edges well above it choose their side.
constexpr float kAkfGrain = 3000.0f;
// Summed squared channel difference from which a filtered cell counts
// (almost) nothing in the enlargement (akfGuideWeight).
constexpr float kAkfGuide = 3.0f * 64.0f * 64.0f;

// The size of the cells the filter runs on for the working radius r
// (kuwaharaWorkingRadius): so that r / scale ≤ 2, 1 up to radius 2.
inline int akfScale(int radius) { return std::max(1, (radius + 1) / 2); }

// The reduction to cells: cell i of `scale` pixels is centred on pixel
// i · scale + (scale − 1) / 2 and weights the pixels around it by a tent of
// half-width `scale` (scale − |p − centre|, edge pixels repeated), so that
// fine detail moving across the grid of cells does not alias. Its taps are
// the pixels i · scale + akfTentFirst + k for k < akfTentTaps.
inline int akfTentFirst(int scale) { return -(scale / 2); }
inline int akfTentTaps(int scale) { return 2 * scale - (scale & 1); }
inline float akfTentWeight(int k, int scale)
{
    return float(scale) - std::fabs(float(akfTentFirst(scale) + k) - 0.5f * float(scale - 1));
}

// The anisotropic Kuwahara filter at the given radius (capped as
// kuwaharaWorkingRadius caps it); radius 0 or less returns the picture
// unchanged. Same size and working format as the other stages. With
// `colours`, each row is also colour-adjusted as it is written (as
// kuwahara's, Kuwahara.h).
QImage anisotropicKuwahara(const QImage &image, std::int64_t radius, const ColourRows *colours = nullptr);

// The pieces of the formula that the fast stage and the reference share.

// The map from pixel offsets to the unit disc of the window: u_x = m00 o_x +
// m01 o_y, u_y = m10 o_x + m11 o_y, for the smoothed tensor (E, F, G) = the
// means of (g_x², g_x g_y, g_y²) and the radius r.
struct AkfEllipse {
    float m00, m01, m10, m11;
};
__attribute__((always_inline)) inline AkfEllipse akfEllipse(float e, float f, float g, float radius)
{
    const float half = 0.5f * (e - g);
    const float root = simdSqrt(half * half + f * f);
    const float major = 0.5f * (e + g) + root;
    const float anisotropy = 2.0f * root / (e + g + kAkfTensorGrain);
    // The gradient direction is the eigenvector of the larger eigenvalue,
    // taken from the row of T − λ1 I that is better conditioned.
    float nx = e >= g ? major - g : f, ny = e >= g ? f : major - e;
    const float length2 = nx * nx + ny * ny;
    const float inverse = length2 > 1e-20f ? 1.0f / simdSqrt(length2) : 0.0f;
    nx = length2 > 1e-20f ? nx * inverse : 1.0f;
    ny = ny * inverse;
    const float stretch = (kAkfEccentricity + anisotropy) / kAkfEccentricity;
    const float along = 1.0f / (radius * stretch), across = stretch / radius;
    // t = (−n_y, n_x).
    return {-ny * along, nx * along, nx * across, ny * across};
}

// The sector weights at disc position (ux, uy): w[k] for the sector whose
// axis is at angle k · 45°, summing to the radial fall-off (1 − |u|⁴)₊,
// nearly flat inside and 0 from the rim on, so a pixel's weight changes
// smoothly as the window changes shape from frame to frame.
__attribute__((always_inline)) inline void akfSectorWeights(float ux, float uy, float *w)
{
    constexpr float zeta = kAkfCentreOverlap, eta = kAkfNarrowing;
    constexpr float h = 0.70710678f;
    auto lobe = [](float z) {
        z = z > 0.0f ? z : 0.0f;
        return z * z;
    };
    const float r2 = ux * ux + uy * uy;
    float g = 1.0f - r2 * r2;
    g = g > 0.0f ? g : 0.0f;
    float xx = zeta - eta * ux * ux, yy = zeta - eta * uy * uy;
    w[0] = lobe(ux + yy);
    w[2] = lobe(uy + xx);
    w[4] = lobe(yy - ux);
    w[6] = lobe(xx - uy);
    // The diagonal sectors: the same lobes in coordinates turned by −45°.
    const float vx = h * (ux + uy), vy = h * (uy - ux);
    xx = zeta - eta * vx * vx;
    yy = zeta - eta * vy * vy;
    w[1] = lobe(vx + yy);
    w[3] = lobe(vy + xx);
    w[5] = lobe(yy - vx);
    w[7] = lobe(xx - vy);
    const float sum = ((w[0] + w[1]) + (w[2] + w[3])) + ((w[4] + w[5]) + (w[6] + w[7]));
    const float scale = g / (sum + 1e-20f);
    for (int k = 0; k < kAkfSectors; ++k)
        w[k] *= scale;
}

// How much a sector of summed channel variance v counts: 1 / (1 + (v / grain)^4).
__attribute__((always_inline)) inline float akfSectorConfidence(float v)
{
    float t = (v > 0.0f ? v : 0.0f) * (1.0f / kAkfGrain);
    t = t * t;
    return 1.0f / (1.0f + t * t);
}

// The enlargement mixes, across and then down, the three cells nearest to
// each pixel: the nearest n and n ± 1 (repeated at the edges), each by a
// tent of kAkfSpread cells around the pixel's position, so that the mix
// changes smoothly along the picture, and by how close the cell's colour is
// to the guide's: for the pass across the mean of the pixel column within
// the cell row, for the pass down the mean of the pixel and its left and
// right neighbours. The closeness for the summed squared channel difference
// d² is (1 − (d² / kAkfGuide)²)₊², flat for small differences, so that
// grain in the guide does not move it, and falling to nothing at
// kAkfGuide, with a floor so that a pixel far from all three cells still
// takes their spatial mix.
constexpr float kAkfSpread = 1.5f;
struct AkfTaps {
    int cell[3];
    float spread[3];
};
inline AkfTaps akfTaps(int p, int scale, int cells)
{
    const float u = (float(p) + 0.5f) / float(scale) - 0.5f;
    const int n = std::clamp(int(std::lround(u)), 0, cells - 1);
    AkfTaps t;
    for (int k = 0; k < 3; ++k) {
        t.cell[k] = std::clamp(n - 1 + k, 0, cells - 1);
        const float d = 1.0f - std::fabs(u - float(n - 1 + k)) * (1.0f / kAkfSpread);
        t.spread[k] = d > 0.0f ? d : 0.0f;
    }
    return t;
}
__attribute__((always_inline)) inline float akfGuideWeight(float d2)
{
    const float t = d2 * (1.0f / kAkfGuide);
    float u = 1.0f - t * t;
    u = u > 0.0f ? u : 0.0f;
    return u * u + 1.0f / 256.0f;
}
// The guided mix of three candidate colours (red r[k], green g[k], blue
// b[k]) for the guide colour (cr, cg, cb), written to out[0..2].
__attribute__((always_inline)) inline void akfGuidedMix(float cr, float cg, float cb, const float *r, const float *g,
                                                        const float *b, const float *spread, float *out)
{
    float sr = 0.0f, sg = 0.0f, sb = 0.0f, total = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float dr = r[k] - cr, dg = g[k] - cg, db = b[k] - cb;
        const float weight = spread[k] * akfGuideWeight(dr * dr + dg * dg + db * db);
        sr += weight * r[k];
        sg += weight * g[k];
        sb += weight * b[k];
        total += weight;
    }
    const float inverse = 1.0f / total;
    out[0] = sr * inverse;
    out[1] = sg * inverse;
    out[2] = sb * inverse;
}

} // namespace effects
