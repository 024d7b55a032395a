// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/BoxBlur.h"

#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

// One horizontal box pass over two rows of C-byte pixels at once (the two
// may be the same row); `padded` holds each row with `radius` repeated
// pixels on either side. With SSE2 the running sums of a four-byte pixel of
// both rows sit in one register as 16-bit lanes (boxes of up to 257 values),
// the mean a multiply-high as in the vertical pass.
template <int C>
void boxRows(const std::uint8_t *const padded[2], std::uint8_t *const out[2], int w, int radius)
{
    if (radius == 0) {
        // A box of one pixel is the row itself.
        for (int row = 0; row < 2; ++row)
            std::memcpy(out[row], padded[row], std::size_t(w) * C);
        return;
    }
#if defined(__SSE2__)
    if (C == 4 && 2 * radius + 1 <= 257) {
        const int width = 2 * radius + 1;
        const __m128i zero = _mm_setzero_si128();
        const __m128i mul = _mm_set1_epi16(std::int16_t(std::uint16_t((65536 + width - 1) / width)));
        const __m128i half = _mm_set1_epi16(std::int16_t(width / 2));
        const std::uint8_t *p0 = padded[0], *p1 = padded[1];
        std::uint8_t *o0 = out[0], *o1 = out[1];
        auto load = [&](int x) {
            std::int32_t v0, v1;
            std::memcpy(&v0, p0 + 4 * x, 4);
            std::memcpy(&v1, p1 + 4 * x, 4);
            return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(v0), _mm_cvtsi32_si128(v1)), zero);
        };
        __m128i s = zero;
        for (int k = 0; k < width; ++k)
            s = _mm_add_epi16(s, load(k));
        for (int x = 0; x < w; ++x) {
            const __m128i mean = _mm_packus_epi16(_mm_mulhi_epu16(_mm_add_epi16(s, half), mul), zero);
            const std::int32_t v0 = _mm_cvtsi128_si32(mean);
            const std::int32_t v1 = _mm_cvtsi128_si32(_mm_srli_si128(mean, 4));
            std::memcpy(o0 + 4 * x, &v0, 4);
            std::memcpy(o1 + 4 * x, &v1, 4);
            s = _mm_sub_epi16(_mm_add_epi16(s, load(x + width)), load(x));
        }
        return;
    }
#endif
    const std::uint32_t mul = reciprocal(radius);
    for (int row = 0; row < 2; ++row) {
        const std::uint8_t *p = padded[row];
        std::uint32_t s[C] = {};
        for (int k = 0; k <= 2 * radius; ++k)
            for (int c = 0; c < C; ++c)
                s[c] += p[k * C + c];
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < C; ++c) {
                out[row][x * C + c] = std::uint8_t((s[c] * mul + (1u << 23)) >> 24);
                s[c] += p[(x + 2 * radius + 1) * C + c] - p[x * C + c];
            }
        }
        if (padded[1] == padded[0])
            break;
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

