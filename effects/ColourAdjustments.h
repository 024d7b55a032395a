#pragma once

#include "settings/NodeImageInformation.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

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

// The same adjustments prepared once for pictures of one size and made row
// by row, so that a look can adjust each row it makes while the row is
// still in the cache, instead of a pass of its own over the picture. Gives
// exactly what vintage gives. Read by any number of threads at once. The
// tables of the last record and size a thread asked for are kept and
// shared, since a video asks for the same ones frame after frame.
class ColourRows {
public:
    ColourRows(const VintageParameters &parameters, QSize size);
    ~ColourRows();
    ColourRows(const ColourRows &) = delete;
    ColourRows &operator=(const ColourRows &) = delete;

    // False when the highlight and shadow step is on: it reads the tone of
    // each pixel's neighbourhood, so it needs the whole picture (vintage).
    bool byRow() const;
    // Adjusts row y (RGB32, the size's width); `in` may be `out`.
    void operator()(int y, const std::uint32_t *in, std::uint32_t *out) const;
    // The adjusted pixel of every grey level (r = g = b = index) when a
    // grey pixel's result depends on its level alone (no vignette, no
    // highlight and shadow step); null otherwise.
    const std::uint32_t *ofGrey() const;

    struct Tables;
    const Tables &tables() const { return *m_tables; }

private:
    std::shared_ptr<const Tables> m_tables;
};

// A copy of `image` (RGB32, the size of `colours`) with every row adjusted:
// for a stage that leaves the picture as it is and is its look's last.
QImage adjustedCopy(const QImage &image, const ColourRows &colours);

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
