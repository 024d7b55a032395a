// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/Kuwahara.h"

#include "effects/ColourAdjustments.h"
#include "effects/EffectWorkers.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <cstring>
#include <vector>

namespace effects {

namespace {

// The blended colour of every pixel of one row from the box sums of its four
// quadrants: the windows starting r columns to the left (index x) and at the
// pixel (index x + r), of the window rows above (t*) and below (b*).
MIRLONDA_VECTOR_CLONES void blendRow(
    const std::uint32_t *__restrict tr, const std::uint32_t *__restrict tg, const std::uint32_t *__restrict tb,
    const std::uint32_t *__restrict tq, const std::uint32_t *__restrict br, const std::uint32_t *__restrict bg,
    const std::uint32_t *__restrict bb, const std::uint32_t *__restrict bq, int r, float inverse,
    std::uint32_t *__restrict out, int w)
{
    // The sums fit in 31 bits at the working radius (≤ 100), so they are
    // read as signed: AVX2 converts signed integers to floats in one step,
    // unsigned ones only by a long detour.
    auto f = [](std::uint32_t v) { return float(std::int32_t(v)); };
    for (int x = 0; x < w; ++x) {
        out[x] = 0xff000000u | blendQuadrants(f(tr[x]), f(tg[x]), f(tb[x]), f(tq[x]), f(tr[x + r]), f(tg[x + r]),
                                              f(tb[x + r]), f(tq[x + r]), f(br[x]), f(bg[x]), f(bb[x]), f(bq[x]),
                                              f(br[x + r]), f(bg[x + r]), f(bb[x + r]), f(bq[x + r]), inverse);
    }
}

// Sums of r + 1 neighbouring column sums, added directly: for small radii a
// few SIMD passes over a row held in the first-level cache beat the running
// sum, whose every step waits for the one before.
constexpr int kDirectWindowRadius = 8;
MIRLONDA_VECTOR_CLONES void windowSums(const std::uint32_t *__restrict columns, std::uint32_t *__restrict out,
                                     int windows, int r)
{
    for (int t = 0; t < windows; ++t)
        out[t] = columns[t];
    for (int k = 1; k <= r; ++k)
        for (int t = 0; t < windows; ++t)
            out[t] += columns[t + k];
}

// Box sums over (r + 1) × (r + 1) windows, one row of windows at a time: the
// sums of r + 1 image rows are kept per column and updated by one row in and
// one row out, and each window row is a running sum along those column
// sums, the sums of r² + g² + b² among them: 32 bits hold them up to radius
// 147, beyond the working radius.
void kuwaharaRows(const QImage &src, QImage &dst, int r, int y0, int y1, const ColourRows *colours)
{
    const int w = src.width();
    const int h = src.height();
    const int padded = w + 2 * r; // columns −r .. w − 1 + r
    const int windows = w + r;    // windows start at columns −r .. w − 1
    const float inverse = 1.0f / float((r + 1) * (r + 1));

    std::vector<std::uint32_t> colR(padded), colG(padded), colB(padded);
    std::vector<std::uint32_t> colQ(padded);
    const std::size_t ringRows = std::size_t(r) + 1;
    std::vector<std::uint32_t> boxR(ringRows * windows), boxG(ringRows * windows), boxB(ringRows * windows);
    std::vector<std::uint32_t> boxQ(ringRows * windows);
    std::vector<std::uint32_t> rowIn(padded), rowOut(padded);

    auto padRow = [&](int y, std::uint32_t *out) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(std::clamp(y, 0, h - 1)));
        std::memcpy(out + r, line, std::size_t(w) * 4);
        std::fill(out, out + r, line[0]);
        std::fill(out + r + w, out + padded, line[w - 1]);
    };
    auto square = [](std::uint32_t p) {
        const std::uint32_t cr = (p >> 16) & 0xff, cg = (p >> 8) & 0xff, cb = p & 0xff;
        return std::uint32_t(cr * cr + cg * cg + cb * cb);
    };