// The three horizontal passes of every row, from src into dst, two rows at
// a time.
template <int C>
void horizontalPasses(BoxBlurSource src, BoxBlurTarget dst, int w, int h, const std::array<int, 3> &radii)
{
    const int maxRadius = std::max({radii[0], radii[1], radii[2]});
    // Ranges of an even number of rows keep the pairs the same for any
    // number of threads.
    parallelRanges((h + 1) / 2, 8, [&](int pair0, int pair1) {
        const std::size_t paddedBytes = std::size_t(w + 2 * maxRadius + 1) * C, rowBytes = std::size_t(w) * C;
        std::vector<std::uint8_t> store(2 * paddedBytes + 4 * rowBytes);
        std::uint8_t *pad[2] = {store.data(), store.data() + paddedBytes};
        std::uint8_t *a[2] = {pad[1] + paddedBytes, pad[1] + paddedBytes + rowBytes};
        std::uint8_t *b[2] = {a[1] + rowBytes, a[1] + 2 * rowBytes};
        for (int y = 2 * pair0; y < std::min(h, 2 * pair1); y += 2) {
            const int rows = std::min(2, h - y);
            const std::uint8_t *in[2] = {src.pixels + std::size_t(y) * src.stride,
                                         src.pixels + std::size_t(y + rows - 1) * src.stride};
            std::uint8_t *out[2] = {dst.pixels + std::size_t(y) * dst.stride,
                                    dst.pixels + std::size_t(y + rows - 1) * dst.stride};
            // A lone last row is processed as a pair with itself.
            const std::uint8_t *const padIn[2] = {pad[0], rows == 2 ? pad[1] : pad[0]};
            std::uint8_t *const aOut[2] = {a[0], rows == 2 ? a[1] : a[0]};
            std::uint8_t *const bOut[2] = {b[0], rows == 2 ? b[1] : b[0]};
            const std::uint8_t *const aIn[2] = {aOut[0], aOut[1]};
            const std::uint8_t *const bIn[2] = {bOut[0], bOut[1]};
            for (int k = 0; k < rows; ++k)
                padRow<C>(in[k], pad[k], w, radii[0]);
            boxRows<C>(padIn, aOut, w, radii[0]);
            for (int k = 0; k < rows; ++k)
                padRow<C>(aIn[k], pad[k], w, radii[1]);
            boxRows<C>(padIn, bOut, w, radii[1]);
            for (int k = 0; k < rows; ++k)
                padRow<C>(bIn[k], pad[k], w, radii[2]);
            boxRows<C>(padIn, out, w, radii[2]);
        }
    });
}

// The three vertical box passes over a range of byte columns in one sweep
// down the rows: each pass keeps the running sums of its column window and
// the last rows it produced in a small ring, from which the next pass pulls
// the rows it needs, so the intermediate pictures never leave the cache.
// While a box holds at most 257 values its sums fit 16 bits and the mean is a
// 16-bit multiply-high by ⌈65536 / width⌉ (off by at most 0.08 before
// rounding); wider boxes use 32-bit sums and the 24-bit reciprocal.
template <typename Sum>
class VerticalSweep {
public:
    VerticalSweep(BoxBlurSource src, int h, const std::array<int, 3> &radii, int b0, int n)
        : m_src(src), m_h(h), m_b0(b0), m_n(n)
    {
        for (int k = 0; k < 3; ++k) {
            Pass &p = m_pass[k];
            p.radius = radii[k];
            const int width = 2 * p.radius + 1;
            p.mul16 = std::uint32_t((65536 + width - 1) / width);
            p.mul24 = reciprocal(p.radius);
            p.half = Sum(width / 2);
            p.sums.assign(std::size_t(n), Sum(0));
            // A pass's rows are read by the next one from row j − r − 1 to
            // row j + r of it, r the next pass's radius.
            p.ringRows = k < 2 ? 2 * radii[k + 1] + 2 : 1;
            p.ring.resize(std::size_t(p.ringRows) * n);
        }
    }

    // The blurred row y of the last pass; rows must be asked for in order.
    const std::uint8_t *row(int y) { return output(2, y); }

private:
    struct Pass {
        int radius = 0;
        std::uint32_t mul16 = 0, mul24 = 0;
        Sum half = 0;
        std::vector<Sum> sums;
        std::vector<std::uint8_t> ring;
        int ringRows = 1;
        int produced = -1;
    };

    // Row t (edges repeated) of the input of pass k.
    const std::uint8_t *input(int k, int t)
    {
        t = std::clamp(t, 0, m_h - 1);
        if (k == 0)
            return m_src.pixels + std::size_t(t) * m_src.stride + m_b0;
        return output(k - 1, t);
    }

    const std::uint8_t *output(int k, int y)
    {
        Pass &p = m_pass[k];
        while (p.produced < y)
            produce(k, p.produced + 1);
        return &p.ring[std::size_t(y % p.ringRows) * m_n];
    }

