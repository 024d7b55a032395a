#include "effects/EffectStages.h"

#include "effects/BoxBlur.h"
#include "effects/EffectWorkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

CartoonParameters cartoonParameters(const NodeImageInformation &record)
{
    return {record.f_sharp_Blur_Radius(), record.f_sharp_Intensity(), record.f_kuwahara_Radius()};
}

ToonParameters toonParameters(const NodeImageInformation &record)
{
    return {record.f_toon_quantizationLevels(), record.f_toon_threshold() / 100.0f};
}

SketchParameters sketchParameters(const NodeImageInformation &record)
{
    return {record.f_sketch_edgestrength() / 100.0f};
}

QImage toWorkingFormat(const QImage &image)
{
    if (image.isNull())
        return {};
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

namespace {

BoxBlurSource sourceOf(const QImage &image) { return {image.constBits(), int(image.bytesPerLine())}; }
BoxBlurTarget targetOf(QImage &image) { return {image.bits(), int(image.bytesPerLine())}; }

std::array<int, 3> gaussianBoxes(float radius) { return boxRadiiForSigma(double(radius) / 3.0); }

bool isIdentity(const std::array<int, 3> &radii) { return radii[0] == 0 && radii[1] == 0 && radii[2] == 0; }

} // namespace

QImage gaussianBlur(const QImage &image, float radius)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const auto radii = gaussianBoxes(radius);
    if (isIdentity(radii))
        return src.copy();
    QImage dst(src.size(), QImage::Format_RGB32);
    stackedBoxBlur(sourceOf(src), targetOf(dst), src.width(), src.height(), 4, radii);
    return dst;
}

// ---------------------------------------------------------------------------
// Planes of lightness

namespace {

constexpr float kLumaR = 0.299f, kLumaG = 0.587f, kLumaB = 0.114f;

__attribute__((target_clones("avx2", "default"))) void lumaRowFloat(const std::uint32_t *__restrict in,
                                                                    float *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        out[x] = kLumaR * float((p >> 16) & 0xff) + kLumaG * float((p >> 8) & 0xff) + kLumaB * float(p & 0xff);
    }
}

} // namespace

std::vector<float> lumaPlane(const QImage &image)
{
    const int w = image.width(), h = image.height();
    std::vector<float> plane(std::size_t(w) * h);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            lumaRowFloat(reinterpret_cast<const std::uint32_t *>(image.constScanLine(y)), &plane[std::size_t(y) * w], w);
    });
    return plane;
}

namespace {

// A direct separable Gaussian, kernel cut at 3σ: for the small σ where three
// stacked boxes are too coarse (they turn a one-pixel line into a flat
// three-pixel band).
__attribute__((target_clones("avx2", "default"))) void kernelRow(const float *__restrict padded,
                                                                 float *__restrict out, const float *__restrict kernel,
                                                                 int half, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = kernel[0] * padded[x + half];
    for (int k = 1; k <= half; ++k) {
        const float c = kernel[k];
        for (int x = 0; x < w; ++x)
            out[x] += c * (padded[x + half - k] + padded[x + half + k]);
    }
}

__attribute__((target_clones("avx2", "default"))) void kernelColumns(const float *const *rows, float *__restrict out,
                                                                     const float *__restrict kernel, int half, int w)
{
    const float *__restrict centre = rows[half];
    for (int x = 0; x < w; ++x)
        out[x] = kernel[0] * centre[x];
    for (int k = 1; k <= half; ++k) {
        const float c = kernel[k];
        const float *__restrict a = rows[half - k];
        const float *__restrict b = rows[half + k];
        for (int x = 0; x < w; ++x)
            out[x] += c * (a[x] + b[x]);
    }
}

void smallGaussian(const std::vector<float> &plane, std::vector<float> &out, int w, int h, double sigma)
{
    const int half = int(std::ceil(3.0 * sigma));
    std::vector<float> kernel(std::size_t(half) + 1);
    double total = 0.0;
    for (int k = 0; k <= half; ++k) {
        kernel[std::size_t(k)] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
        total += (k == 0 ? 1.0 : 2.0) * kernel[std::size_t(k)];
    }
    for (float &k : kernel)
        k = float(k / total);
    std::vector<float> across(plane.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<float> padded(std::size_t(w + 2 * half));
        for (int y = y0; y < y1; ++y) {
            const float *row = &plane[std::size_t(y) * w];
            for (int x = -half; x < w + half; ++x)
                padded[std::size_t(x + half)] = row[std::clamp(x, 0, w - 1)];
            kernelRow(padded.data(), &across[std::size_t(y) * w], kernel.data(), half, w);
        }
    });
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<const float *> rows(std::size_t(2 * half + 1));
        for (int y = y0; y < y1; ++y) {
            for (int k = -half; k <= half; ++k)
                rows[std::size_t(k + half)] = &across[std::size_t(std::clamp(y + k, 0, h - 1)) * w];
            kernelColumns(rows.data(), &out[std::size_t(y) * w], kernel.data(), half, w);
        }
    });
}

} // namespace

