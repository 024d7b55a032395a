// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/SoftInk.h"

#include "effects/EdgeOperator.h"
#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

namespace effects {

namespace {

MIRLONDA_VECTOR_CLONES void inkRow(float *row, int w, float sharpness, float threshold)
{
    for (int x = 0; x < w; ++x)
        row[x] = inkOf(row[x], sharpness, threshold);
}

} // namespace

void softInk(Plane &dog, QSize size, float sharpness, float threshold)
{
    const int w = size.width(), h = size.height();
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            inkRow(&dog[std::size_t(y) * w], w, sharpness, threshold);
    });
    dog = blurredPlane(dog, w, h, double(kInkSoftness * edgeScale(size)));
}

} // namespace effects