    MIRLONDA_VECTOR_CLONES void produce(int k, int j)
    {
        Pass &p = m_pass[k];
        const int n = m_n;
        Sum *__restrict sums = p.sums.data();
        if (j == 0) {
            for (int t = -p.radius; t <= p.radius; ++t) {
                const std::uint8_t *__restrict r = input(k, t);
                for (int i = 0; i < n; ++i)
                    sums[i] = Sum(sums[i] + r[i]);
            }
        } else {
            const std::uint8_t *__restrict add = input(k, j + p.radius);
            const std::uint8_t *__restrict sub = input(k, j - p.radius - 1);
            for (int i = 0; i < n; ++i)
                sums[i] = Sum(sums[i] + add[i] - sub[i]);
        }
        std::uint8_t *__restrict out = &p.ring[std::size_t(j % p.ringRows) * n];
        const Sum half = p.half;
        if constexpr (sizeof(Sum) == 2) {
            const std::uint32_t mul = p.mul16;
            for (int i = 0; i < n; ++i)
                out[i] = std::uint8_t((std::uint32_t(std::uint16_t(sums[i] + half)) * mul) >> 16);
        } else {
            const std::uint32_t mul = p.mul24;
            for (int i = 0; i < n; ++i)
                out[i] = std::uint8_t((sums[i] * mul + (1u << 23)) >> 24);
        }
        p.produced = j;
    }

    BoxBlurSource m_src;
    int m_h, m_b0, m_n;
    Pass m_pass[3];
};

void verticalPasses(BoxBlurSource src, BoxBlurTarget dst, int rowBytes, int h, const std::array<int, 3> &radii)
{
    const bool narrow = 2 * std::max({radii[0], radii[1], radii[2]}) + 1 <= 257;
    // Column ranges of whole cache lines; every range sees all rows.
    parallelRanges((rowBytes + 63) / 64, 8, [&](int c0, int c1) {
        const int b0 = c0 * 64;
        const int n = std::min(rowBytes, c1 * 64) - b0;
        auto sweep = [&](auto &&passes) {
            for (int y = 0; y < h; ++y) {
                const std::uint8_t *blurred = passes.row(y);
                std::uint8_t *out = dst.pixels + std::size_t(y) * dst.stride + b0;
                std::memcpy(out, blurred, std::size_t(n));
            }
        };
        if (narrow)
            sweep(VerticalSweep<std::uint16_t>(src, h, radii, b0, n));
        else
            sweep(VerticalSweep<std::uint32_t>(src, h, radii, b0, n));
    });
}

void run(BoxBlurSource src, BoxBlurTarget dst, int w, int h, int channels, const std::array<int, 3> &radii)
{
    if (w <= 0 || h <= 0)
        return;
    // Beyond twice the picture's size a wider box only repeats edge pixels.
    std::array<int, 3> r = radii;
    for (int &v : r)
        v = std::clamp(v, 0, 2 * std::max(w, h));
    const int rowBytes = w * channels;
    const int stride = (rowBytes + 63) / 64 * 64;
    // A scratch picture kept per calling thread: a fresh one would cost a
    // page fault per 4 KiB on every frame. Uninitialised on purpose, every
    // byte is written before it is read.
    thread_local std::unique_ptr<std::uint8_t[]> scratch;
    thread_local std::size_t scratchBytes = 0;
    const std::size_t imageBytes = std::size_t(stride) * h;
    if (scratchBytes < imageBytes) {
        scratch.reset(new std::uint8_t[imageBytes]);
        scratchBytes = imageBytes;
    }
    const BoxBlurTarget rows{scratch.get(), stride};
    if (channels == 4)
        horizontalPasses<4>(src, rows, w, h, r);
    else
        horizontalPasses<1>(src, rows, w, h, r);
    verticalPasses({rows.pixels, stride}, dst, rowBytes, h, r);
}

} // namespace

