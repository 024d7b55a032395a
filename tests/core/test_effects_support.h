#pragma once

#include "effects/EffectWorkers.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <random>

// Small fixtures for the effect tests.
namespace effects_test {

inline QImage makeImage(int w, int h, const std::function<QRgb(int, int)> &colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

inline QImage flatImage(int w, int h, QRgb colour)
{
    return makeImage(w, h, [&](int, int) { return colour; });
}

// Independent random channels, the same for the same seed.
inline QImage randomImage(int w, int h, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    return makeImage(w, h, [&](int, int) { return qRgb(rng() & 0xff, rng() & 0xff, rng() & 0xff); });
}

// A grey level v plus noise of ± spread.
inline QImage noisyFlat(int w, int h, int v, int spread, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    auto n = [&] { return qBound(0, v + int(rng() % (2 * spread + 1)) - spread, 255); };
    return makeImage(w, h, [&](int, int) { return qRgb(n(), n(), n()); });
}

// Dark left half, light right half.
inline QImage stepEdge(int w, int h, QRgb left, QRgb right)
{
    return makeImage(w, h, [&](int x, int) { return x < w / 2 ? left : right; });
}

// Sets the effect thread count for one scope.
struct ThreadCount {
    explicit ThreadCount(int n) { effects::setEffectThreadCount(n); }
    ~ThreadCount() { effects::setEffectThreadCount(0); }
};

} // namespace effects_test