std::vector<float> blurredPlane(const std::vector<float> &plane, int w, int h, double sigma)
{
    if (!(sigma > 0.3))
        return plane;
    std::vector<float> out(plane.size());
    if (sigma < kSmallSigma) {
        smallGaussian(plane, out, w, h, sigma);
        return out;
    }
    stackedBoxBlurPlane(plane.data(), out.data(), w, h, boxRadiiForSigma(sigma));
    return out;
}

// ---------------------------------------------------------------------------
// Unsharp mask on lightness

namespace {

// Adds the limited lightness boost of one row to every channel alike, so
// that the hue stays, and rolls the boost off before a channel would leave
// 0..255 instead of clipping it.
__attribute__((target_clones("avx2", "default"))) void unsharpLumaRow(const std::uint32_t *__restrict in,
                                                                      const float *__restrict fine,
                                                                      const float *__restrict coarse,
                                                                      std::uint32_t *__restrict out, int w, float gain)
{
    constexpr float coring2 = kUnsharpCoring * kUnsharpCoring;
    constexpr float inverseLimit2 = 1.0f / (kUnsharpLimit * kUnsharpLimit);
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        const float r = float((p >> 16) & 0xff), g = float((p >> 8) & 0xff), b = float(p & 0xff);
        out[x] = 0xff000000u | unsharpPixel(r, g, b, fine[x] - coarse[x], gain, coring2, inverseLimit2);
    }
}

} // namespace

std::uint32_t unsharpPixel(float r, float g, float b, float detail, float gain, float coring2, float inverseLimit2)
{
    // Detail below the grain level is not boosted; large detail is limited
    // softly to about ±kUnsharpLimit.
    float e = gain * detail * (detail * detail / (detail * detail + coring2));
    e = e / std::sqrt(1.0f + e * e * inverseLimit2);
    const float hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    const float up = 255.0f - hi, down = lo;
    e = e > 0.0f ? e * up / (e + up + 1e-6f) : e * down / (down - e + 1e-6f);
    auto byte = [](float v) {
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        return std::uint32_t(std::int32_t(v + 0.5f));
    };
    return (byte(r + e) << 16) | (byte(g + e) << 8) | byte(b + e);
}

namespace {

// Writes the unsharp mask of `src` (working format) into `dst`, which has
// its size; false, with nothing written, when the mask leaves it unchanged
// (no blur, or intensity 1).
bool unsharpInto(const QImage &src, QImage &dst, float blurRadius, float intensity)
{
    if (!(blurRadius / 3.0f > 0.3f) || intensity == 1.0f)
        return false;
    const int w = src.width(), h = src.height();
    const std::vector<float> luma = lumaPlane(src);
    const std::vector<float> fine = blurredPlane(luma, w, h, kUnsharpFineSigma);
    const std::vector<float> coarse = blurredPlane(luma, w, h, double(blurRadius) / 3.0);
    const float gain = intensity - 1.0f;
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            unsharpLumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), &fine[std::size_t(y) * w],
                           &coarse[std::size_t(y) * w], reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w, gain);
    });
    return true;
}

} // namespace

