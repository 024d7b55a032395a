#include "effects/FilterCartoon.h"

#include "effects/Looks.h"

// Every operation works on a private copy in the working format, so callers
// on different threads never share a stage or a buffer.
QImage FilterCartoon::ApplyFilter(const QImage &image, float blurRadius, float intensity,
                                  std::int64_t kuwaharaRadius) const
{
    if (image.isNull())
        return {};
    return effects::cartoon(image, {blurRadius, intensity, kuwaharaRadius});
}

QImage FilterCartoon::ApplyFilterToon(const QImage &image, float quantizationLevels, float threshold) const
{
    if (image.isNull())
        return {};
    return effects::toon(image, {quantizationLevels, threshold});
}

QImage FilterCartoon::ApplyFilterSketch(const QImage &image, float edgeStrength) const
{
    if (image.isNull())
        return {};
    return effects::sketch(image, {edgeStrength});
}
