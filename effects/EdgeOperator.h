#pragma once

#include "effects/Planes.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>

// The edge operator of the toon and sketch looks: an edge strength of the
// lightness at the picture's scale, its ridge, and the outline ink drawn
// from them, computed whole or in sweeps down bands of rows.
namespace effects {

// Edges. The scale of lines grows with the picture: σ of the edge operator
// is the shorter side / 1080 pixels, at least kEdgeMinimumSigma.
constexpr float kEdgeMinimumSigma = 0.8f;
float edgeScale(QSize size);
// Edge strength of every pixel, in the units of a Sobel gradient of
// lightness 0..1 (a sharp step of height v measures about 4 v at its
// centre). It is the local energy of an odd and an even response of the
// lightness smoothed at σ: the gradient, strongest at the middle of a step,
// and the difference of Gaussians (σ and kEdgeSurroundRatio · σ, as in
// XDoG), strongest in the middle of a thin dark line, so both give one
// centred ridge rather than two rails.
constexpr float kEdgeSurroundRatio = 1.6f;
constexpr float kEdgeValleyGain = 4.5f;
Plane edgeStrength(const Plane &luma, int w, int h, float sigma);

// Outline opacity for an edge strength: 0 up to the threshold, rising
// smoothly to 1 at 1.5 · threshold + 0.05.
__attribute__((always_inline)) inline float outlineInk(float strength, float threshold)
{
    const float lo = threshold, hi = 1.5f * threshold + 0.05f;
    float t = (strength - lo) / (hi - lo);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

// Writes lightness row y (0..h − 1) of w values.
using LightnessRows = std::function<void(int y, float *out)>;
// The lightness rows of a picture in the working format.
LightnessRows lightnessOf(const QImage &src);

// Whether both Gaussians of the edge operator at σ are direct kernels, which
// a sweep runs row by row (wider ones run on cells of whole planes).
bool sweepable(float sigma);
// The edge strength from whole blurred planes: for the wide Gaussians of
// large pictures, which blurredPlane computes on cells.
Plane edgeStrengthOfPlanes(const Plane &luma, int w, int h, float sigma);
// The fewest rows of a band of a sweep: a sweep makes a few rows above and
// below its band again, so bands are not cut thinner than this.
constexpr int kSweepBand = 32;

// The scales of the odd (gradient) and even (valley) responses at σ.
struct EdgeScales {
    float odd, even;
};
EdgeScales edgeScales(float sigma);
// One row of edge strength from the rows of the narrow Gaussian above, at
// (readable from −1 to w) and below it and the wide Gaussian's.
void edgeRow(const float *above, const float *at, const float *below, const float *wide, float *out, int w,
             float oddScale, float evenScale);
// The largest of each value and its two neighbours (`in` readable from −1
// to w); the ridge share of strength s among the maxima of three rows; and
// whether any of n values passes `level`.
void rowMax3(const float *in, float *out, int w);
void thinRow(const float *s, const float *a, const float *b, const float *c, float *out, int w, float power);
bool anyAbove(const float *values, int n, float level);
// The outline ink (0..255) of a row from its strength and ridge share.
void inkRow(const float *strength, const float *ridge, std::uint8_t *ink, int w, float threshold);

// The edge strength and the ridge share of a band of rows, made in one
// sweep down the band: lightness, both Gaussians across and down, the edge
// strength, the 3 × 3 maximum and the ridge share, with only the last few
// rows of each step kept, so the work stays in the cache. The rows come out
// the same as those of edgeStrength on whole planes, however
// the picture is cut into bands. With a strength plane given it reads the
// strength from it instead.
class EdgeSweep {
public:
    EdgeSweep(LightnessRows lightness, int w, int h, float sigma, float power)
        : EdgeSweep(w, h, sigma, power, std::move(lightness), nullptr)
    {
    }
    EdgeSweep(const Plane &strength, int w, int h, float power) : EdgeSweep(w, h, 1.0f, power, {}, &strength) {}

    // Edge strength of row y, readable from index −1 to w (edges repeated).
    const float *strength(int y)
    {
        return m_strength.row(y, [&](int t, float *out) {
            if (m_plane) {
                std::memcpy(out, &(*m_plane)[std::size_t(t) * m_w], std::size_t(m_w) * sizeof(float));
            } else {
                // The lowest row either blur reads first.
                across(t - std::max(m_halfB, m_halfA + 1));
                const float *above = smoothed(t - 1), *at = smoothed(t), *below = smoothed(t + 1);
                for (int k = -m_halfB; k <= m_halfB; ++k)
                    m_rows[std::size_t(k + m_halfB)] = across(t + k) + m_w;
                float *wide = m_scratch.data();
                kernelColumns(m_rows.data(), wide, m_kernelB.data(), m_halfB, m_w);
                edgeRow(above, at, below, wide, out, m_w, m_scales.odd, m_scales.even);
            }
            repeatEnds(out, m_w, 1);
        });
    }

    // Ridge share of row y; valid until the next call.
    const float *ridge(int y)
    {
        const Neighbours n = neighbours(y);
        thinRow(n.strength, n.above, n.at, n.below, m_ridge.data(), m_w, m_power);
        return m_ridge.data();
    }

    // The outline ink of row y (inkRow of its strength and ridge share),
    // skipping the ridge share of runs whose strength stays at or below the
    // threshold: they have no ink.
    void ink(int y, float threshold, std::uint8_t *out)
    {
        const Neighbours n = neighbours(y);
        constexpr int run = 64;
        for (int x = 0; x < m_w; x += run) {
            const int count = std::min(run, m_w - x);
            if (!anyAbove(n.strength + x, count, threshold)) {
                std::memset(out + x, 0, std::size_t(count));
                continue;
            }
            thinRow(n.strength + x, n.above + x, n.at + x, n.below + x, m_ridge.data() + x, count, m_power);
            inkRow(n.strength + x, m_ridge.data() + x, out + x, count, threshold);
        }
    }

private:
    // Row y's strength and the 3 × 3 maxima of it and the rows around it.
    struct Neighbours {
        const float *strength, *above, *at, *below;
    };
    Neighbours neighbours(int y)
    {
        auto largest = [&](int t, float *out) { rowMax3(strength(t), out, m_w); };
        const float *a = m_largest.row(y - 1, largest), *b = m_largest.row(y, largest),
                    *c = m_largest.row(y + 1, largest);
        return {strength(y), a, b, c};
    }

    EdgeSweep(int w, int h, float sigma, float power, LightnessRows lightness, const Plane *plane)
        : m_w(w), m_h(h), m_power(power), m_lightnessRows(std::move(lightness)), m_plane(plane),
          m_kernelA(plane ? Plane(2, 0.0f) : smallKernel(sigma)),
          m_kernelB(plane ? Plane(2, 0.0f) : smallKernel(kEdgeSurroundRatio * sigma)),
          m_halfA(int(m_kernelA.size()) - 1), m_halfB(int(m_kernelB.size()) - 1), m_scales(edgeScales(sigma)),
          // The blurs across of row t are read for the rows down from
          // t − halfB (the wide blur of a strength row) to t + halfA + 1
          // (the smoothed row below it).
          m_across(plane ? 1 : m_halfB + std::max(m_halfA + 1, m_halfB) + 2, 2 * w, 0, h),
          m_smooth(plane ? 1 : 3, w, 1, h), m_strength(3, w, 1, h), m_largest(3, w, 0, h),
          m_light(std::size_t(w) + 2 * std::size_t(std::max(m_halfA, m_halfB))), m_scratch(std::size_t(w)),
          m_ridge(std::size_t(w)), m_rows(std::size_t(2 * std::max(m_halfA, m_halfB) + 1))
    {
    }

    // Lightness row t blurred across by both Gaussians: [narrow | wide].
    const float *across(int t)
    {
        return m_across.row(t, [&](int y, float *out) {
            const int pad = std::max(m_halfA, m_halfB);
            float *light = m_light.data() + pad;
            m_lightnessRows(y, light);
            repeatEnds(light, m_w, pad);
            kernelRow(light - m_halfA, out, m_kernelA.data(), m_halfA, m_w);
            kernelRow(light - m_halfB, out + m_w, m_kernelB.data(), m_halfB, m_w);
        });
    }

    // Lightness row t blurred by the narrow Gaussian, readable from −1 to w.
    const float *smoothed(int t)
    {
        return m_smooth.row(t, [&](int y, float *out) {
            for (int k = -m_halfA; k <= m_halfA; ++k)
                m_rows[std::size_t(k + m_halfA)] = across(y + k);
            kernelColumns(m_rows.data(), out, m_kernelA.data(), m_halfA, m_w);
            repeatEnds(out, m_w, 1);
        });
    }

    int m_w, m_h;
    float m_power;
    LightnessRows m_lightnessRows;
    const Plane *m_plane;
    Plane m_kernelA, m_kernelB;
    int m_halfA, m_halfB;
    EdgeScales m_scales;
    RowRing<float> m_across, m_smooth, m_strength, m_largest;
    Plane m_light, m_scratch, m_ridge;
    std::vector<const float *> m_rows;
};

} // namespace effects
