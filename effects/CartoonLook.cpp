#include "effects/Looks.h"

#include "effects/AnisotropicKuwahara.h"
#include "effects/Kuwahara.h"
#include "effects/Planes.h"
#include "effects/UnsharpMask.h"

namespace effects {

QImage cartoon(const QImage &image, const CartoonParameters &parameters, const ColourRows *colours)
{
    const float blurRadius = parameters.blurRadius, intensity = parameters.intensity;
    const std::int64_t kuwaharaRadius = parameters.kuwaharaRadius;
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    // A fresh full-size intermediate would cost a page fault per 4 KiB on
    // every frame; one per thread is reused while the size stays the same.
    thread_local QImage sharpened;
    if (sharpened.size() != src.size() || !sharpened.isDetached())
        sharpened = QImage(src.size(), QImage::Format_RGB32);
    const QImage &picture = unsharpInto(src, sharpened, blurRadius, intensity) ? sharpened : src;
    return cartoonUsesAnisotropic(kuwaharaRadius, src.size()) ? anisotropicKuwahara(picture, kuwaharaRadius, colours)
                                                              : kuwahara(picture, kuwaharaRadius, colours);
}

} // namespace effects