QImage unsharpMask(const QImage &image, float blurRadius, float intensity)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    QImage dst(src.size(), QImage::Format_RGB32);
    return unsharpInto(src, dst, blurRadius, intensity) ? dst : src.copy();
}

// ---------------------------------------------------------------------------
// Kuwahara

std::vector<float> kuwaharaTaper(int radius)
{
    const float s = 0.5f * float(radius) + 0.25f;
    std::vector<float> taper(std::size_t(radius) + 1);
    for (int i = 0; i <= radius; ++i)
        taper[std::size_t(i)] = std::exp(-0.5f * float(i * i) / (s * s));
    return taper;
}

namespace {

// The tapered sums of one padded row (value of column x at index x + r)
// over the left window x − r .. x and the right window x .. x + r.
__attribute__((target_clones("avx2", "default"))) void taperRow(const float *__restrict p, float *__restrict left,
                                                                float *__restrict right, const float *__restrict taper,
                                                                int r, int w)
{
    const float w0 = taper[0];
    for (int x = 0; x < w; ++x) {
        left[x] = w0 * p[x + r];
        right[x] = w0 * p[x + r];
    }
    for (int i = 1; i <= r; ++i) {
        const float wi = taper[i];
        for (int x = 0; x < w; ++x) {
            left[x] += wi * p[x + r - i];
            right[x] += wi * p[x + r + i];
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void taperColumns(float *__restrict top, float *__restrict bottom,
                                                                    const float *__restrict above,
                                                                    const float *__restrict below, float weight, int w)
{
    for (int x = 0; x < w; ++x) {
        top[x] += weight * above[x];
        bottom[x] += weight * below[x];
    }
}

// The weighted mean of the four quadrants of every pixel of one row. `acc`
// holds, for the quadrants top-left, top-right, bottom-left, bottom-right in
// turn, the tapered sums of red, green, blue and r² + g² + b².
__attribute__((target_clones("avx2", "default"))) void combineQuadrants(const float *const *acc, float inverseArea,
                                                                        std::uint32_t *__restrict out, int w)
{
    const float *__restrict a0 = acc[0], *__restrict a1 = acc[1], *__restrict a2 = acc[2], *__restrict a3 = acc[3];
    const float *__restrict b0 = acc[4], *__restrict b1 = acc[5], *__restrict b2 = acc[6], *__restrict b3 = acc[7];
    const float *__restrict c0 = acc[8], *__restrict c1 = acc[9], *__restrict c2 = acc[10], *__restrict c3 = acc[11];
    const float *__restrict d0 = acc[12], *__restrict d1 = acc[13], *__restrict d2 = acc[14], *__restrict d3 = acc[15];
    for (int x = 0; x < w; ++x) {
        out[x] = 0xff000000u | blendQuadrants(a0[x], a1[x], a2[x], a3[x], b0[x], b1[x], b2[x], b3[x], c0[x], c1[x],
                                              c2[x], c3[x], d0[x], d1[x], d2[x], d3[x], inverseArea);
    }
}

void kuwaharaRows(const QImage &src, QImage &dst, int r, const std::vector<float> &taper, float inverseArea, int y0,
                  int y1)
{
    const int w = src.width(), h = src.height();
    const int padded = w + 2 * r;
    const std::size_t plane = std::size_t(w);
    // Ring of the tapered rows y − r .. y + r: 8 planes each (left and right
    // window, four values).
    const int ringRows = 2 * r + 1;
    std::vector<float> ring(std::size_t(ringRows) * 8 * plane);
    std::vector<float> values(std::size_t(4) * padded);
    std::vector<float> acc(16 * plane);
    auto tapered = [&](int y) { return &ring[std::size_t((y % ringRows + ringRows) % ringRows) * 8 * plane]; };
    auto makeRow = [&](int y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(std::clamp(y, 0, h - 1)));
        float *vr = values.data(), *vg = vr + padded, *vb = vg + padded, *vq = vb + padded;
        for (int k = 0; k < padded; ++k) {
            const std::uint32_t p = line[std::clamp(k - r, 0, w - 1)];
            const float cr = float((p >> 16) & 0xff), cg = float((p >> 8) & 0xff), cb = float(p & 0xff);
            vr[k] = cr;
            vg[k] = cg;
            vb[k] = cb;
            vq[k] = cr * cr + cg * cg + cb * cb;
        }
        float *t = tapered(y);
        for (int c = 0; c < 4; ++c)
            taperRow(values.data() + c * padded, t + (2 * c) * plane, t + (2 * c + 1) * plane, taper.data(), r, w);
    };
    for (int y = y0 - r; y < y0 + r; ++y)
        makeRow(y);
    const float *accRows[16];
    for (int y = y0; y < y1; ++y) {
        makeRow(y + r);
        // acc plane for quadrant (vertical side v, horizontal side s), value c.
        for (int v = 0; v < 2; ++v)
            for (int s = 0; s < 2; ++s)
                for (int c = 0; c < 4; ++c)
                    accRows[(v * 2 + s) * 4 + c] = &acc[std::size_t((v * 2 + s) * 4 + c) * plane];
        const float *centre = tapered(y);
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 4; ++c) {
                const float *row = centre + (2 * c + s) * plane;
                float *top = &acc[std::size_t((0 * 2 + s) * 4 + c) * plane];
                float *bottom = &acc[std::size_t((1 * 2 + s) * 4 + c) * plane];
                for (int x = 0; x < w; ++x)
                    top[x] = bottom[x] = taper[0] * row[x];
                for (int j = 1; j <= r; ++j)
                    taperColumns(top, bottom, tapered(y - j) + (2 * c + s) * plane, tapered(y + j) + (2 * c + s) * plane,
                                 taper[std::size_t(j)], w);
            }
        combineQuadrants(accRows, inverseArea, reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w);
    }
}

} // namespace

int kuwaharaWorkingRadius(std::int64_t radius, QSize size)
{
    return radius <= 0 ? 0 : int(std::min<std::int64_t>({radius, 2 * std::int64_t(std::max(size.width(), size.height())), 100}));
}

QImage kuwahara(const QImage &image, std::int64_t radius)
{
    const QImage src = toWorkingFormat(image);
    const int r = kuwaharaWorkingRadius(radius, src.size());
    if (src.isNull() || r == 0)
        return src.isNull() ? QImage() : src.copy();
    const std::vector<float> taper = kuwaharaTaper(r);
    float total = 0.0f;
    for (float t : taper)
        total += t;
    const float inverseArea = 1.0f / (total * total);
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(src.height(), std::max(16, 4 * r),
                   [&](int y0, int y1) { kuwaharaRows(src, dst, r, taper, inverseArea, y0, y1); });
    return dst;
}

// ---------------------------------------------------------------------------
// Edges for the toon and sketch stages

float edgeScale(QSize size) { return std::max(kEdgeMinimumSigma, float(std::min(size.width(), size.height())) / 1080.0f); }

namespace {

__attribute__((target_clones("avx2", "default"))) void edgeRow(const float *__restrict above,
                                                               const float *__restrict at,
                                                               const float *__restrict below,
                                                               const float *__restrict wide, float *__restrict out,
                                                               int w, float oddScale, float evenScale)
{
    for (int x = 0; x < w; ++x) {
        const int l = x > 0 ? x - 1 : 0, r = x + 1 < w ? x + 1 : w - 1;
        const float gx = 0.5f * (at[r] - at[l]), gy = 0.5f * (below[x] - above[x]);
        float valley = wide[x] - at[x];
        valley = valley > 0.0f ? valley : 0.0f;
        const float odd = oddScale * oddScale * (gx * gx + gy * gy);
        const float even = evenScale * valley;
        out[x] = std::sqrt(odd + even * even);
    }
}

} // namespace

std::vector<float> edgeStrength(const std::vector<float> &luma, int w, int h, float sigma)
{
    const std::vector<float> a = blurredPlane(luma, w, h, sigma);
    const std::vector<float> b = blurredPlane(luma, w, h, kEdgeSurroundRatio * sigma);
    // A sharp step of height v (0..255) gives a smoothed gradient of
    // v / (√(2π) σ) at its centre; scaled so that it measures 4 v / 255, the
    // Sobel reading of the step.
    const float toSobel = 4.0f / 255.0f;
    const float oddScale = std::sqrt(2.0f * float(M_PI)) * std::max(sigma, kEdgeMinimumSigma) * toSobel;
    const float evenScale = kEdgeValleyGain * toSobel;
    std::vector<float> out(luma.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::size_t above = std::size_t(std::max(0, y - 1)) * w, at = std::size_t(y) * w,
                              below = std::size_t(std::min(h - 1, y + 1)) * w;
            edgeRow(&a[above], &a[at], &a[below], &b[at], &out[at], w, oddScale, evenScale);
        }
    });
    return out;
}

