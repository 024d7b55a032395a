#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

// Geometry of the preset thumbnail strip: every preset owns a slot 190
// points wide; thumbnails fit in 186 × 186. The strip image is as high as
// that box and holds every thumbnail whole, centred vertically; the strip
// view is at least 100 high and draws each thumbnail fitted into its own
// height, so tall (portrait) thumbnails are never cut off.
constexpr double kPresetSlotWidth = 190.0;
constexpr double kPresetStripHeight = 100.0;
constexpr double kPresetThumbnailBox = 186.0;
// Room kept around a thumbnail in the strip view for the mark of the preset in use.
constexpr double kPresetMarkMargin = 5.0;

// The size of the strip for `presetCount` presets.
QSizeF presetStripSize(int presetCount);

// The size of the strip image for `presetCount` presets.
QSizeF presetStripImageSize(int presetCount);

// Where preset `index`'s thumbnail of `thumbnailSize` is drawn, in the
// strip image's own (top-left origin) coordinates: at the left of its slot,
// centred vertically.
QRectF presetThumbnailRect(std::uint64_t index, QSizeF thumbnailSize);

// Where the strip view shows that thumbnail when it is `viewHeight` high:
// scaled to fit the slot less a margin on every side (never enlarged) and
// centred in it.
QRectF presetThumbnailViewRect(std::uint64_t index, QSizeF thumbnailSize, double viewHeight);

// The preset number a click at `x` names: ceil(x ÷ 190) narrowed to a
// 32-bit real (1 is the first preset). It is what the log shows.
float presetNumberAt(double x);

// The preset number of a click at `x` when it names one of `presetCount`
// presets (1 to presetCount), otherwise nothing.
std::optional<std::uint64_t> presetChosenAt(double x, int presetCount);

class NodeImageInformation;
// The tooltip of preset `number` (from 1): its number, its effect and what
// its settings change against a fresh record's ("Preset 10: Toon, vignette
// on"), or that it keeps the standard colours.
QString presetDescription(std::uint64_t number, const NodeImageInformation &preset);
