#pragma once

#include "settings/EffectTypes.h"
#include "settings/NodeImageInformation.h"

#include <QImage>
#include <QStringView>

#include <cstdint>
#include <span>

// The looks an effect type chooses, in the order of u_Type: what the frame
// effect chain runs, and what the benchmarks and the contact sheet list.
namespace effects {

class ColourRows;

struct Look {
    EffectType type;
    const char *name; // "cartoon", the word of effectTypeName
    // The look of `image` with the effect settings of `record`.
    QImage (*apply)(const QImage &image, const NodeImageInformation &record);
    // The same with the colour adjustments `colours` made on each row as the
    // look makes it (vintage of apply, exactly, in one pass less); null for a
    // look that has no such form.
    QImage (*applyColoured)(const QImage &image, const NodeImageInformation &record, const ColourRows &colours);
};

// Every look.
constexpr std::size_t kLookCount = 3;
std::span<const Look> looks();
// The look of `type`, or null for a number that is no effect type.
const Look *lookOfType(std::uint64_t type);
// The look called `name` ("toon"), or null.
const Look *lookNamed(QStringView name);

} // namespace effects