namespace {

__attribute__((target_clones("avx2", "default"))) void rowMax3(const float *__restrict in, float *__restrict out,
                                                               int w)
{
    for (int x = 0; x < w; ++x) {
        const float l = in[x > 0 ? x - 1 : 0], r = in[x + 1 < w ? x + 1 : w - 1];
        const float m = l > r ? l : r;
        out[x] = in[x] > m ? in[x] : m;
    }
}

__attribute__((target_clones("avx2", "default"))) void thinRow(const float *__restrict s, const float *__restrict a,
                                                               const float *__restrict b, const float *__restrict c,
                                                               float *__restrict out, int w, float power)
{
    for (int x = 0; x < w; ++x) {
        float m = a[x] > b[x] ? a[x] : b[x];
        m = c[x] > m ? c[x] : m;
        const float ratio = m > 0.0f ? s[x] / m : 0.0f;
        // power is 1, 2 or 3: small whole powers, no pow() per pixel.
        float t = ratio;
        if (power >= 2.0f)
            t *= ratio;
        if (power >= 3.0f)
            t *= ratio;
        out[x] = t;
    }
}

} // namespace

std::vector<float> ridgeShare(const std::vector<float> &strength, int w, int h, float power)
{
    std::vector<float> across(strength.size()), out(strength.size());
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            rowMax3(&strength[std::size_t(y) * w], &across[std::size_t(y) * w], w);
    });
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            thinRow(&strength[std::size_t(y) * w], &across[std::size_t(std::max(0, y - 1)) * w],
                    &across[std::size_t(y) * w], &across[std::size_t(std::min(h - 1, y + 1)) * w],
                    &out[std::size_t(y) * w], w, power);
    });
    return out;
}

