#pragma once

#include <QImage>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Pictures and planes of floats: the working format every effect operation
// reads and writes, the Gaussians and resampling they share, and the small
// helpers of their row sweeps. Each function gives the same result whatever
// the number of threads of the shared effect workers (EffectWorkers.h).
namespace effects {

// Every operation takes an image of any format, works on
// QImage::Format_RGB32 (0xffRRGGBB) and returns a new RGB32 image of the same
// pixel size; a null input gives a null image. This is the image in the
// working format (a shallow copy when it already is).
QImage toWorkingFormat(const QImage &image);

// Square root for x ≥ 0 written with plain arithmetic, so that loops using it
// become SIMD (the library call may set errno, which keeps them scalar): a
// bit-level first guess of 1 / √x, Newton steps, which need no division, and
// 1 / √x for x > 0 in plain arithmetic: a bit-level first guess and Newton
// steps. Three steps give a relative error below 1e-6, one (shorter in
// latency) below 0.2 %.
template <int Steps = 3>
__attribute__((always_inline)) inline float simdInverseSqrt(float x)
{
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    bits = 0x5f375a86u - (bits >> 1);
    float y;
    __builtin_memcpy(&y, &bits, 4);
    const float half = 0.5f * x;
    for (int k = 0; k < Steps; ++k)
        y = y * (1.5f - half * y * y);
    return y;
}

// √x = x · (1 / √x), to the same error.
template <int Steps = 3>
__attribute__((always_inline)) inline float simdSqrt(float x)
{
    const float y = simdInverseSqrt<Steps>(x);
    return x > 0.0f ? x * y : 0.0f;
}

// 1 / x for x > 0 in plain arithmetic, for the same reason: a bit-level
// first guess and three Newton steps (relative error below 1e-6), which
// multiply where a division would hold up a SIMD loop.
__attribute__((always_inline)) inline float simdReciprocal(float x)
{
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    bits = 0x7ef311c3u - bits;
    float y;
    __builtin_memcpy(&y, &bits, 4);
    y = y * (2.0f - x * y);
    y = y * (2.0f - x * y);
    y = y * (2.0f - x * y);
    return y;
}

// A plane of floats, rows of width values. Its values are left
// uninitialised on creation: every stage writes all of them before reading,
// and clearing megabytes per frame costs as much as a pass of work.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using Plane = std::vector<float, UninitialisedAllocator<float>>;

// A Gaussian blur of standard deviation radius / 3, so that the radius is
// where the kernel has fallen to about 1 % of its peak. Approximated by three
// stacked box blurs; the cost per pixel does not depend on the radius.
QImage gaussianBlur(const QImage &image, float radius);

// Lightness weights (Rec. 601) of 8-bit channels.
constexpr float kLumaR = 0.299f, kLumaG = 0.587f, kLumaB = 0.114f;
// The lightness (0..255) of a row of w working-format pixels.
void lumaRow(const std::uint32_t *in, float *out, int w);
// Lightness (Rec. 601 weights, 0..255) of every pixel.
Plane lumaPlane(const QImage &image);
// The plane blurred by a Gaussian of standard deviation σ: a direct kernel
// below kSmallSigma; above, the kernel runs on the means of cells of about
// σ / 1.25 pixels a side and the result is enlarged bilinearly. σ up to 0.3
// leaves the plane as it is.
constexpr double kSmallSigma = 2.5;
Plane blurredPlane(const Plane &plane, int w, int h, double sigma);

// The direct Gaussian of blurredPlane's small σ, one row at a time: the
// taps 0..half of its kernel (smallKernel), a row across from values
// readable from −half to w − 1 + half, or a row down from the 2 half + 1 rows
// centred on it.
Plane smallKernel(double sigma);
void kernelRow(const float *padded, float *out, const float *kernel, int half, int w);
void kernelColumns(const float *const *rows, float *out, const float *kernel, int half, int w);

// Runs body(centre, x0, n) over a row of w values whose end values repeat
// `pad` times past either end, without copying the row: centre[j] stands for
// column x0 + j, readable for j from −pad to n + pad − 1. The interior reads
// the row in place; only the two ends read small padded copies.
template <typename Body>
void overPaddedRow(const float *row, int w, int pad, Body body)
{
    std::vector<float> spare;
    float local[3 * 16];
    auto fill = [&](int first, int count) {
        float *buf = local;
        if (count > int(std::size(local))) {
            spare.resize(std::size_t(count));
            buf = spare.data();
        }
        for (int i = 0; i < count; ++i)
            buf[i] = row[std::clamp(first + i, 0, w - 1)];
        return buf;
    };
    if (w <= 4 * pad) {
        body(fill(-pad, w + 2 * pad) + pad, 0, w);
        return;
    }
    body(fill(-pad, 3 * pad) + pad, 0, pad);
    body(row + pad, pad, w - 2 * pad);
    body(fill(w - 2 * pad, 3 * pad) + pad, w - pad, pad);
}

// Cells: sums[x] += row[x]; the means of the cells of f columns across a
// row of w column sums over `rows` rows (the last cell may be narrower);
// and the mean of every f × f cell of a plane.
void addRow(float *sums, const float *row, int w);
void cellRow(const float *sums, int w, int f, int rows, float *out, int sw);
Plane shrunk(const Plane &plane, int w, int h, int f, int sw, int sh);

// Where a full-size position falls between two cells or pixels of a
// smaller picture: the first and the weight of the second.
struct Tap {
    int first;
    float t;
};
// Between the centres of the cells of size f (clamped to the end cells).
Tap tapFor(int p, int f, int cells);
// Between the pixel centres of a picture `cells` wide enlarged to `size`,
// both kept inside the picture.
Tap enlargedTap(int p, int cells, int size);
// One row of cells enlarged to w values with the taps of every column, and
// two rows mixed: out = a + (b − a) t.
void enlargeRow(const float *cells, int sw, const Tap *taps, float *out, int w);
void lerpRows(const float *a, const float *b, float t, float *out, int w);

// The picture at half size, each pixel the rounded mean of a 2 × 2 cell (a
// last odd row or column is left out).
QImage halved(const QImage &src);
// Two rows of a small picture mixed (weight t of the second) into planar
// channels, and such a row enlarged bilinearly across to w pixels with the
// first pixels and weights of every column.
void mixRows(const std::uint32_t *a, const std::uint32_t *b, float t, float *red, float *green, float *blue, int sw);
void widenRow(const float *red, const float *green, const float *blue, const std::int32_t *first,
              const float *weight, std::uint32_t *out, int w);
// A row of a picture enlarged to exactly twice its size, in whole numbers
// (the weights are quarters); `mixed` has room for 3 · (sw + 2) values.
void enlargeTwiceRow(const std::uint32_t *a, const std::uint32_t *b, float t, std::uint16_t *mixed,
                     std::uint32_t *out, int sw);

// The picture scaled to `size`: where it shrinks on both axes, each pixel
// the mean of the area of the picture it covers (down, then across, with
// weights in 256ths: within 1.5 levels of the exact mean), in SIMD on the
// effect workers; any other size by Qt's smooth scaling. The preview's
// looks are scaled this way.
QImage scaledDown(const QImage &image, QSize size);

// Repeats the end values of a row of w values `pad` times past either end.
template <typename T>
void repeatEnds(T *row, int w, int pad)
{
    for (int k = 1; k <= pad; ++k) {
        row[-k] = row[0];
        row[w - 1 + k] = row[w - 1];
    }
}

} // namespace effects
