// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/SoftInk.h"

#include "effects/EdgeOperator.h"
#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cstring>

namespace effects {

namespace {

MIRLONDA_VECTOR_CLONES void inkRow(const float *__restrict dog, float *__restrict ink, int w, float sharpness,
                                   float threshold)
{
    for (int x = 0; x < w; ++x)
        ink[x] = inkOf(dog[x], sharpness, threshold);
}

} // namespace

void softInkRows(const QImage &picture, float sharpness, float threshold, const std::function<InkRow()> &strip)
{
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return;
    const double sigma = double(kInkSoftness * edgeScale(picture.size()));
    if (!(sigma > 0.3) || sigma >= kSmallSigma) {
        // No blur, or a wide one on cells (blurredPlane): through a plane.
        Plane ink(std::size_t(w) * std::size_t(h));
        flowDoGRows(picture, [&]() -> FlowDoGRow {
            return [&](int y, const float *dog) { inkRow(dog, &ink[std::size_t(y) * w], w, sharpness, threshold); };
        });
        const Plane soft = blurredPlane(ink, w, h, sigma);
        parallelRanges(h, 16, [&](int y0, int y1) {
            const InkRow take = strip();
            for (int y = y0; y < y1; ++y)
                take(y, &soft[std::size_t(y) * w]);
        });
        return;
    }
    // The Gaussian of blurredPlane in the flow DoG's strips: each row of ink
    // is blurred across as it is made, into a ring of the 2 half + 1 rows
    // the blur down reads (the picture's first and last rows repeated past
    // its ends).
    const Plane kernel = smallKernel(sigma);
    const int half = int(kernel.size()) - 1, ringRows = 2 * half + 1;
    flowDoGRows(picture, half, [&]() -> FlowDoGSweep {
        struct Ring {
            Plane rows, ink, out;
            std::vector<const float *> taps;
        };
        auto ring = std::make_shared<Ring>();
        ring->rows.resize(std::size_t(ringRows) * w);
        ring->ink.resize(std::size_t(w));
        ring->out.resize(std::size_t(w));
        ring->taps.resize(std::size_t(ringRows));
        InkRow take = strip();
        auto row = [&, ring](int y, const float *dog) {
            inkRow(dog, ring->ink.data(), w, sharpness, threshold);
            float *across = &ring->rows[std::size_t(y % ringRows) * w];
            overPaddedRow(ring->ink.data(), w, half, [&](const float *centre, int x0, int n) {
                kernelRow(centre - half, across + x0, kernel.data(), half, n);
            });
        };
        auto ready = [&, ring, take = std::move(take)](int y) {
            for (int k = -half; k <= half; ++k)
                ring->taps[std::size_t(k + half)] = &ring->rows[std::size_t(std::clamp(y + k, 0, h - 1) % ringRows) * w];
            kernelColumns(ring->taps.data(), ring->out.data(), kernel.data(), half, w);
            take(y, ring->out.data());
        };
        return FlowDoGSweep{row, ready};
    });
}

Plane softInk(const QImage &picture, float sharpness, float threshold)
{
    const int w = picture.width(), h = picture.height();
    Plane ink(std::size_t(std::max(0, w)) * std::size_t(std::max(0, h)));
    softInkRows(picture, sharpness, threshold, [&]() -> InkRow {
        return [&](int y, const float *row) { std::memcpy(&ink[std::size_t(y) * w], row, std::size_t(w) * sizeof(float)); };
    });
    return ink;
}

} // namespace effects
