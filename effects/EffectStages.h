#pragma once

#include "settings/NodeImageInformation.h"

#include <QImage>

#include <cstdint>

// The CPU stages behind FilterCartoon and imageVintage. Every stage takes an
// image of any format, works on QImage::Format_RGB32 (0xffRRGGBB) and returns
// a new RGB32 image of the same pixel size; a null input gives a null image.
// Stages run on the shared effect workers (EffectWorkers.h) and give the same
// result whatever the number of threads.
namespace effects {

// The values each FilterCartoon operation receives from a record: the seam
// through which the effect functions read the record.
struct CartoonParameters {
    float blurRadius;
    float intensity;
    std::int64_t kuwaharaRadius;
};
struct ToonParameters {
    float quantizationLevels;
    float threshold;
};
struct SketchParameters {
    float edgeStrength;
};
CartoonParameters cartoonParameters(const NodeImageInformation &record);
ToonParameters toonParameters(const NodeImageInformation &record);
SketchParameters sketchParameters(const NodeImageInformation &record);

// The colour adjustments a record asks for, already divided into the units
// the steps use. A step whose flag is off is skipped.
struct VintageParameters {
    bool vignette;
    float vignetteRadius;
    float vignetteIntensity;
    float brightness;
    float contrast;
    float saturation;
    bool gamma;
    float gammaPower;
    bool exposure;
    float exposureEV;
    double redFactor;
    double greenFactor;
    double blueFactor;
    bool light;
    float highlightAmount;
    float shadowAmount;
};
VintageParameters vintageParameters(const NodeImageInformation &record);

// The image in the working format (a shallow copy when it already is).
QImage toWorkingFormat(const QImage &image);

// A Gaussian blur of standard deviation radius / 3, so that the radius is
// where the kernel has fallen to about 1 % of its peak. Approximated by three
// stacked box blurs; the cost per pixel does not depend on the radius.
QImage gaussianBlur(const QImage &image, float radius);
// blur + intensity · (image − blur): intensity 1 leaves the picture as it is,
// larger values boost the detail finer than the radius.
QImage unsharpMask(const QImage &image, float blurRadius, float intensity);
// Each pixel becomes the mean colour of the least-varying of its four
// (radius + 1)² quadrants. Radius 0 or less returns the picture unchanged.
QImage kuwahara(const QImage &image, std::int64_t radius);
// Black where the edge strength exceeds `threshold`, elsewhere each channel
// rounded to one of `quantizationLevels` evenly spaced levels.
QImage toon(const QImage &image, float quantizationLevels, float threshold);
// Grey (1 − edgeStrength · edge strength) of each pixel: edges dark on white.
QImage sketch(const QImage &image, float edgeStrength);
// The colour adjustments, in their fixed order. The second form adjusts a
// picture that nobody else holds where it is, saving a new image.
QImage vintage(const QImage &image, const VintageParameters &parameters);
QImage vintage(QImage &&image, const VintageParameters &parameters);
// The cartoon operation: unsharp mask, then Kuwahara, the intermediate
// picture kept per thread and reused.
QImage cartoon(const QImage &image, float blurRadius, float intensity, std::int64_t kuwaharaRadius);

// Luma (0..255) of an RGB32 pixel, Rec. 601 weights in fixed point.
inline int lumaOf(std::uint32_t rgb)
{
    return int((((rgb >> 16) & 0xff) * 77u + ((rgb >> 8) & 0xff) * 150u + (rgb & 0xff) * 29u + 128u) >> 8);
}

// The Kuwahara decision shared by the fast stage and the reference, for one
// quadrant given its channel sums, its sum of squared channel values and its
// pixel count: n² times the summed channel variance.
inline std::int64_t quadrantSpread(std::uint64_t r, std::uint64_t g, std::uint64_t b, std::uint64_t squares,
                                   std::uint64_t n)
{
    return std::int64_t(n * squares - (r * r + g * g + b * b));
}
// The radius the Kuwahara stage works with: a quadrant wider than twice the
// picture only repeats edge pixels, so larger radii are capped there, which
// keeps the sums within range and changes nothing visible. 0 for none.
int kuwaharaWorkingRadius(std::int64_t radius, QSize size);
// A channel mean rounded to the nearest whole value; `inverse` is 1 / n. The
// small offset keeps exact multiples of n from rounding down (exact for
// n < 1000, that is radii up to 30).
inline std::uint32_t quadrantMean(std::uint64_t sum, std::uint64_t n, float inverse)
{
    return std::uint32_t(float(sum + n / 2) * inverse + 1e-3f);
}

// sRGB transfer: the adjustments work on linear light, as colour-managed
// rendering does, and encode the result again.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

} // namespace effects
