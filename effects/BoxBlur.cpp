#include "effects/BoxBlur.h"

#include "effects/EffectWorkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

std::array<int, 3> boxRadiiForSigma(double sigma)
{
    std::array<int, 3> radii{0, 0, 0};
    if (!(sigma > 0.0))
        return radii;
    // Widths wl and wl + 2 (both odd), m passes of the smaller one, chosen so
    // that m·(wl² − 1)/12 + (3 − m)·((wl + 2)² − 1)/12 comes closest to σ².
    const double s2 = std::min(sigma * sigma, 1e12);
    const double ideal = std::sqrt(12.0 * s2 / 3.0 + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    wl = std::max(wl, 1);
    const double mIdeal = (12.0 * s2 - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int m = std::clamp(int(std::lround(mIdeal)), 0, 3);
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < m ? wl : wl + 2) - 1) / 2;
    return radii;
}

namespace {

// Fixed-point reciprocal of a box width: sum · reciprocal >> 24 is the mean.
// sum ≤ 255 · width keeps the product within 32 bits.
std::uint32_t reciprocal(int radius) { return std::uint32_t(std::lround(16777216.0 / (2.0 * radius + 1.0))); }

// One horizontal box pass over one row of C-byte pixels; `padded` holds the
// row with `radius` repeated pixels on either side.
template <int C>
void boxRow(const std::uint8_t *padded, std::uint8_t *out, int w, int radius)
{
    const std::uint32_t mul = reciprocal(radius);
    std::uint32_t s[C] = {};
    for (int k = 0; k <= 2 * radius; ++k)
        for (int c = 0; c < C; ++c)
            s[c] += padded[k * C + c];
    for (int x = 0; x < w; ++x) {
        for (int c = 0; c < C; ++c) {
            out[x * C + c] = std::uint8_t((s[c] * mul + (1u << 23)) >> 24);
            s[c] += padded[(x + 2 * radius + 1) * C + c] - padded[x * C + c];
        }
    }
}

template <int C>
void padRow(const std::uint8_t *row, std::uint8_t *padded, int w, int radius)
{
    std::memcpy(padded + radius * C, row, std::size_t(w) * C);
    for (int k = 0; k < radius; ++k) {
        std::memcpy(padded + k * C, row, C);
        std::memcpy(padded + (radius + w + k) * C, row + (w - 1) * C, C);
    }
    // One more pixel past the right edge keeps the last slide in bounds.
    std::memcpy(padded + (2 * radius + w) * C, row + (w - 1) * C, C);
}

// The three horizontal passes of every row, from src into dst.
template <int C>
void horizontalPasses(BoxBlurSource src, BoxBlurTarget dst, int w, int h, const std::array<int, 3> &radii)
{
    const int maxRadius = std::max({radii[0], radii[1], radii[2]});
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<std::uint8_t> padded(std::size_t(w + 2 * maxRadius + 1) * C);
        std::vector<std::uint8_t> a(std::size_t(w) * C), b(std::size_t(w) * C);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t *in = src.pixels + std::size_t(y) * src.stride;
            std::uint8_t *out = dst.pixels + std::size_t(y) * dst.stride;
            padRow<C>(in, padded.data(), w, radii[0]);
            boxRow<C>(padded.data(), a.data(), w, radii[0]);
            padRow<C>(a.data(), padded.data(), w, radii[1]);
            boxRow<C>(padded.data(), b.data(), w, radii[1]);
            padRow<C>(b.data(), padded.data(), w, radii[2]);
            boxRow<C>(padded.data(), out, w, radii[2]);
        }
    });
}

// One vertical box pass over every column of bytes. The last pass may mix
// the blur b with the original o as b + k · (o − b).
void verticalPass(BoxBlurSource src, BoxBlurTarget dst, int rowBytes, int h, int radius, const BoxBlurSource *original,
                  float intensity)
{
    const std::uint32_t mul = reciprocal(radius);
    // Column ranges of whole cache lines; every range sees all rows.
    parallelRanges((rowBytes + 63) / 64, 4, [&](int c0, int c1) {
        const int b0 = c0 * 64;
        const int b1 = std::min(rowBytes, c1 * 64);
        const int n = b1 - b0;
        std::vector<std::uint32_t> sums(std::size_t(n), 0);
        auto row = [&](int y) { return src.pixels + std::size_t(std::clamp(y, 0, h - 1)) * src.stride + b0; };
        for (int k = -radius; k <= radius; ++k) {
            const std::uint8_t *r = row(k);
            for (int i = 0; i < n; ++i)
                sums[i] += r[i];
        }
        for (int y = 0; y < h; ++y) {
            std::uint8_t *out = dst.pixels + std::size_t(y) * dst.stride + b0;
            if (original) {
                const std::uint8_t *o = original->pixels + std::size_t(y) * original->stride + b0;
                for (int i = 0; i < n; ++i) {
                    const float b = float((sums[i] * mul + (1u << 23)) >> 24);
                    const float v = b + intensity * (float(o[i]) - b);
                    out[i] = std::uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
                }
            } else {
                for (int i = 0; i < n; ++i)
                    out[i] = std::uint8_t((sums[i] * mul + (1u << 23)) >> 24);
            }
            const std::uint8_t *add = row(y + radius + 1);
            const std::uint8_t *sub = row(y - radius);
            for (int i = 0; i < n; ++i)
                sums[i] += std::uint32_t(add[i]) - std::uint32_t(sub[i]);
        }
    });
}

void run(BoxBlurSource src, BoxBlurTarget dst, int w, int h, int channels, const std::array<int, 3> &radii,
         const BoxBlurSource *original, float intensity)
{
    if (w <= 0 || h <= 0)
        return;
    // Beyond twice the picture's size a wider box only repeats edge pixels.
    std::array<int, 3> r = radii;
    for (int &v : r)
        v = std::clamp(v, 0, 2 * std::max(w, h));
    const int rowBytes = w * channels;
    const int stride = (rowBytes + 63) / 64 * 64;
    std::vector<std::uint8_t> t1(std::size_t(stride) * h), t2(std::size_t(stride) * h);
    const BoxBlurTarget a{t1.data(), stride}, b{t2.data(), stride};
    if (channels == 4)
        horizontalPasses<4>(src, a, w, h, r);
    else
        horizontalPasses<1>(src, a, w, h, r);
    verticalPass({a.pixels, stride}, b, rowBytes, h, r[0], nullptr, 0.0f);
    verticalPass({b.pixels, stride}, a, rowBytes, h, r[1], nullptr, 0.0f);
    verticalPass({a.pixels, stride}, dst, rowBytes, h, r[2], original, intensity);
}

} // namespace

void stackedBoxBlur(BoxBlurSource src, BoxBlurTarget dst, int w, int h, int channels, const std::array<int, 3> &radii)
{
    run(src, dst, w, h, channels, radii, nullptr, 0.0f);
}

void stackedBoxUnsharp(BoxBlurSource src, BoxBlurTarget dst, int w, int h, int channels,
                       const std::array<int, 3> &radii, float intensity)
{
    run(src, dst, w, h, channels, radii, &src, intensity);
}

} // namespace effects
