// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/TemporalSteadying.h"

#include "effects/EffectWorkers.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace effects {

namespace {

// The change of every pixel of a row, the mean of its channels' absolute
// differences (a change of colour at the same lightness counts too); the
// count of pixels that changed less than kSteadyingStill is returned.
MIRLONDA_VECTOR_CLONES int changeRow(const std::uint32_t *__restrict a, const std::uint32_t *__restrict b,
                                     float *__restrict out, int w)
{
    int still = 0;
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = a[x], q = b[x];
        auto difference = [](std::uint32_t u, std::uint32_t v) {
            const int d = int(u & 0xff) - int(v & 0xff);
            return d < 0 ? -d : d;
        };
        const int sum = difference(p >> 16, q >> 16) + difference(p >> 8, q >> 8) + difference(p, q);
        out[x] = float(sum) * (1.0f / 3.0f);
        still += sum < int(3.0f * kSteadyingStill) ? 1 : 0;
    }
    return still;
}

// The blend weight of every pixel of a row from the change of the rows
// above, at and below it: `share` · (1 − smoothstep of the 3 × 3 mean).
// `columns` has room for w + 2 values (the row's ends repeated).
MIRLONDA_VECTOR_CLONES void weightRow(const float *__restrict above, const float *__restrict at,
                                      const float *__restrict below, float *__restrict columns,
                                      float *__restrict weight, int w, float share)
{
    float *c = columns + 1;
    for (int x = 0; x < w; ++x)
        c[x] = above[x] + at[x] + below[x];
    c[-1] = c[0];
    c[w] = c[w - 1];
    constexpr float scale = 1.0f / (9.0f * (kSteadyingChange - kSteadyingGrain));
    constexpr float offset = kSteadyingGrain / (kSteadyingChange - kSteadyingGrain);
    for (int x = 0; x < w; ++x) {
        float t = (c[x - 1] + c[x] + c[x + 1]) * scale - offset;
        t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
        weight[x] = share * (1.0f - t * t * (3.0f - 2.0f * t));
    }
}

// sums += weight · the channels of a row; the weights go into sums[3].
MIRLONDA_VECTOR_CLONES void addRow(const std::uint32_t *__restrict row, const float *__restrict weight,
                                   float *__restrict red, float *__restrict green, float *__restrict blue,
                                   float *__restrict total, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = row[x];
        const float k = weight[x];
        red[x] += k * float((p >> 16) & 0xff);
        green[x] += k * float((p >> 8) & 0xff);
        blue[x] += k * float(p & 0xff);
        total[x] += k;
    }
}

// The blend of a row: (frame + the weighted sums) / (1 + the weights).
// Where every weight is 0 that is the frame's pixel exactly.
MIRLONDA_VECTOR_CLONES void blendRow(const std::uint32_t *__restrict frame, const float *__restrict red,
                                     const float *__restrict green, const float *__restrict blue,
                                     const float *__restrict total, std::uint32_t *__restrict out, int w)
{
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = frame[x];
        const float share = 1.0f / (1.0f + total[x]);
        auto channel = [&](std::uint32_t own, float sum) {
            return std::uint32_t(std::int32_t((float(own) + sum) * share + 0.5f));
        };
        out[x] = 0xff000000u | (channel((p >> 16) & 0xff, red[x]) << 16) | (channel((p >> 8) & 0xff, green[x]) << 8)
                 | channel(p & 0xff, blue[x]);
    }
}

float smoothstep(float low, float high, float x)
{
    const float t = std::clamp((x - low) / (high - low), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

const std::uint32_t *rowOf(const QImage &image, int y)
{
    return reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
}

} // namespace

QImage steadied(const QImage &frame, std::span<const QImage> previous)
{
    const QImage src = toWorkingFormat(frame);
    if (src.isNull())
        return {};
    const int w = src.width(), h = src.height();
    std::array<QImage, kSteadyingFrames> earlier;
    int count = 0;
    for (const QImage &p : previous.first(std::min<std::size_t>(previous.size(), kSteadyingFrames)))
        if (!p.isNull() && p.size() == src.size())
            earlier[std::size_t(count++)] = toWorkingFormat(p);
    if (count == 0)
        return src;

    // Only a still camera is steadied: where most of the picture moved (a
    // moving camera, a cut) the frame is taken as it is, also where it
    // happens to resemble the frame before. The share of still pixels is
    // counted on every kShareRowStep-th row, row by row, so that the sum
    // does not depend on how the rows are shared out.
    constexpr int kShareRowStep = 4;
    const int sampled = (h + kShareRowStep - 1) / kShareRowStep;
    std::array<std::vector<int>, kSteadyingFrames> stillRows;
    for (int i = 0; i < count; ++i)
        stillRows[std::size_t(i)].resize(std::size_t(sampled));
    parallelRanges(sampled, 4, [&](int j0, int j1) {
        std::vector<float> scratch(static_cast<std::size_t>(w));
        for (int i = 0; i < count; ++i)
            for (int j = j0; j < j1; ++j)
                stillRows[std::size_t(i)][std::size_t(j)] =
                    changeRow(rowOf(src, j * kShareRowStep), rowOf(earlier[std::size_t(i)], j * kShareRowStep),
                              scratch.data(), w);
    });
    std::array<float, kSteadyingFrames> share{};
    bool any = false;
    for (int i = 0; i < count; ++i) {
        std::int64_t still = 0;
        for (int n : stillRows[std::size_t(i)])
            still += n;
        share[std::size_t(i)] =
            smoothstep(kSteadyingMovingShare, kSteadyingStillShare, float(double(still) / (double(w) * double(sampled))));
        any = any || share[std::size_t(i)] > 0.0f;
    }
    if (!any)
        return src;

    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(h, 16, [&](int y0, int y1) {
        // The change rows around the row being blended, three per earlier
        // frame, each made once per range: row r is kept in slot r mod 3.
        std::vector<float> buffer(std::size_t(w) * (6 + 3 * kSteadyingFrames) + 2);
        float *columns = buffer.data(), *weight = columns + w + 2, *red = weight + w, *green = red + w,
              *blue = green + w, *total = blue + w, *rings = total + w;
        std::array<std::array<int, 3>, kSteadyingFrames> held;
        for (auto &rows : held)
            rows.fill(-1);
        auto changeOf = [&](int i, int r) {
            float *row = rings + (std::size_t(i) * 3 + std::size_t(r % 3)) * std::size_t(w);
            int &kept = held[std::size_t(i)][std::size_t(r % 3)];
            if (kept != r) {
                changeRow(rowOf(src, r), rowOf(earlier[std::size_t(i)], r), row, w);
                kept = r;
            }
            return row;
        };
        for (int y = y0; y < y1; ++y) {
            std::fill(red, red + 4 * std::size_t(w), 0.0f);
            bool blended = false;
            for (int i = 0; i < count; ++i) {
                if (share[std::size_t(i)] <= 0.0f)
                    continue;
                const float *above = changeOf(i, std::max(0, y - 1)), *at = changeOf(i, y),
                            *below = changeOf(i, std::min(h - 1, y + 1));
                weightRow(above, at, below, columns, weight, w, share[std::size_t(i)]);
                if (std::any_of(weight, weight + w, [](float k) { return k > 0.0f; })) {
                    addRow(rowOf(earlier[std::size_t(i)], y), weight, red, green, blue, total, w);
                    blended = true;
                }
            }
            auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
            if (blended)
                blendRow(rowOf(src, y), red, green, blue, total, out, w);
            else
                std::memcpy(out, rowOf(src, y), std::size_t(w) * 4);
        }
    });
    return dst;
}

} // namespace effects
