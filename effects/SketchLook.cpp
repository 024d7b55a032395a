// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/Looks.h"

#include "effects/EdgeOperator.h"
#include "effects/EffectWorkers.h"
#include "effects/SoftInk.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <algorithm>

namespace effects {

namespace {

// The pencil: soft ink of the flow DoG (SoftInk.h) with this sharpness per
// level of lightness and above this threshold (levels) at edge strength 1;
// the strength multiplies the sharpness and divides the threshold, so more
// strength draws both darker and more.
constexpr float kSketchSharpness = 1.3f;
constexpr float kSketchThreshold = 0.3f;

MIRLONDA_VECTOR_CLONES void sketchRow(const float *__restrict ink, std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t g = std::uint32_t(std::int32_t((1.0f - paperOf(ink[x])) * 255.0f + 0.5f));
        out[x] = 0xff000000u | (g * 0x010101u);
    }
}

} // namespace

QImage sketch(const QImage &image, const SketchParameters &parameters)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const int w = src.width(), h = src.height();
    const float strength = std::max(0.0f, parameters.edgeStrength);
    const float sharpness = kSketchSharpness * strength;
    const float threshold = strength > 0.0f ? kSketchThreshold / strength : 0.0f;
    const Plane ink = softInk(src, sharpness, threshold);
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            sketchRow(&ink[std::size_t(y) * w], reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w);
    });
    return dst;
}

} // namespace effects