namespace {

// The small radii the sweeps use, with the box unrolled so that the loops
// become SIMD.
template <int R>
MIRLONDA_VECTOR_CLONES void boxAcrossFixed(const std::uint8_t *__restrict in, std::uint8_t *__restrict out, int w,
                                         std::uint32_t mul)
{
    for (int x = 0; x < w; ++x) {
        std::uint32_t s = 0;
#pragma GCC unroll 16
        for (int k = -R; k <= R; ++k)
            s += in[x + k];
        out[x] = std::uint8_t((s * mul + (1u << 23)) >> 24);
    }
}

// In 16-bit lanes: the sums fit, and so does the multiplier of a box of
// more than one row.
template <int R>
MIRLONDA_VECTOR_CLONES void boxDownFixed(const std::uint8_t *const *rows, std::uint8_t *__restrict out, int w,
                                       std::uint16_t mul, std::uint16_t half)
{
    const std::uint8_t *__restrict r[2 * R + 1];
    for (int k = 0; k <= 2 * R; ++k)
        r[k] = rows[k];
    for (int x = 0; x < w; ++x) {
        std::uint16_t s = half;
#pragma GCC unroll 16
        for (int k = 0; k <= 2 * R; ++k)
            s = std::uint16_t(s + r[k][x]);
        out[x] = std::uint8_t((std::uint32_t(s) * mul) >> 16);
    }
}

} // namespace

void boxAcross(const std::uint8_t *padded, std::uint8_t *out, int w, int radius)
{
    if (radius <= 0) {
        std::memcpy(out, padded, std::size_t(w));
        return;
    }
    const std::uint32_t mul = reciprocal(radius);
    switch (radius) {
    case 1: return boxAcrossFixed<1>(padded, out, w, mul);
    case 2: return boxAcrossFixed<2>(padded, out, w, mul);
    case 3: return boxAcrossFixed<3>(padded, out, w, mul);
    case 4: return boxAcrossFixed<4>(padded, out, w, mul);
    default: break;
    }
    std::uint32_t s = 0;
    for (int k = -radius; k <= radius; ++k)
        s += padded[k];
    for (int x = 0; x < w; ++x) {
        out[x] = std::uint8_t((s * mul + (1u << 23)) >> 24);
        if (x + 1 < w)
            s += std::uint32_t(padded[x + radius + 1]) - padded[x - radius];
    }
}

void boxDown(const std::uint8_t *const *rows, std::uint8_t *out, int w, int radius)
{
    // As the vertical passes of stackedBoxBlur: while a box holds at most
    // 257 values, (sum + width / 2) · ⌈65536 / width⌉ >> 16; wider ones
    // with the 24-bit reciprocal.
    const int width = 2 * radius + 1;
    const std::uint32_t mul = std::uint32_t((65536 + width - 1) / width), half = std::uint32_t(width / 2);
    switch (radius) {
    case 0: std::memcpy(out, rows[0], std::size_t(w)); return;
    case 1: return boxDownFixed<1>(rows, out, w, std::uint16_t(mul), std::uint16_t(half));
    case 2: return boxDownFixed<2>(rows, out, w, std::uint16_t(mul), std::uint16_t(half));
    case 3: return boxDownFixed<3>(rows, out, w, std::uint16_t(mul), std::uint16_t(half));
    case 4: return boxDownFixed<4>(rows, out, w, std::uint16_t(mul), std::uint16_t(half));
    default: break;
    }
    const bool narrow = width <= 257;
    const std::uint32_t wide = reciprocal(radius);
    for (int x = 0; x < w; ++x) {
        std::uint32_t s = 0;
        for (int k = 0; k < width; ++k)
            s += rows[k][x];
        out[x] = narrow ? std::uint8_t(((s + half) * mul) >> 16) : std::uint8_t((s * wide + (1u << 23)) >> 24);
    }
}

void stackedBoxBlur(BoxBlurSource src, BoxBlurTarget dst, int w, int h, int channels, const std::array<int, 3> &radii)
{
    run(src, dst, w, h, channels, radii);
}

} // namespace effects
