// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/Looks.h"

#include "effects/ColourAdjustments.h"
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

// The page's grey of each pixel, taken as the pixel of that grey level in
// `ofGrey` (grey itself, or the grey's colour-adjusted pixel).
MIRLONDA_VECTOR_CLONES void sketchRow(const float *__restrict ink, std::uint32_t *__restrict out, int w,
                                      const std::uint32_t *__restrict ofGrey)
{
    for (int x = 0; x < w; ++x) {
        out[x] = ofGrey[std::int32_t((1.0f - paperOf(ink[x])) * 255.0f + 0.5f)];
    }
}

// Grey level v as an RGB32 pixel.
struct GreyLevels {
    std::uint32_t pixel[256];
    GreyLevels()
    {
        for (std::uint32_t v = 0; v < 256; ++v)
            pixel[v] = 0xff000000u | (v * 0x010101u);
    }
};
const GreyLevels kGreyLevels;

} // namespace

QImage sketch(const QImage &image, const SketchParameters &parameters, const ColourRows *colours)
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
    // Each row is drawn as its soft ink is made, and colour-adjusted: through
    // the table of grey levels where it has one.
    const std::uint32_t *adjustedGrey = colours ? colours->ofGrey() : nullptr;
    const std::uint32_t *ofGrey = adjustedGrey ? adjustedGrey : kGreyLevels.pixel;
    softInkRows(src, sharpness, threshold, [&]() -> InkRow {
        return [&](int y, const float *ink) {
            auto *out = reinterpret_cast<std::uint32_t *>(bits + y * bytesPerLine);
            sketchRow(ink, out, w, ofGrey);
            if (colours && !adjustedGrey)
                (*colours)(y, out, out);
        };
    });
    return dst;
}

} // namespace effects
