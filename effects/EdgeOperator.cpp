// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/EdgeOperator.h"

#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

float edgeScale(QSize size) { return std::max(kEdgeMinimumScale, float(std::min(size.width(), size.height())) / 1080.0f); }

namespace {

// Rows of the padded difference plane: D = a − b, the ends repeated `pad`
// times (`out` points at column 0).
MIRLONDA_VECTOR_CLONES void differenceRow(const float *__restrict a, const float *__restrict b, float *__restrict out,
                                          int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = a[x] - b[x];
}

// The structure tensor (gx², gx gy, gy²) of one row from the rows of the
// smoothed lightness above, at (readable from −1 to w) and below.
MIRLONDA_VECTOR_CLONES void tensorRow(const float *__restrict above, const float *__restrict at,
                                      const float *__restrict below, float *__restrict e, float *__restrict f,
                                      float *__restrict g, int w)
{
    for (int x = 0; x < w; ++x) {
        const float gx = 0.5f * (at[x + 1] - at[x - 1]), gy = 0.5f * (below[x] - above[x]);
        e[x] = gx * gx;
        f[x] = gx * gy;
        g[x] = gy * gy;
    }
}

// The four smoothings along 0°, 45°, 90° and 135° blended by the tangent of
// the smoothed tensor (e, f, g).
MIRLONDA_VECTOR_CLONES void flowBlendRow(const float *__restrict s0, const float *__restrict s45,
                                         const float *__restrict s90, const float *__restrict s135,
                                         const float *__restrict e, const float *__restrict f,
                                         const float *__restrict g, float *__restrict out, int w,
                                         float lowCoherence, float coherenceScale)
{
    for (int x = 0; x < w; ++x) {
        // Doubled angle of the gradient: (E − G, 2F) / |…|; the tangent's
        // is its opposite.
        const float c = e[x] - g[x], s = 2.0f * f[x];
        const float mag = simdSqrt(c * c + s * s);
        const float inverse = simdReciprocal(mag + 1e-12f);
        const float anisotropy = mag * simdReciprocal(e[x] + g[x] + kInkTensorFloor);
        const float along = -c * inverse, diagonal = -s * inverse;
        const float p0 = along > 0.0f ? along : 0.0f, p90 = along < 0.0f ? -along : 0.0f;
        const float p45 = diagonal > 0.0f ? diagonal : 0.0f, p135 = diagonal < 0.0f ? -diagonal : 0.0f;
        const float w0 = kInkIsotropicShare + anisotropy * p0 * p0, w90 = kInkIsotropicShare + anisotropy * p90 * p90;
        const float w45 = kInkIsotropicShare + anisotropy * p45 * p45,
                    w135 = kInkIsotropicShare + anisotropy * p135 * p135;
        // Structure without a direction (texture, grain) draws no line.
        float gate = (anisotropy - lowCoherence) * coherenceScale;
        gate = gate < 0.0f ? 0.0f : (gate > 1.0f ? 1.0f : gate);
        gate = gate * gate * (3.0f - 2.0f * gate);
        out[x] = gate * (w0 * s0[x] + w45 * s45[x] + w90 * s90[x] + w135 * s135[x]) *
                 simdReciprocal(w0 + w45 + w90 + w135);
    }
}

// The flow-smoothed difference read `reach` pixels towards the dark side
// (along −∇a, its length softened below kInkGradientFloor), bilinearly;
// `at` is readable from −1 to w. Indices are 32-bit and the conversions
// floors, so that the loop becomes SIMD with gathers.
MIRLONDA_VECTOR_CLONES void centredRow(const float *__restrict smooth, const float *__restrict above,
                                       const float *__restrict at, const float *__restrict below, int y, int w, int h,
                                       float reach, float *__restrict out)
{
    constexpr float floor2 = kInkGradientFloor * kInkGradientFloor;
    const float right = float(w - 1), bottom = float(h - 1);
    const std::int32_t lastX = w - 2, lastY = h - 2;
    for (int x = 0; x < w; ++x) {
        const float gx = 0.5f * (at[x + 1] - at[x - 1]), gy = 0.5f * (below[x] - above[x]);
        const float scale = -reach * simdReciprocal(simdSqrt(gx * gx + gy * gy + floor2));
        float px = float(x) + scale * gx, py = float(y) + scale * gy;
        px = px < 0.0f ? 0.0f : (px > right ? right : px);
        py = py < 0.0f ? 0.0f : (py > bottom ? bottom : py);
        std::int32_t x0 = std::int32_t(std::floor(px)), y0 = std::int32_t(std::floor(py));
        x0 = x0 < lastX ? x0 : lastX;
        y0 = y0 < lastY ? y0 : lastY;
        const float fx = px - float(x0), fy = py - float(y0);
        const std::int32_t i = y0 * w + x0;
        const float a = smooth[i], b = smooth[i + 1], c = smooth[i + w], d = smooth[i + w + 1];
        const float top = a + (b - a) * fx, low = c + (d - c) * fx;
        out[x] = top + (low - top) * fy;
    }
}

} // namespace

