#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

// Geometry of the preset thumbnail strip: every preset owns a slot 190
// points wide; thumbnails fit in 186 × 186 and stand on the bottom edge of a
// strip 100 high, so the top of a tall thumbnail is cut off.
constexpr double kPresetSlotWidth = 190.0;
constexpr double kPresetStripHeight = 100.0;
constexpr double kPresetThumbnailBox = 186.0;

// The size of the strip for `presetCount` presets.
QSizeF presetStripSize(int presetCount);

// Where preset `index`'s thumbnail of `thumbnailSize` is drawn, in the
// strip image's own (top-left origin) coordinates.
QRectF presetThumbnailRect(std::uint64_t index, QSizeF thumbnailSize);

// The preset number a click at `x` names: ceil(x ÷ 190) narrowed to a
// 32-bit real (1 is the first preset). It is what the log shows.
float presetNumberAt(double x);

// The preset number of a click at `x` when it names one of `presetCount`
// presets (1 to presetCount), otherwise nothing.
std::optional<std::uint64_t> presetChosenAt(double x, int presetCount);