    for (int y = y0 - r; y <= y0; ++y) {
        padRow(y, rowIn.data());
        for (int k = 0; k < padded; ++k) {
            const std::uint32_t p = rowIn[k];
            colR[k] += (p >> 16) & 0xff;
            colG[k] += (p >> 8) & 0xff;
            colB[k] += p & 0xff;
            colQ[k] += square(p);
        }
    }

    for (int b = y0 - r; b < y1; ++b) {
        // The window row starting at image row b.
        const std::size_t slot = std::size_t(b - (y0 - r)) % ringRows;
        std::uint32_t *wr = &boxR[slot * windows], *wg = &boxG[slot * windows], *wb = &boxB[slot * windows];
        std::uint32_t *wq = &boxQ[slot * windows];
        if (r <= kDirectWindowRadius) {
            windowSums(colR.data(), wr, windows, r);
            windowSums(colG.data(), wg, windows, r);
            windowSums(colB.data(), wb, windows, r);
            windowSums(colQ.data(), wq, windows, r);
        } else {
            std::uint32_t sr = 0, sg = 0, sb = 0;
            std::uint32_t sq = 0;
            for (int k = 0; k <= r; ++k) {
                sr += colR[k];
                sg += colG[k];
                sb += colB[k];
                sq += colQ[k];
            }
            for (int t = 0; t < windows; ++t) {
                wr[t] = sr;
                wg[t] = sg;
                wb[t] = sb;
                wq[t] = sq;
                if (t + r + 1 < padded) {
                    sr += colR[t + r + 1] - colR[t];
                    sg += colG[t + r + 1] - colG[t];
                    sb += colB[t + r + 1] - colB[t];
                    sq += colQ[t + r + 1] - colQ[t];
                }
            }
        }

        if (b >= y0) {
            // Pixel row y = b: its upper quadrants start at row y − r, its
            // lower ones at row y; the left ones at column x − r (window
            // index x), the right ones at column x (window index x + r).
            const int y = b;
            const std::size_t top = std::size_t(y - y0) % ringRows * windows;
            const std::size_t bottom = slot * windows;
            auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
            blendRow(&boxR[top], &boxG[top], &boxB[top], &boxQ[top], &boxR[bottom], &boxG[bottom], &boxB[bottom],
                     &boxQ[bottom], r, inverse, out, w);
            if (colours)
                (*colours)(y, out, out);
        }

        if (b + 1 < y1) {
            // Slide the column sums down one row: in with row b + r + 1,
            // out with row b.
            padRow(b + r + 1, rowIn.data());
            padRow(b, rowOut.data());
            for (int k = 0; k < padded; ++k) {
                const std::uint32_t p = rowIn[k], o = rowOut[k];
                colR[k] += ((p >> 16) & 0xff) - ((o >> 16) & 0xff);
                colG[k] += ((p >> 8) & 0xff) - ((o >> 8) & 0xff);
                colB[k] += (p & 0xff) - (o & 0xff);
                colQ[k] += square(p) - square(o);
            }
        }
    }
}

} // namespace

int kuwaharaWorkingRadius(std::int64_t radius, QSize size)
{
    return radius <= 0 ? 0 : int(std::min<std::int64_t>({radius, 2 * std::int64_t(std::max(size.width(), size.height())), 100}));
}

QImage kuwahara(const QImage &image, std::int64_t radius, const ColourRows *colours)
{
    const QImage src = toWorkingFormat(image);
    const int r = kuwaharaWorkingRadius(radius, src.size());
    if (src.isNull())
        return {};
    if (r == 0)
        return colours ? adjustedCopy(src, *colours) : src.copy();
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(src.height(), 8 * r, [&](int y0, int y1) { kuwaharaRows(src, dst, r, y0, y1, colours); });
    return dst;
}

} // namespace effects