Plane flowDoG(const QImage &image)
{
    const QImage src = toWorkingFormat(image);
    const int w = src.width(), h = src.height();
    if (w <= 0 || h <= 0)
        return {};
    const float scale = edgeScale(src.size());
    const double sigma = double(kInkSigma * scale);
    const Plane luma = lumaPlane(src);
    const Plane a = blurredPlane(luma, w, h, sigma);
    Plane e(a.size()), f(a.size()), g(a.size());
    // The difference, its rows padded for the smoothings along the
    // diagonals, which read up to `pad` columns past either end.
    const Plane along = smallKernel(double(kInkFlowSigma * scale));
    const Plane diagonal = smallKernel(double(kInkFlowSigma * scale) / std::sqrt(2.0));
    const int halfAlong = int(along.size()) - 1, halfDiagonal = int(diagonal.size()) - 1;
    const int pad = std::max(halfAlong, halfDiagonal) + 1;
    const std::size_t stride = std::size_t(w) + 2 * std::size_t(pad);
    Plane d(stride * std::size_t(h));
    {
        const Plane b = blurredPlane(luma, w, h, double(kInkSurroundRatio) * sigma);
        parallelRanges(h, 16, [&](int y0, int y1) {
            std::vector<float> padded(std::size_t(w) + 2);
            for (int y = y0; y < y1; ++y) {
                const std::size_t row = std::size_t(y) * w;
                float *out = &d[std::size_t(y) * stride + pad];
                differenceRow(&a[row], &b[row], out, w);
                repeatEnds(out, w, pad);
                std::memcpy(padded.data() + 1, &a[row], std::size_t(w) * sizeof(float));
                repeatEnds(padded.data() + 1, w, 1);
                tensorRow(&a[std::size_t(std::max(0, y - 1)) * w], padded.data() + 1,
                          &a[std::size_t(std::min(h - 1, y + 1)) * w], &e[row], &f[row], &g[row], w);
            }
        });
    }
    const double tensorSigma = double(kInkTensorSigma * scale);
    e = blurredPlane(e, w, h, tensorSigma);
    f = blurredPlane(f, w, h, tensorSigma);
    g = blurredPlane(g, w, h, tensorSigma);
    // Smoothed along the tangent of the tensor.
    Plane smooth(a.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        Plane s0(static_cast<std::size_t>(w)), s45(s0.size()), s90(s0.size()), s135(s0.size());
        std::vector<const float *> rows(std::size_t(2 * std::max(halfAlong, halfDiagonal) + 1));
        auto dRow = [&](int y) { return &d[std::size_t(std::clamp(y, 0, h - 1)) * stride + pad]; };
        for (int y = y0; y < y1; ++y) {
            kernelRow(dRow(y) - halfAlong, s0.data(), along.data(), halfAlong, w);
            for (int k = -halfAlong; k <= halfAlong; ++k)
                rows[std::size_t(k + halfAlong)] = dRow(y + k);
            kernelColumns(rows.data(), s90.data(), along.data(), halfAlong, w);
            for (int k = -halfDiagonal; k <= halfDiagonal; ++k)
                rows[std::size_t(k + halfDiagonal)] = dRow(y + k) + k;
            kernelColumns(rows.data(), s45.data(), diagonal.data(), halfDiagonal, w);
            for (int k = -halfDiagonal; k <= halfDiagonal; ++k)
                rows[std::size_t(k + halfDiagonal)] = dRow(y + k) - k;
            kernelColumns(rows.data(), s135.data(), diagonal.data(), halfDiagonal, w);
            const std::size_t row = std::size_t(y) * w;
            flowBlendRow(s0.data(), s45.data(), s90.data(), s135.data(), &e[row], &f[row], &g[row], &smooth[row], w,
                         kInkCoherenceLow, 1.0f / (kInkCoherenceHigh - kInkCoherenceLow));
        }
    });
    // Centred on the step.
    const float reach = inkCentring() * float(sigma);
    Plane out(a.size());
    if (w < 2 || h < 2)
        return smooth;
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<float> padded(std::size_t(w) + 2);
        for (int y = y0; y < y1; ++y) {
            const std::size_t row = std::size_t(y) * w;
            std::memcpy(padded.data() + 1, &a[row], std::size_t(w) * sizeof(float));
            repeatEnds(padded.data() + 1, w, 1);
            centredRow(smooth.data(), &a[std::size_t(std::max(0, y - 1)) * w], padded.data() + 1,
                       &a[std::size_t(std::min(h - 1, y + 1)) * w], y, w, h, reach, &out[row]);
        }
    });
    return out;
}

} // namespace effects
