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
constexpr float kSketchSharpness = 1.3f;
constexpr float kSketchThreshold = 0.3f;
// The pencil's softness: the ink is blurred by a Gaussian of this σ (pixels
// at 1080 lines, scaled with the picture like the lines), so a line's
// darkness falls off over a pixel or two instead of at once; then the
// faintest ink (below kSketchPaper) goes, so the paper around the lines
// stays white. A crisp black line that shifts by a fraction of a pixel from
// frame to frame, as lines on moving things do, changes a large share of
// its pixels; a soft one changes a little of each.
constexpr float kSketchSoftness = 1.2f;
constexpr float kSketchPaper = 0.12f;

// A row of the flow DoG turned into ink, in place.
MIRLONDA_VECTOR_CLONES void inkRow(float *row, int w, float sharpness, float threshold)
{
    for (int x = 0; x < w; ++x)
        row[x] = inkOf(row[x], sharpness, threshold);
}

MIRLONDA_VECTOR_CLONES void sketchRow(const float *__restrict ink, std::uint32_t *__restrict out, int w, float paper)
{
    const float scale = 1.0f / (1.0f - paper);
    for (int x = 0; x < w; ++x) {
        float k = (ink[x] - paper) * scale;
        k = k > 0.0f ? (k < 1.0f ? k : 1.0f) : 0.0f;
        const std::uint32_t g = std::uint32_t(std::int32_t((1.0f - k) * 255.0f + 0.5f));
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
    Plane ink = flowDoG(src);
    const float strength = std::max(0.0f, parameters.edgeStrength);
    const float sharpness = kSketchSharpness * strength;
    const float threshold = strength > 0.0f ? kSketchThreshold / strength : 0.0f;
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            inkRow(&ink[std::size_t(y) * w], w, sharpness, threshold);
    });
    ink = blurredPlane(ink, w, h, double(kSketchSoftness * edgeScale(src.size())));
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            sketchRow(&ink[std::size_t(y) * w], reinterpret_cast<std::uint32_t *>(dst.scanLine(y)), w, kSketchPaper);
    });
    return dst;
}

} // namespace effects
