#include "effects/LookRegistry.h"

#include "effects/FrameEffectChain.h"

#include <array>

namespace effects {

namespace {

const std::array<Look, kLookCount> kLooks = {{
    {EffectCartoon, "cartoon", imageCartoon},
    {EffectToon, "toon", imageKartoon},
    {EffectSketch, "sketch", imageSketch},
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
    for (const Look &look : kLooks)
        if (name == QLatin1String(look.name))
            return &look;
    return nullptr;
}

} // namespace effects
