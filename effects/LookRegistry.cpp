/*
 * Ties each effect type and name to its plain and its colour-adjusting function in one constant
 * table; both lookups scan it and return pointers into it, which callers must not free.
 */
#include "effects/LookRegistry.h"

#include "effects/FrameEffectChain.h"
#include "effects/Looks.h"

#include <array>

namespace effects {

namespace {

QImage cartoonColoured(const QImage &image, const NodeImageInformation &record, const ColourRows &colours)
{
    return cartoon(image, cartoonParameters(record), &colours);
}

QImage toonColoured(const QImage &image, const NodeImageInformation &record, const ColourRows &colours)
{
    return toon(image, toonParameters(record), &colours);
}

QImage sketchColoured(const QImage &image, const NodeImageInformation &record, const ColourRows &colours)
{
    return sketch(image, sketchParameters(record), &colours);
}

// kLookCount must match the rows: a fourth row does not compile until it is raised, and a larger
// count leaves entries with null functions.
const std::array<Look, kLookCount> kLooks = {{
    {EffectCartoon, "cartoon", imageCartoon, cartoonColoured},
    {EffectToon, "toon", imageKartoon, toonColoured},
    {EffectSketch, "sketch", imageSketch, sketchColoured},
}};

} // namespace

std::span<const Look> looks() { return kLooks; }

const Look *lookOfType(std::uint64_t type)
{
    for (const Look &look : kLooks)
        if (look.type == type)
            return &look;
    return nullptr;
}

const Look *lookNamed(QStringView name)
{
    // The comparison is exact and case-sensitive: "toon" is found, "Toon" gives null.
    for (const Look &look : kLooks)
        if (name == QLatin1String(look.name))
            return &look;
    return nullptr;
}

} // namespace effects
