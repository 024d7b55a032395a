// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/UnsharpMask.h"

#include "effects/EffectWorkers.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

namespace effects {

namespace {

// Adds the limited lightness boost of one row to every channel alike, so
// that the hue stays, and rolls the boost off before a channel would leave
// 0..255 instead of clipping it.
MIRLONDA_VECTOR_CLONES void unsharpLumaRow(const std::uint32_t *__restrict in,
                                                                      const float *__restrict fine,
                                                                      const float *__restrict coarse,
                                                                      std::uint32_t *__restrict out, int w, float gain)
{
    constexpr float coring2 = kUnsharpCoring * kUnsharpCoring;
    constexpr float inverseLimit = 1.0f / kUnsharpLimit;
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        const float r = float((p >> 16) & 0xff), g = float((p >> 8) & 0xff), b = float(p & 0xff);
        out[x] = 0xff000000u | unsharpPixel(r, g, b, fine[x] - coarse[x], gain, coring2, inverseLimit);
    }
}

} // namespace

bool unsharpInto(const QImage &src, QImage &dst, float blurRadius, float intensity)
{
    if (!(blurRadius / 3.0f > 0.3f) || intensity == 1.0f)
        return false;
    const int w = src.width(), h = src.height();
    const Plane luma = lumaPlane(src);
    const Plane fine = blurredPlane(luma, w, h, kUnsharpFineSigma);
    const Plane coarse = blurredPlane(luma, w, h, double(blurRadius) / 3.0);
    const float gain = intensity - 1.0f;
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            unsharpLumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(y)), &fine[std::size_t(y) * w],
                           &coarse[std::size_t(y) * w], reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w, gain);
    });
    return true;
}

QImage unsharpMask(const QImage &image, float blurRadius, float intensity)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    QImage dst(src.size(), QImage::Format_RGB32);
    return unsharpInto(src, dst, blurRadius, intensity) ? dst : src.copy();
}

} // namespace effects
