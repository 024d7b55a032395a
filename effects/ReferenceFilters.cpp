#include "effects/ReferenceFilters.h"

#include "effects/AnisotropicKuwahara.h"
#include "effects/EdgeOperator.h"
#include "effects/Looks.h"
#include "effects/UnsharpMask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace effects::reference {

namespace {

// Exact Gaussian of one plane, edges repeated, kernel cut at 3σ.
std::vector<double> gaussianPlane(const std::vector<double> &plane, int w, int h, double sigma)
{
    if (!(sigma > 0.3))
        return plane;
    const int half = int(std::ceil(3.0 * sigma));
    std::vector<double> kernel(std::size_t(2 * half + 1));
    double total = 0.0;
    for (int k = -half; k <= half; ++k)
        total += kernel[k + half] = std::exp(-0.5 * k * k / (sigma * sigma));
    for (double &k : kernel)
        k /= total;
    std::vector<double> tmp(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0.0;
            for (int k = -half; k <= half; ++k)
                s += kernel[k + half] * plane[std::size_t(y) * w + std::clamp(x + k, 0, w - 1)];
            tmp[std::size_t(y) * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0.0;
            for (int k = -half; k <= half; ++k)
                s += kernel[k + half] * tmp[std::size_t(std::clamp(y + k, 0, h - 1)) * w + x];
            out[std::size_t(y) * w + x] = s;
        }
    return out;
}

std::vector<double> lumaOf(const QImage &src)
{
    std::vector<double> luma(std::size_t(src.width()) * src.height());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            luma[std::size_t(y) * src.width() + x] = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
        }
    return luma;
}

std::vector<float> gaussianBlurPlanes(const QImage &src, float radius)
{
    const int w = src.width(), h = src.height();
    std::vector<float> planes(std::size_t(w) * h * 3);
    for (int c = 0; c < 3; ++c) {
        std::vector<double> plane(std::size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(y));
            for (int x = 0; x < w; ++x)
                plane[std::size_t(y) * w + x] = double((line[x] >> (16 - 8 * c)) & 0xff);
        }
        const std::vector<double> blurred = gaussianPlane(plane, w, h, double(radius) / 3.0);
        for (std::size_t i = 0; i < blurred.size(); ++i)
            planes[i * 3 + c] = float(blurred[i]);
    }
    return planes;
}

// A plane of sw × sh cells of f × f pixels enlarged bilinearly to w × h,
// between the cells' centres, the end cells repeated past them.
std::vector<double> enlargedCells(const std::vector<double> &cells, int sw, int sh, int f, int w, int h)
{
    auto tap = [f](int p, int n, int *first) {
        const double u = (p + 0.5) / f - 0.5;
        const int i = int(std::floor(u));
        *first = std::clamp(i, 0, n - 1);
        return i < 0 || i >= n - 1 ? 0.0 : u - i;
    };
    std::vector<double> out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        int j = 0;
        const double ty = tap(y, sh, &j);
        const int j1 = std::min(sh - 1, j + 1);
        for (int x = 0; x < w; ++x) {
            int i = 0;
            const double tx = tap(x, sw, &i);
            const int i1 = std::min(sw - 1, i + 1);
            auto at = [&](int a, int b) { return cells[std::size_t(b) * sw + a]; };
            const double top = at(i, j) + (at(i1, j) - at(i, j)) * tx, bottom = at(i, j1) + (at(i1, j1) - at(i, j1)) * tx;
            out[std::size_t(y) * w + x] = top + (bottom - top) * ty;
        }
    }
    return out;
}

// The means of cells of f × f values (the last ones may be narrower).
std::vector<double> cellMeans(const std::vector<double> &plane, int w, int h, int f, int sw, int sh)
{
    std::vector<double> cells(std::size_t(sw) * sh);
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i) {
            double sum = 0.0;
            int n = 0;
            for (int y = j * f; y < std::min(h, (j + 1) * f); ++y)
                for (int x = i * f; x < std::min(w, (i + 1) * f); ++x, ++n)
                    sum += plane[std::size_t(y) * w + x];
            cells[std::size_t(j) * sw + i] = sum / n;
        }
    return cells;
}

