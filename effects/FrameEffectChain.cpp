#include "effects/FrameEffectChain.h"

#include "effects/ColourAdjustments.h"
#include "effects/LookRegistry.h"
#include "effects/Looks.h"
#include "effects/Planes.h"
#include "effects/FilterCartoon.h"
#include "effects/TemporalSteadying.h"

#include <array>
#include <cmath>
#include <mutex>

QImage imageCartoon(const QImage &image, const NodeImageInformation &record)
{
    const auto p = effects::cartoonParameters(record);
    return FilterCartoon().ApplyFilter(image, p.blurRadius, p.intensity, p.kuwaharaRadius);
}

QImage imageKartoon(const QImage &image, const NodeImageInformation &record)
{
    const auto p = effects::toonParameters(record);
    return FilterCartoon().ApplyFilterToon(image, p.quantizationLevels, p.threshold);
}

QImage imageSketch(const QImage &image, const NodeImageInformation &record)
{
    const auto p = effects::sketchParameters(record);
    return FilterCartoon().ApplyFilterSketch(image, p.edgeStrength);
}

// Image and bitmap are both QImage: the conversions are shallow copies in
// the working format, so the pixel size never changes.
QImage CGImageRefFromImage(const QImage &image) { return effects::toWorkingFormat(image); }

QImage imageFromCGImageRef(const QImage &bitmap) { return effects::toWorkingFormat(bitmap); }

QImage Scale_Image(const QImage &image, double width, double height)
{
    return image.scaled(int(std::lround(width)), int(std::lround(height)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage imageVintage(const QImage &bitmap, const NodeImageInformation &record)
{
    if (bitmap.isNull())
        return {};
    return imageFromCGImageRef(effects::vintage(bitmap, effects::vintageParameters(record)));
}

QImage imageVintage(QImage &&bitmap, const NodeImageInformation &record)
{
    if (bitmap.isNull())
        return {};
    return imageFromCGImageRef(effects::vintage(std::move(bitmap), effects::vintageParameters(record)));
}

QImage frameEffectChain(const QImage &frame, const NodeImageInformation &record)
{
    return frameEffectChain(frame, record.u_Type(), record, record);
}

namespace {

QImage effectOfType(const QImage &frame, std::uint64_t effectType, const NodeImageInformation &record)
{
    const effects::Look *look = effects::lookOfType(effectType);
    return look ? look->apply(frame, record) : QImage(); // no effect: the chain goes on with no image
}

} // namespace

QImage frameEffectChain(const QImage &frame, std::uint64_t effectType, const NodeImageInformation &effectRecord,
                        const NodeImageInformation &colourRecord)
{
    return frameEffectChain(frame, {}, effectType, effectRecord, colourRecord);
}

QImage frameEffectChain(const QImage &frame, std::span<const QImage> previous, const NodeImageInformation &record)
{
    return frameEffectChain(frame, previous, record.u_Type(), record, record);
}

QImage frameEffectChain(const QImage &frame, std::span<const QImage> previous, std::uint64_t effectType,
                        const NodeImageInformation &effectRecord, const NodeImageInformation &colourRecord)
{
    // The look sees the steadied frame; a single picture goes in as it is.
    const bool steady = !previous.empty() && !frame.isNull() && effects::lookOfType(effectType);
    const QImage seen = steady ? effects::steadied(frame, previous) : frame;
    // Looks that can colour-adjust their rows as they make them save a pass.
    const effects::Look *look = effects::lookOfType(effectType);
    if (look && look->applyColoured && !seen.isNull()) {
        const effects::ColourRows colours(effects::vintageParameters(colourRecord), seen.size());
        if (colours.byRow())
            return look->applyColoured(seen, effectRecord, colours);
    }
    QImage bitmap = CGImageRefFromImage(effectOfType(seen, effectType, effectRecord));
    // The bitmap is the only holder, so it is adjusted in place.
    return imageVintage(std::move(bitmap), colourRecord);
}

ThumbnailKey ThumbnailKey::of(const QImage &frame, QSize size, std::uint64_t effectType,
                              const NodeImageInformation &effectRecord)
{
    ThumbnailKey key;
    key.frame = frame.cacheKey();
    key.size = size;
    key.effectType = effectType;
    std::size_t i = 0;
    for (const SettingSchema &row : kSettingSchema)
        if (isEffectParameter(row))
            key.parameters[i++] = settingValue(effectRecord, row.field);
    return key;
}

size_t qHash(const ThumbnailKey &key, size_t seed) noexcept
{
    seed = qHashMulti(seed, key.frame, key.size.width(), key.size.height(), key.effectType);
    return qHashRange(key.parameters.begin(), key.parameters.end(), seed);
}

QImage presetThumbnailLook(const QImage &frame, QSize thumbnailSize, std::uint64_t effectType,
                           const NodeImageInformation &effectRecord, const NodeImageInformation &colourRecord)
{
    const effects::Look *look = effects::lookOfType(effectType);
    if (frame.isNull() || thumbnailSize.isEmpty() || !look)
        return {};
    const std::size_t index = std::size_t(look - effects::looks().data());
    const ThumbnailKey key = ThumbnailKey::of(frame, thumbnailSize, effectType, effectRecord);
    struct Kept {
        ThumbnailKey key;
        QImage effect;
    };
    // The last effect of each type, shared by the presets of that type.
    static std::mutex mutex;
    static std::array<Kept, effects::kLookCount> kept; // one per look
    QImage effect;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const Kept &k = kept[index];
        if (!k.effect.isNull() && k.key == key)
            effect = k.effect;
    }
    if (effect.isNull()) {
        effect = effects::toWorkingFormat(look->apply(frame, effectRecord));
        if (effect.isNull())
            return {};
        const std::lock_guard<std::mutex> lock(mutex);
        kept[index] = {key, effect};
    }
    // The colours at full size too: the exposure and the roll-off are not
    // linear, so colours adjusted after scaling a sketch's thin lines down
    // would show them far paler than the video has them.
    return effects::toWorkingFormat(
        imageVintage(effect, colourRecord).scaled(thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}