float outlineInk(float strength, float threshold)
{
    const float lo = threshold, hi = 1.5f * threshold + 0.05f;
    float t = (strength - lo) / (hi - lo);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

namespace {

std::uint32_t inked(std::uint32_t p, float ink)
{
    const float keep = 1.0f - ink;
    auto c = [&](int shift) { return std::uint32_t(float((p >> shift) & 0xff) * keep + 0.5f) << shift; };
    return 0xff000000u | c(16) | c(8) | c(0);
}

} // namespace

QImage toon(const QImage &image, float quantizationLevels, float threshold)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const int w = src.width(), h = src.height();
    // A light edge-preserving smoothing first, so that flat areas stay flat
    // through the quantization.
    const float scale = edgeScale(src.size());
    const QImage smooth = kuwahara(src, std::max<std::int64_t>(2, std::lround(2.0f * scale)));
    // K = ⌊levels⌋ evenly spaced levels per channel: v → round(v · (K − 1)) / (K − 1).
    // Fewer than two levels leave one, mid-grey.
    std::uint8_t level[256];
    const double k = std::floor(double(quantizationLevels));
    for (int v = 0; v < 256; ++v)
        level[v] = k >= 2.0 ? std::uint8_t(std::lround(std::round(v / 255.0 * (k - 1.0)) / (k - 1.0) * 255.0)) : 128;
    // Outlines from the picture itself: the Gaussians of the edge operator
    // already average the grain away, while the Kuwahara patches of grain
    // would have edges of their own.
    const std::vector<float> strength = edgeStrength(lumaPlane(src), w, h, scale);
    const std::vector<float> ridge = ridgeShare(strength, w, h, kToonRidgePower);
    // Ink where the edge passes the threshold, anti-aliased, then kept only
    // where enough ink is around it: a line crossing the neighbourhood
    // fills a good part of it, an isolated speck very little.
    const int stride = (w + 63) / 64 * 64;
    std::vector<std::uint8_t> ink(std::size_t(stride) * h), around(std::size_t(stride) * h);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x)
                ink[std::size_t(y) * stride + x] = std::uint8_t(
                    outlineInk(strength[std::size_t(y) * w + x], threshold) * ridge[std::size_t(y) * w + x] * 255.0f + 0.5f);
    });
    const int reach = std::max(1, int(std::lround(2.0f * scale)));
    stackedBoxBlur({ink.data(), stride}, {around.data(), stride}, w, h, 1, {reach, 0, 0});
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto *in = reinterpret_cast<const std::uint32_t *>(smooth.constScanLine(y));
            auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = in[x];
                const std::uint32_t q = 0xff000000u | (std::uint32_t(level[(p >> 16) & 0xff]) << 16) |
                                        (std::uint32_t(level[(p >> 8) & 0xff]) << 8) | level[p & 0xff];
                const std::size_t i = std::size_t(y) * stride + x;
                float gate = (around[i] / 255.0f - kSpeckFloor) / (kSpeckFull - kSpeckFloor);
                gate = gate < 0.0f ? 0.0f : (gate > 1.0f ? 1.0f : gate);
                const float a = ink[i] / 255.0f * gate;
                out[x] = a > 0.0f ? inked(q, a) : q;
            }
        }
    });
    return dst;
}

