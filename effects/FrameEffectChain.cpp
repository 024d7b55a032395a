#include "effects/FrameEffectChain.h"

#include "effects/EffectStages.h"
#include "effects/FilterCartoon.h"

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

QImage frameEffectChain(const QImage &frame, std::uint64_t effectType, const NodeImageInformation &effectRecord,
                        const NodeImageInformation &colourRecord)
{
    QImage effect;
    switch (effectType) {
    case EffectCartoon:
        effect = imageCartoon(frame, effectRecord);
        break;
    case EffectToon:
        effect = imageKartoon(frame, effectRecord);
        break;
    case EffectSketch:
        effect = imageSketch(frame, effectRecord);
        break;
    default:
        break; // no effect: the chain goes on with no image
    }
    QImage bitmap = CGImageRefFromImage(effect);
    effect = QImage(); // the bitmap is now the only holder, so it is adjusted in place
    return imageVintage(std::move(bitmap), colourRecord);
}

QImage frameEffectChain(const QImage &frame, const NodeImageInformation &record)
{
    return frameEffectChain(frame, record.u_Type(), record, record);
}