// The smoothed structure tensor (E, F, G) of a plane, central differences
// with the edges repeated, exact Gaussian.
std::array<std::vector<double>, 3> tensorOf(const std::vector<double> &luma, int sw, int sh, double sigma)
{
    std::vector<double> e(luma.size()), f(luma.size()), g(luma.size());
    auto l = [&](int i, int j) { return luma[std::size_t(std::clamp(j, 0, sh - 1)) * sw + std::clamp(i, 0, sw - 1)]; };
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i) {
            const double gx = 0.5 * (l(i + 1, j) - l(i - 1, j)), gy = 0.5 * (l(i, j + 1) - l(i, j - 1));
            const std::size_t at = std::size_t(j) * sw + i;
            e[at] = gx * gx;
            f[at] = gx * gy;
            g[at] = gy * gy;
        }
    return {gaussianPlane(e, sw, sh, sigma), gaussianPlane(f, sw, sh, sigma), gaussianPlane(g, sw, sh, sigma)};
}

std::uint32_t toByte(float v) { return std::uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

} // namespace

QImage gaussianBlur(const QImage &image, float radius)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const std::vector<float> blur = gaussianBlurPlanes(src, radius);
    QImage dst(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const float *b = &blur[(std::size_t(y) * src.width() + x) * 3];
            out[x] = 0xff000000u | (toByte(b[0]) << 16) | (toByte(b[1]) << 8) | toByte(b[2]);
        }
    }
    return dst;
}

QImage unsharpMask(const QImage &image, float blurRadius, float intensity)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    if (intensity == 1.0f || !(blurRadius / 3.0f > 0.3f))
        return src.copy();
    const int w = src.width(), h = src.height();
    const double sigma = unsharpFineSigma(w, h);
    const std::vector<double> luma = lumaOf(src);
    const std::vector<double> fine = gaussianPlane(luma, w, h, sigma);
    const std::vector<double> surround = gaussianPlane(luma, w, h, sigma * kUnsharpLineRatio);
    const std::vector<double> coarse = gaussianPlane(luma, w, h, double(blurRadius) / 3.0);
    constexpr int cell = kUnsharpTensorCell;
    const int sw = (w + cell - 1) / cell, sh = (h + cell - 1) / cell;
    const auto [te, tf, tg] = tensorOf(cellMeans(luma, w, h, cell, sw, sh), sw, sh, kUnsharpTensorSigma);
    std::vector<double> anisotropy(te.size());
    for (std::size_t i = 0; i < te.size(); ++i)
        anisotropy[i] = unsharpCoherence(float(te[i]), float(tf[i]), float(tg[i]));
    const std::vector<double> coherence = enlargedCells(anisotropy, sw, sh, cell, w, h);
    QImage dst(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = src.pixel(x, y);
            const std::size_t i = std::size_t(y) * w + x;
            dst.setPixel(x, y, 0xff000000u | unsharpPixel(float(qRed(p)), float(qGreen(p)), float(qBlue(p)),
                                                          float(fine[i] - coarse[i]), float(fine[i] - surround[i]),
                                                          intensity - 1.0f, unsharpFlattening(intensity - 1.0f),
                                                          float(coherence[i])));
        }
    return dst;
}

