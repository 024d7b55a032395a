#pragma once

#include "settings/NodeImageInformation.h"

#include <QImage>

// The colour adjustments that follow every look (imageVintage).
namespace effects {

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

// The colour adjustments, in their fixed order. The second form adjusts a
// picture that nobody else holds where it is, saving a new image.
QImage vintage(const QImage &image, const VintageParameters &parameters);
QImage vintage(QImage &&image, const VintageParameters &parameters);

// Where the highlight shoulder that brings over-range pixels back into 0..1
// starts, in linear light: kShoulderStart over the brightest value the
// adjustments make of white (0.19 at the default +1.4 EV). Below it, values
// come out as the steps made them.
constexpr float kShoulderStart = 0.5f;

// sRGB transfer: the adjustments work on linear light, as colour-managed
// rendering does, and encode the result again.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

} // namespace effects
