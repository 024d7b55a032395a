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

class ColourRows;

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
// reused. `colours` as for toon (below): each row adjusted as the Kuwahara
// writes it.
QImage cartoon(const QImage &image, const CartoonParameters &parameters, const ColourRows *colours = nullptr);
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
// soft levels of Oklab lightness that keep each colour's chroma
// (LightnessLevels.h), and black outlines of the flow DoG (EdgeOperator.h),
// soft at their sides (SoftInk.h), whose XDoG threshold grows with
// `threshold`: a lower threshold draws more outlines.
// With `colours`, every row is also colour-adjusted as it is made (one pass
// over the picture fewer): vintage(toon(image, parameters)), exactly.
QImage toon(const QImage &image, const ToonParameters &parameters, const ColourRows *colours = nullptr);

// Sketch: the soft ink of the flow DoG (EdgeOperator.h, SoftInk.h) on white
// paper: black where the edge is strong, graded pencil on soft edges, each
// line soft at its sides like a pencil's; the XDoG sharpness grows with
// `edgeStrength`, so more strength gives more and darker ink (0 a blank
// page). `colours` as for toon.
QImage sketch(const QImage &image, const SketchParameters &parameters, const ColourRows *colours = nullptr);

} // namespace effects