QImage kuwahara(const QImage &image, std::int64_t radius)
{
    const QImage src = toWorkingFormat(image);
    const int r = kuwaharaWorkingRadius(radius, src.size());
    if (src.isNull() || r == 0)
        return src.isNull() ? QImage() : src.copy();
    const int w = src.width(), h = src.height();
    const double total = r + 1.0;
    auto pixel = [&](int x, int y) { return src.pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    QImage dst(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Quadrants top-left, top-right, bottom-left, bottom-right: the
            // columns x − r .. x or x .. x + r, the rows likewise, summed
            // pixel by pixel.
            float sums[4][4];
            for (int q = 0; q < 4; ++q) {
                const int sx = (q & 1) ? 1 : -1, sy = (q & 2) ? 1 : -1;
                double s[4] = {};
                for (int j = 0; j <= r; ++j)
                    for (int i = 0; i <= r; ++i) {
                        const QRgb p = pixel(x + sx * i, y + sy * j);
                        const double c[3] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
                        s[0] += c[0];
                        s[1] += c[1];
                        s[2] += c[2];
                        s[3] += c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
                    }
                for (int c = 0; c < 4; ++c)
                    sums[q][c] = float(s[c]);
            }
            dst.setPixel(x, y, 0xff000000u | blendQuadrants(sums[0][0], sums[0][1], sums[0][2], sums[0][3], sums[1][0],
                                                            sums[1][1], sums[1][2], sums[1][3], sums[2][0], sums[2][1],
                                                            sums[2][2], sums[2][3], sums[3][0], sums[3][1], sums[3][2],
                                                            sums[3][3], float(1.0 / (total * total))));
        }
    return dst;
}

QImage anisotropicKuwahara(const QImage &image, std::int64_t radius)
{
    const QImage src = toWorkingFormat(image);
    const int r = kuwaharaWorkingRadius(radius, src.size());
    if (src.isNull() || r == 0)
        return src.isNull() ? QImage() : src.copy();
    const int w = src.width(), h = src.height();
    const int scale = akfScale(r);
    const float reduced = float(r) / float(scale);
    const int sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
    // The picture reduced to cells: means under a tent of half-width scale.
    std::vector<double> cells(std::size_t(sw) * sh * 3), luma(std::size_t(sw) * sh);
    const int taps = akfTentTaps(scale), first = akfTentFirst(scale);
    const float norm = float(scale * scale) * float(scale * scale);
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i) {
            double sum[3] = {};
            for (int ky = 0; ky < taps; ++ky)
                for (int kx = 0; kx < taps; ++kx) {
                    const QRgb p = src.pixel(std::clamp(i * scale + first + kx, 0, w - 1),
                                             std::clamp(j * scale + first + ky, 0, h - 1));
                    const double weight = double(akfTentWeight(kx, scale)) * akfTentWeight(ky, scale);
                    sum[0] += weight * qRed(p);
                    sum[1] += weight * qGreen(p);
                    sum[2] += weight * qBlue(p);
                }
            const std::size_t at = std::size_t(j) * sw + i;
            for (int c = 0; c < 3; ++c)
                cells[at * 3 + c] = double(float(sum[c]) / norm);
            luma[at] = double(0.299f * float(cells[at * 3]) + 0.587f * float(cells[at * 3 + 1]) +
                              0.114f * float(cells[at * 3 + 2]));
        }
    auto cell = [&](int i, int j) { return &cells[(std::size_t(std::clamp(j, 0, sh - 1)) * sw + std::clamp(i, 0, sw - 1)) * 3]; };
    // The structure tensor of the lightness, smoothed.
    const auto [e, f, g] = tensorOf(luma, sw, sh, kAkfTensorSigma);
    // Every cell: the weighted sums of its sectors over the window's
    // bounding square, then the sectors' means weighted by their variance.
    const int reach = int(std::ceil(reduced * (kAkfEccentricity + 1.0f) / kAkfEccentricity));
    QImage filtered(sw, sh, QImage::Format_RGB32);
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i) {
            const std::size_t at = std::size_t(j) * sw + i;
            const AkfEllipse ellipse = akfEllipse(float(e[at]), float(f[at]), float(g[at]), reduced);
            double sums[kAkfSectors][4] = {}, weights[kAkfSectors] = {};
            for (int oy = -reach; oy <= reach; ++oy)
                for (int ox = -reach; ox <= reach; ++ox) {
                    float wk[kAkfSectors];
                    akfSectorWeights(ellipse.m00 * float(ox) + ellipse.m01 * float(oy),
                                     ellipse.m10 * float(ox) + ellipse.m11 * float(oy), wk);
                    const double *c = cell(i + ox, j + oy);
                    const double q = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
                    for (int k = 0; k < kAkfSectors; ++k) {
                        for (int ch = 0; ch < 3; ++ch)
                            sums[k][ch] += wk[k] * c[ch];
                        sums[k][3] += wk[k] * q;
                        weights[k] += wk[k];
                    }
                }
            double out[3] = {}, total = 0.0;
            for (int k = 0; k < kAkfSectors; ++k) {
                double m[4];
                for (int ch = 0; ch < 4; ++ch)
                    m[ch] = sums[k][ch] / weights[k];
                const double a = akfSectorConfidence(float(m[3] - (m[0] * m[0] + m[1] * m[1] + m[2] * m[2])));
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] += a * m[ch];
                total += a;
            }
            filtered.setPixel(i, j, 0xff000000u | (toByte(float(out[0] / total)) << 16) |
                                        (toByte(float(out[1] / total)) << 8) | toByte(float(out[2] / total)));
        }
    if (scale == 1)
        return filtered;
    // Enlarged across, each row of cells guided by the pixel columns' mean
    // colours within it, then down, guided by the pixels.
    std::vector<float> wide(std::size_t(w) * sh * 3);
    for (int j = 0; j < sh; ++j)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {};
            for (int ky = 0; ky < taps; ++ky) {
                const QRgb p = src.pixel(x, std::clamp(j * scale + first + ky, 0, h - 1));
                sum[0] += akfTentWeight(ky, scale) * qRed(p);
                sum[1] += akfTentWeight(ky, scale) * qGreen(p);
                sum[2] += akfTentWeight(ky, scale) * qBlue(p);
            }
            const float n = float(scale * scale);
            const AkfTaps t = akfTaps(x, scale, sw);
            float r[3], g[3], b[3];
            for (int k = 0; k < 3; ++k) {
                const QRgb c = filtered.pixel(t.cell[k], j);
                r[k] = float(qRed(c));
                g[k] = float(qGreen(c));
                b[k] = float(qBlue(c));
            }
            akfGuidedMix(float(toByte(float(sum[0]) / n)), float(toByte(float(sum[1]) / n)),
                         float(toByte(float(sum[2]) / n)), r, g, b, t.spread, &wide[(std::size_t(j) * w + x) * 3]);
        }
    QImage dst(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const AkfTaps t = akfTaps(y, scale, sh);
        for (int x = 0; x < w; ++x) {
            float r[3], g[3], b[3];
            for (int k = 0; k < 3; ++k) {
                const float *c = &wide[(std::size_t(t.cell[k]) * w + x) * 3];
                r[k] = c[0];
                g[k] = c[1];
                b[k] = c[2];
            }
            // Guided by the mean of the pixel and its left and right neighbours.
            int sum[3] = {};
            for (int dx = -1; dx <= 1; ++dx) {
                const QRgb p = src.pixel(std::clamp(x + dx, 0, w - 1), y);
                sum[0] += qRed(p);
                sum[1] += qGreen(p);
                sum[2] += qBlue(p);
            }
            float mix[3];
            akfGuidedMix(float(sum[0]) * (1.0f / 3.0f), float(sum[1]) * (1.0f / 3.0f), float(sum[2]) * (1.0f / 3.0f),
                         r, g, b, t.spread, mix);
            dst.setPixel(x, y, 0xff000000u | (toByte(mix[0]) << 16) | (toByte(mix[1]) << 8) | toByte(mix[2]));
        }
    }
    return dst;
}

