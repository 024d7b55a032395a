// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/Looks.h"

#include "effects/EdgeOperator.h"
#include "effects/EffectWorkers.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <algorithm>

namespace effects {

namespace {

// The pencil: ink of the flow DoG (inkOf) with this sharpness per level of
// lightness and above this threshold (levels) at edge strength 1; the
// strength multiplies the sharpness and divides the threshold, so more
// strength draws both darker and more.
constexpr float kSketchSharpness = 1.2f;
constexpr float kSketchThreshold = 0.5f;

MIRLONDA_VECTOR_CLONES void sketchRow(const float *__restrict dog, std::uint32_t *__restrict out, int w,
                                      float sharpness, float threshold)
{
    for (int x = 0; x < w; ++x) {
        const float v = 1.0f - inkOf(dog[x], sharpness, threshold);
        const std::uint32_t g = std::uint32_t(std::int32_t(v * 255.0f + 0.5f));
        out[x] = 0xff000000u | (g * 0x010101u);
    }
}

} // namespace

QImage sketch(const QImage &image, const SketchParameters &parameters)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const int w = src.width();
    const float strength = std::max(0.0f, parameters.edgeStrength);
    const float sharpness = kSketchSharpness * strength;
    const float threshold = strength > 0.0f ? kSketchThreshold / strength : 0.0f;
    QImage dst(src.size(), QImage::Format_RGB32);
    uchar *const bits = dst.bits();
    const qsizetype bytesPerLine = dst.bytesPerLine();
    // Each row of the flow DoG is inked as it is made.
    flowDoGRows(src, [&]() -> FlowDoGRow {
        return [&](int y, const float *dog) {
            sketchRow(dog, reinterpret_cast<std::uint32_t *>(bits + y * bytesPerLine), w, sharpness, threshold);
        };
    });
    return dst;
}

} // namespace effects
