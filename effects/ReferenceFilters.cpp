#include "effects/ReferenceFilters.h"

#include "effects/EffectStages.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace effects::reference {

namespace {

std::vector<float> gaussianBlurPlanes(const QImage &src, float radius)
{
    const int w = src.width(), h = src.height();
    std::vector<float> planes(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                planes[(std::size_t(y) * w + x) * 3 + c] = float((line[x] >> (16 - 8 * c)) & 0xff);
    }
    const double sigma = double(radius) / 3.0;
    if (!(sigma > 0.0))
        return planes;
    const int half = int(std::ceil(3.0 * sigma));
    std::vector<double> kernel(std::size_t(2 * half + 1));
    double total = 0.0;
    for (int k = -half; k <= half; ++k)
        total += kernel[k + half] = std::exp(-0.5 * k * k / (sigma * sigma));
    for (double &k : kernel)
        k /= total;
    std::vector<float> tmp(planes.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int k = -half; k <= half; ++k)
                    s += kernel[k + half] * planes[(std::size_t(y) * w + std::clamp(x + k, 0, w - 1)) * 3 + c];
                tmp[(std::size_t(y) * w + x) * 3 + c] = float(s);
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0.0;
                for (int k = -half; k <= half; ++k)
                    s += kernel[k + half] * tmp[(std::size_t(std::clamp(y + k, 0, h - 1)) * w + x) * 3 + c];
                planes[(std::size_t(y) * w + x) * 3 + c] = float(s);
            }
    return planes;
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
    const std::vector<float> blur = gaussianBlurPlanes(src, blurRadius);
    QImage dst(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto *in = reinterpret_cast<const std::uint32_t *>(src.constScanLine(y));
        auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            std::uint32_t px = 0xff000000u;
            for (int c = 0; c < 3; ++c) {
                const float b = blur[(std::size_t(y) * src.width() + x) * 3 + c];
                const float o = float((in[x] >> (16 - 8 * c)) & 0xff);
                px |= toByte(b + intensity * (o - b)) << (16 - 8 * c);
            }
            out[x] = px;
        }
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
    const std::uint64_t n = std::uint64_t(r + 1) * std::uint64_t(r + 1);
    const float inverse = 1.0f / float(n);
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t *>(src.constScanLine(std::clamp(y, 0, h - 1)))[std::clamp(x, 0, w - 1)];
    };
    QImage dst(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Quadrants in the order top-left, top-right, bottom-left,
            // bottom-right; the first of equally spread ones wins.
            const int left[4] = {x - r, x, x - r, x};
            const int top[4] = {y - r, y - r, y, y};
            std::int64_t bestSpread = 0;
            std::uint64_t best[3] = {};
            for (int q = 0; q < 4; ++q) {
                std::uint64_t s[3] = {}, squares = 0;
                for (int j = top[q]; j <= top[q] + r; ++j)
                    for (int i = left[q]; i <= left[q] + r; ++i) {
                        const std::uint32_t p = pixel(i, j);
                        for (int c = 0; c < 3; ++c) {
                            const std::uint64_t v = (p >> (16 - 8 * c)) & 0xff;
                            s[c] += v;
                            squares += v * v;
                        }
                    }
                const std::int64_t spread = quadrantSpread(s[0], s[1], s[2], squares, n);
                if (q == 0 || spread < bestSpread) {
                    bestSpread = spread;
                    std::copy(s, s + 3, best);
                }
            }
            out[x] = 0xff000000u | (quadrantMean(best[0], n, inverse) << 16) | (quadrantMean(best[1], n, inverse) << 8) |
                     quadrantMean(best[2], n, inverse);
        }
    }
    return dst;
}

QImage cartoon(const QImage &image, float blurRadius, float intensity, std::int64_t kuwaharaRadius)
{
    if (image.isNull())
        return {};
    return kuwahara(unsharpMask(image, blurRadius, intensity), kuwaharaRadius);
}

} // namespace effects::reference
