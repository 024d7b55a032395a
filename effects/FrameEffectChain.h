#pragma once

#include "settings/NodeImageInformation.h"
#include "settings/SettingsSchema.h"

#include <QHashFunctions>
#include <QImage>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The per-frame effect functions: each creates a FilterCartoon and hands it
// the record's values (threshold and edge strength divided by 100).
QImage imageCartoon(const QImage &image, const NodeImageInformation &record);
QImage imageKartoon(const QImage &image, const NodeImageInformation &record);
QImage imageSketch(const QImage &image, const NodeImageInformation &record);

// Image and bitmap are one type here; the conversions keep the pixel size.
QImage CGImageRefFromImage(const QImage &image);
QImage imageFromCGImageRef(const QImage &bitmap);
// A new image of exactly width × height (rounded to whole pixels) with the
// whole source stretched into it.
QImage Scale_Image(const QImage &image, double width, double height);

// The colour adjustments of `record`, in their fixed order. A null bitmap
// gives an empty 0 × 0 image.
QImage imageVintage(const QImage &bitmap, const NodeImageInformation &record);
// The same for a bitmap handed over: adjusted in place when nobody else
// holds it.
QImage imageVintage(QImage &&bitmap, const NodeImageInformation &record);

// The frame effect chain every picture goes through: the effect chosen by
// `effectType` with the effect settings of `effectRecord`, then the colour
// adjustments of `colourRecord`. An unknown type gives an empty image.
// The result is a new RGB32 image of the frame's pixel size; the frame is
// never changed. Safe to call from several threads at once, each call
// spreading its rows over the shared effect workers (effects/EffectWorkers.h,
// where setEffectThreadCount limits them); the result does not depend on the
// number of threads.
QImage frameEffectChain(const QImage &frame, std::uint64_t effectType, const NodeImageInformation &effectRecord,
                        const NodeImageInformation &colourRecord);
// The common case: one record for everything.
QImage frameEffectChain(const QImage &frame, const NodeImageInformation &record);
// The chain of a frame of a video: the look sees the frame steadied by the
// source frames just before it (`previous`, the nearest first: the
// kSteadyingFrames of effects/TemporalSteadying.h, or fewer at the video's
// start), so grain and compression flicker do not make its lines blink.
// Nothing is kept between calls: the result depends only on the frames
// passed in, so frames can be filtered in any order, on any thread. With no
// earlier frame, or after a cut, it is the chain of the frame alone.
QImage frameEffectChain(const QImage &frame, std::span<const QImage> previous, std::uint64_t effectType,
                        const NodeImageInformation &effectRecord, const NodeImageInformation &colourRecord);
QImage frameEffectChain(const QImage &frame, std::span<const QImage> previous, const NodeImageInformation &record);

// The effect parameters: the settings of every look's group (not the type
// itself, not the colour adjustments, which come after the effect).
constexpr bool isEffectParameter(const SettingSchema &row)
{
    return row.group != SettingGroup::Effect && row.group != SettingGroup::Colour;
}
constexpr std::size_t kEffectParameterCount = [] {
    std::size_t n = 0;
    for (const SettingSchema &row : kSettingSchema)
        n += isEffectParameter(row) ? 1 : 0;
    return n;
}();

// What the effect picture of a preset thumbnail depends on: the
// frame, the thumbnail size, the effect type and every effect parameter (a
// new parameter row in the settings schema is part of it by itself). The
// colour adjustments come after it and are not part of it.
struct ThumbnailKey {
    qint64 frame = 0; // the frame's QImage::cacheKey
    QSize size;
    std::uint64_t effectType = 0;
    std::array<double, kEffectParameterCount> parameters{};

    static ThumbnailKey of(const QImage &frame, QSize size, std::uint64_t effectType,
                           const NodeImageInformation &effectRecord);
    bool operator==(const ThumbnailKey &) const = default;
};
size_t qHash(const ThumbnailKey &key, size_t seed = 0) noexcept;

// A preset's thumbnail as the converted video will look, scaled down: the
// effect of `effectType` with the effect settings of `effectRecord` and the
// colour adjustments of `colourRecord` run on the full frame, and the result
// is scaled to `thumbnailSize`. The effect of the last frame is kept per
// effect type, so the presets of one type share it. Filtering the thumbnail itself would show lines and patches many times
// bolder than the video has. An empty frame or an unknown type gives an empty
// image.
QImage presetThumbnailLook(const QImage &frame, QSize thumbnailSize, std::uint64_t effectType,
                           const NodeImageInformation &effectRecord, const NodeImageInformation &colourRecord);
