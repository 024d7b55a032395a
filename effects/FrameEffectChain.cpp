#include "effects/FrameEffectChain.h"

#include "effects/EffectStages.h"
#include "effects/FilterCartoon.h"

#include <array>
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
    return image.scaled(int(width + 0.5), int(height + 0.5), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    switch (effectType) {
    case EffectCartoon:
        return imageCartoon(frame, record);
    case EffectToon:
        return imageKartoon(frame, record);
    case EffectSketch:
        return imageSketch(frame, record);
    default:
        return {}; // no effect: the chain goes on with no image
    }
}

} // namespace

QImage frameEffectChain(const QImage &frame, std::uint64_t effectType, const NodeImageInformation &effectRecord,
                        const NodeImageInformation &colourRecord)
{
    QImage bitmap = CGImageRefFromImage(effectOfType(frame, effectType, effectRecord));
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
    if (frame.isNull() || thumbnailSize.isEmpty() || effectType < EffectCartoon || effectType > EffectSketch)
        return {};
    const ThumbnailKey key = ThumbnailKey::of(frame, thumbnailSize, effectType, effectRecord);
    struct Kept {
        ThumbnailKey key;
        QImage scaled;
    };
    // The last scaled effect of each type, shared by the presets of that type.
    static std::mutex mutex;
    static std::array<Kept, 3> kept;
    QImage scaled;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const Kept &k = kept[effectType - EffectCartoon];
        if (!k.scaled.isNull() && k.key == key)
            scaled = k.scaled;
    }
    if (scaled.isNull()) {
        const QImage effect = effectOfType(frame, effectType, effectRecord);
        if (effect.isNull())
            return {};
        scaled = effects::toWorkingFormat(
            effect.scaled(thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const std::lock_guard<std::mutex> lock(mutex);
        kept[effectType - EffectCartoon] = {key, scaled};
    }
    return imageVintage(scaled, colourRecord);
}