namespace {

__attribute__((target_clones("avx2", "default"))) void sketchRow(const float *__restrict fine,
                                                                 const float *__restrict ridge,
                                                                 const float *__restrict soft,
                                                                 std::uint32_t *__restrict out, int w, float strength)
{
    for (int x = 0; x < w; ++x) {
        const float crisp = fine[x] * ridge[x], broad = kSketchSoftShare * soft[x];
        const float s = crisp > broad ? crisp : broad;
        // Grain-level strength draws (almost) nothing.
        const float e = s * s / (s + kSketchCoring);
        float v = 1.0f - strength * e;
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        const std::uint32_t g = std::uint32_t(std::int32_t(v * 255.0f + 0.5f));
        out[x] = 0xff000000u | (g * 0x010101u);
    }
}

} // namespace

QImage sketch(const QImage &image, float edgeStrength_)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const int w = src.width(), h = src.height();
    const float scale = edgeScale(src.size());
    const std::vector<float> luma = lumaPlane(src);
    // The fine scale draws the crisp lines, the coarse one inks soft edges.
    const std::vector<float> fine = edgeStrength(luma, w, h, scale);
    const std::vector<float> ridge = ridgeShare(fine, w, h, kSketchRidgePower);
    const std::vector<float> soft = edgeStrength(luma, w, h, kSketchSoftRatio * scale);
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            sketchRow(&fine[std::size_t(y) * w], &ridge[std::size_t(y) * w], &soft[std::size_t(y) * w],
                      reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w, edgeStrength_);
    });
    return dst;
}

QImage cartoon(const QImage &image, float blurRadius, float intensity, std::int64_t kuwaharaRadius)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    // A fresh full-size intermediate would cost a page fault per 4 KiB on
    // every frame; one per thread is reused while the size stays the same.
    thread_local QImage sharpened;
    if (sharpened.size() != src.size() || !sharpened.isDetached())
        sharpened = QImage(src.size(), QImage::Format_RGB32);
    if (!unsharpInto(src, sharpened, blurRadius, intensity))
        return kuwahara(src, kuwaharaRadius);
    return kuwahara(sharpened, kuwaharaRadius);
}

} // namespace effects