std::vector<float> flowDoG(const QImage &image)
{
    const QImage src = toWorkingFormat(image);
    const int w = src.width(), h = src.height();
    const double scale = edgeScale(src.size()), sigma = kInkSigma * scale;
    const std::vector<double> luma = lumaOf(src);
    const std::vector<double> a = gaussianPlane(luma, w, h, sigma);
    const std::vector<double> b = gaussianPlane(luma, w, h, kInkSurroundRatio * sigma);
    auto at = [&](const std::vector<double> &p, int x, int y) {
        return p[std::size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    auto gradient = [&](int x, int y) {
        return std::array<double, 2>{0.5 * (at(a, x + 1, y) - at(a, x - 1, y)), 0.5 * (at(a, x, y + 1) - at(a, x, y - 1))};
    };
    std::vector<double> d(luma.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = a[i] - b[i];
    // The tensor of the means of 2 × 2 cells (the last ones may be
    // narrower), in levels per pixel, blurred at σ / 2 cells and enlarged
    // bilinearly between the cells' centres.
    const int sw = (w + 1) / 2, sh = (h + 1) / 2;
    std::vector<double> cells(std::size_t(sw) * sh);
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i) {
            double sum = 0.0;
            int n = 0;
            for (int y = 2 * j; y < std::min(h, 2 * j + 2); ++y)
                for (int x = 2 * i; x < std::min(w, 2 * i + 2); ++x, ++n)
                    sum += a[std::size_t(y) * w + x];
            cells[std::size_t(j) * sw + i] = sum / n;
        }
    // The cells' gradients are per two pixels: halved, so their products
    // are a quarter.
    std::array<std::vector<double>, 3> tensor = tensorOf(cells, sw, sh, kInkTensorSigma * scale / 2.0);
    for (std::vector<double> &plane : tensor)
        for (double &v : plane)
            v *= 0.25;
    const std::vector<double> &ce = tensor[0], &cf = tensor[1], &cg = tensor[2];
    auto tap = [](int p, int count) {
        const double u = (p + 0.5) / 2.0 - 0.5;
        const int i = int(std::floor(u));
        return i < 0 ? std::pair<int, double>{0, 0.0}
                     : i >= count - 1 ? std::pair<int, double>{count - 1, 0.0} : std::pair<int, double>{i, u - i};
    };
    std::vector<double> e(luma.size()), f(luma.size()), g(luma.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Plain names, not a structured binding: the lambda below uses them.
            const std::pair<int, double> across = tap(x, sw), down = tap(y, sh);
            const int i = across.first, j = down.first;
            const double tx = across.second, ty = down.second;
            const int i1 = std::min(sw - 1, i + 1), j1 = std::min(sh - 1, j + 1);
            auto mix = [&](const std::vector<double> &p) {
                auto at2 = [&](int ii, int jj) { return p[std::size_t(jj) * sw + ii]; };
                const double top = at2(i, j) + (at2(i1, j) - at2(i, j)) * tx;
                const double bottom = at2(i, j1) + (at2(i1, j1) - at2(i, j1)) * tx;
                return top + (bottom - top) * ty;
            };
            const std::size_t k = std::size_t(y) * w + x;
            e[k] = mix(ce);
            f[k] = mix(cf);
            g[k] = mix(cg);
        }
    // The difference smoothed along the four directions, blended by the
    // tangent.
    const double flow = kInkFlowSigma * scale;
    auto along = [&](int x, int y, int dx, int dy) {
        const double step = std::hypot(double(dx), double(dy)), s = flow / step;
        const int half = int(std::ceil(3.0 * s));
        double sum = 0.0, total = 0.0;
        for (int k = -half; k <= half; ++k) {
            const double weight = std::exp(-0.5 * k * k / (s * s));
            sum += weight * d[std::size_t(std::clamp(y + k * dy, 0, h - 1)) * w + std::clamp(x + k * dx, 0, w - 1)];
            total += weight;
        }
        return sum / total;
    };
    std::vector<double> smooth(luma.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const double c = e[i] - g[i], s = 2.0 * f[i], mag = std::hypot(c, s);
            const double anisotropy = mag / (e[i] + g[i] + kInkTensorFloor);
            const double tangent[2] = {mag > 0.0 ? -c / mag : 0.0, mag > 0.0 ? -s / mag : 0.0};
            // cos 2(θ − θ_o) for θ_o = 0°, 45°, 90°, 135°.
            const double closeness[4] = {tangent[0], tangent[1], -tangent[0], -tangent[1]};
            const int step = int(kInkFlowStep);
            const int steps[4][2] = {{step, 0}, {step, step}, {0, step}, {-step, step}};
            double sum = 0.0, total = 0.0;
            for (int o = 0; o < 4; ++o) {
                const double weight = kInkIsotropicShare + anisotropy * std::pow(std::max(0.0, closeness[o]), 2.0);
                sum += weight * along(x, y, steps[o][0], steps[o][1]);
                total += weight;
            }
            const double t = std::clamp((anisotropy - kInkCoherenceLow) / (kInkCoherenceHigh - kInkCoherenceLow), 0.0, 1.0);
            smooth[i] = t * t * (3.0 - 2.0 * t) * sum / total;
        }
    // Read towards the dark side, bilinearly.
    const double reach = inkCentring() * sigma;
    std::vector<float> out(luma.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto [gx, gy] = gradient(x, y);
            const double length = std::sqrt(gx * gx + gy * gy + kInkGradientFloor * kInkGradientFloor);
            const double px = std::clamp(x - reach * gx / length, 0.0, w - 1.0), py = std::clamp(y - reach * gy / length, 0.0, h - 1.0);
            const int x0 = std::min(int(px), std::max(0, w - 2)), y0 = std::min(int(py), std::max(0, h - 2));
            const double fx = px - x0, fy = py - y0;
            const double top = at(smooth, x0, y0) + (at(smooth, x0 + 1, y0) - at(smooth, x0, y0)) * fx;
            const double bottom = at(smooth, x0, y0 + 1) + (at(smooth, x0 + 1, y0 + 1) - at(smooth, x0, y0 + 1)) * fx;
            out[std::size_t(y) * w + x] = float(std::min(0.0, top + (bottom - top) * fy));
        }
    return out;
}

QImage cartoon(const QImage &image, const CartoonParameters &parameters)
{
    if (image.isNull())
        return {};
    const QImage sharp = unsharpMask(image, parameters.blurRadius, parameters.intensity);
    const std::int64_t radius = parameters.kuwaharaRadius;
    return cartoonUsesAnisotropic(radius, image.size()) ? anisotropicKuwahara(sharp, radius) : kuwahara(sharp, radius);
}

} // namespace effects::reference
