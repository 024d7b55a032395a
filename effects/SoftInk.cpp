// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/SoftInk.h"

#include "effects/EdgeOperator.h"
#include "base/SimdClones.h"

namespace effects {

namespace {

MIRLONDA_VECTOR_CLONES void inkRow(const float *__restrict dog, float *__restrict ink, int w, float sharpness,
                                   float threshold)
{
    for (int x = 0; x < w; ++x)
        ink[x] = inkOf(dog[x], sharpness, threshold);
}

} // namespace

Plane softInk(const QImage &picture, float sharpness, float threshold)
{
    const int w = picture.width(), h = picture.height();
    Plane ink(std::size_t(w) * std::size_t(h));
    flowDoGRows(picture, [&]() -> FlowDoGRow {
        return [&](int y, const float *dog) { inkRow(dog, &ink[std::size_t(y) * w], w, sharpness, threshold); };
    });
    return blurredPlane(ink, w, h, double(kInkSoftness * edgeScale(picture.size())));
}

} // namespace effects
