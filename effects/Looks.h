#pragma once

#include "effects/Kuwahara.h"
#include "settings/NodeImageInformation.h"

#include <QImage>
#include <QSize>

#include <cstdint>

// The three looks behind FilterCartoon, each a fixed chain of the effect
// operations (Planes.h, EdgeOperator.h, LightnessLevels.h, Kuwahara.h,
// AnisotropicKuwahara.h, UnsharpMask.h) taking its parameter struct. Every
// look takes an image of any format and returns a new RGB32 image of the
// same pixel size (a null input gives a null image), the same whatever the
// number of threads.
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

// The cartoon operation: unsharp mask, then the Kuwahara of
// cartoonUsesAnisotropic, the intermediate picture kept per thread and
// reused.
QImage cartoon(const QImage &image, const CartoonParameters &parameters);
// Which Kuwahara the cartoon runs at a radius: the anisotropic filter
// (AnisotropicKuwahara.h) from kAnisotropicFromRadius up; below, the
// four-quadrant form, whose windows of two or three pixels show no squares,
// while the anisotropic filter, which cannot run on reduced cells there,
// would cost several times a frame's budget.
constexpr int kAnisotropicFromRadius = 3;
inline bool cartoonUsesAnisotropic(std::int64_t radius, QSize size)
{
    return kuwaharaWorkingRadius(radius, size) >= kAnisotropicFromRadius;
}

// Toon: a smooth-weighted Kuwahara (radius kToonSmoothing at 1080 lines),
// levels of lightness that keep each colour's chroma, and black outlines
// where the edge strength (edgeStrength) passes `threshold`, anti-aliased
// (outlineInk) and kept only where the ink around them forms a line, not an
// isolated speck.
QImage toon(const QImage &image, const ToonParameters &parameters);

// Sketch: grey 1 − edgeStrength · e on white, e the larger edge strength of
// a fine and a coarse scale (so soft edges are inked too), cored softly at
// the grain level.
QImage sketch(const QImage &image, const SketchParameters &parameters);

} // namespace effects
