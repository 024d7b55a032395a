#include "settings/PresetStrip.h"

#include <cmath>

QSizeF presetStripSize(int presetCount) { return QSizeF(presetCount * kPresetSlotWidth, kPresetStripHeight); }

QRectF presetThumbnailRect(std::uint64_t index, QSizeF thumbnailSize)
{
    // The slot's left edge is formed as an unsigned product, then as a
    // 32-bit real, like every other strip coordinate.
    const double x = float(index * std::uint64_t(kPresetSlotWidth));
    return QRectF(x, kPresetStripHeight - thumbnailSize.height(), thumbnailSize.width(), thumbnailSize.height());
}

float presetNumberAt(double x) { return float(std::ceil(x / kPresetSlotWidth)); }

std::optional<std::uint64_t> presetChosenAt(double x, int presetCount)
{
    const float n = presetNumberAt(x);
    if (!(n >= 1.0f) || n > float(presetCount))
        return std::nullopt;
    return std::uint64_t(n);
}
