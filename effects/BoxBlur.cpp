#include "effects/BoxBlur.h"

#include "effects/EffectWorkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// row with `radius` repeated pixels on either side. With SSE2 the four
// running sums of a pixel sit in one register as 16-bit lanes (boxes of up
// to 257 values), the mean a multiply-high as in the vertical pass.
template <int C>
void boxRow(const std::uint8_t *padded, std::uint8_t *out, int w, int radius)
{
#if defined(__SSE2__)
    if (C == 4 && 2 * radius + 1 <= 257) {
        const int width = 2 * radius + 1;
        const __m128i zero = _mm_setzero_si128();
        const __m128i mul = _mm_set1_epi16(std::int16_t(std::uint16_t((65536 + width - 1) / width)));
        const __m128i half = _mm_set1_epi16(std::int16_t(width / 2));
        auto load = [&](int x) {
            std::int32_t v;
            std::memcpy(&v, padded + 4 * x, 4);
            return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
        };
        __m128i s = zero;
        for (int k = 0; k < width; ++k)
            s = _mm_add_epi16(s, load(k));
        for (int x = 0; x < w; ++x) {
            const __m128i mean = _mm_mulhi_epu16(_mm_add_epi16(s, half), mul);
            const std::int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(mean, zero));
            std::memcpy(out + 4 * x, &v, 4);
            s = _mm_sub_epi16(_mm_add_epi16(s, load(x + width)), load(x));
        }
        return;
    }
#endif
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

// One vertical box pass over a range of byte columns. While a box holds at
// most 257 values its sums fit 16 bits and the mean is a 16-bit multiply-high
// by ⌈65536 / width⌉ (off by at most 0.08 before rounding); wider boxes use
// 32-bit sums and the 24-bit reciprocal. The last pass may mix the blur b with
// the original o as b + k · (o − b).
template <typename Sum>
void verticalColumns(BoxBlurSource src, BoxBlurTarget dst, int h, int radius, const BoxBlurSource *original,
                     float intensity, int b0, int n)
{
    const int width = 2 * radius + 1;
    const std::uint32_t mul16 = std::uint32_t((65536 + width - 1) / width);
    const std::uint32_t mul24 = reciprocal(radius);
    std::vector<Sum> sumStore(static_cast<std::size_t>(n), Sum(0));
    std::vector<std::uint8_t> blurStore(static_cast<std::size_t>(n));
    Sum *__restrict sums = sumStore.data();
    std::uint8_t *__restrict blurred = blurStore.data();
    auto row = [&](int y) { return src.pixels + std::size_t(std::clamp(y, 0, h - 1)) * src.stride + b0; };
    for (int k = -radius; k <= radius; ++k) {
        const std::uint8_t *__restrict r = row(k);
        for (int i = 0; i < n; ++i)
            sums[i] = Sum(sums[i] + r[i]);
    }
    const Sum half = Sum(width / 2);
    const bool fixedIntensity = std::abs(intensity) < 31.0f;
    const std::int16_t k1024 = fixedIntensity ? std::int16_t(std::lround(intensity * 1024.0f)) : 0;
    for (int y = 0; y < h; ++y) {
        std::uint8_t *__restrict out = dst.pixels + std::size_t(y) * dst.stride + b0;
        std::uint8_t *__restrict target = original ? blurred : out;
        if constexpr (sizeof(Sum) == 2) {
            for (int i = 0; i < n; ++i)
                target[i] = std::uint8_t((std::uint32_t(std::uint16_t(sums[i] + half)) * mul16) >> 16);
        } else {
            for (int i = 0; i < n; ++i)
                target[i] = std::uint8_t((sums[i] * mul24 + (1u << 23)) >> 24);
        }
        if (original) {
            const std::uint8_t *__restrict o = original->pixels + std::size_t(y) * original->stride + b0;
            if (fixedIntensity) {
                // k in 1/1024 steps: 16 × 16-bit products, all in SIMD lanes.
                for (int i = 0; i < n; ++i) {
                    const std::int16_t d = std::int16_t(int(o[i]) - int(blurred[i]));
                    int v = int(blurred[i]) + ((std::int32_t(d) * std::int32_t(k1024) + 512) >> 10);
                    v = v < 0 ? 0 : v;
                    v = v > 255 ? 255 : v;
                    out[i] = std::uint8_t(v);
                }
            } else {
                for (int i = 0; i < n; ++i) {
                    const float b = float(blurred[i]);
                    const float v = std::clamp(b + intensity * (float(o[i]) - b), 0.0f, 255.0f);
                    out[i] = std::uint8_t(int(v + 0.5f));
                }
            }
        }
        const std::uint8_t *__restrict add = row(y + radius + 1);
        const std::uint8_t *__restrict sub = row(y - radius);
        for (int i = 0; i < n; ++i)
            sums[i] = Sum(sums[i] + add[i] - sub[i]);
    }
}

void verticalPass(BoxBlurSource src, BoxBlurTarget dst, int rowBytes, int h, int radius, const BoxBlurSource *original,
                  float intensity)
{
    // Column ranges of whole cache lines; every range sees all rows.
    parallelRanges((rowBytes + 63) / 64, 8, [&](int c0, int c1) {
        const int b0 = c0 * 64;
        const int n = std::min(rowBytes, c1 * 64) - b0;
        if (2 * radius + 1 <= 257)
            verticalColumns<std::uint16_t>(src, dst, h, radius, original, intensity, b0, n);
        else
            verticalColumns<std::uint32_t>(src, dst, h, radius, original, intensity, b0, n);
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
