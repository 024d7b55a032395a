#include "effects/EffectStages.h"

#include "effects/BoxBlur.h"
#include "effects/EffectWorkers.h"
#include "effects/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

// The record keeps what the sliders show; the schema says what each value is
// divided by on its way to a stage.
CartoonParameters cartoonParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_sharp_Blur_Radius>(record),
            inStageUnits<RecordField::f_sharp_Intensity>(record), record.f_kuwahara_Radius()};
}

ToonParameters toonParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_toon_quantizationLevels>(record),
            inStageUnits<RecordField::f_toon_threshold>(record)};
}

SketchParameters sketchParameters(const NodeImageInformation &record)
{
    return {inStageUnits<RecordField::f_sketch_edgestrength>(record)};
}

QImage toWorkingFormat(const QImage &image)
{
    if (image.isNull())
        return {};
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

namespace {

BoxBlurSource sourceOf(const QImage &image) { return {image.constBits(), int(image.bytesPerLine())}; }
BoxBlurTarget targetOf(QImage &image) { return {image.bits(), int(image.bytesPerLine())}; }

std::array<int, 3> gaussianBoxes(float radius) { return boxRadiiForSigma(double(radius) / 3.0); }

bool isIdentity(const std::array<int, 3> &radii) { return radii[0] == 0 && radii[1] == 0 && radii[2] == 0; }

} // namespace

QImage gaussianBlur(const QImage &image, float radius)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const auto radii = gaussianBoxes(radius);
    if (isIdentity(radii))
        return src.copy();
    QImage dst(src.size(), QImage::Format_RGB32);
    stackedBoxBlur(sourceOf(src), targetOf(dst), src.width(), src.height(), 4, radii);
    return dst;
}

namespace {

// Writes the unsharp mask of `src` (working format) into `dst`, which has
// its size; false, with nothing written, when the mask leaves it unchanged
// (no blur, or intensity 1: blur + k · (image − blur) is then the image).
bool unsharpInto(const QImage &src, QImage &dst, float blurRadius, float intensity)
{
    const auto radii = gaussianBoxes(blurRadius);
    if (isIdentity(radii) || intensity == 1.0f)
        return false;
    stackedBoxUnsharp(sourceOf(src), targetOf(dst), src.width(), src.height(), 4, radii, intensity);
    return true;
}

} // namespace

QImage unsharpMask(const QImage &image, float blurRadius, float intensity)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    QImage dst(src.size(), QImage::Format_RGB32);
    return unsharpInto(src, dst, blurRadius, intensity) ? dst : src.copy();
}

// ---------------------------------------------------------------------------
// Kuwahara

namespace {

// The Kuwahara choice for one row when the spread n·Σv² − Σ(Σv)² fits 32
// bits (radius ≤ 16: the spread is at most 3 · 127.5² · n², and unsigned
// arithmetic wraps back to it exactly). Written as straight array code so the
// compiler turns it into SIMD; the same decision and rounding as
// quadrantSpread and quadrantMean.
MIRLONDA_AVX2_CLONES void pickQuadrants32(const std::uint32_t *__restrict tr, const std::uint32_t *__restrict tg,
                                          const std::uint32_t *__restrict tb, const std::uint32_t *__restrict tq,
                                          const std::uint32_t *__restrict br, const std::uint32_t *__restrict bg,
                                          const std::uint32_t *__restrict bb, const std::uint32_t *__restrict bq, int r,
                                          std::uint32_t n, float inverse, std::uint32_t *__restrict out, int w)
{
    const std::uint32_t half = n / 2;
    for (int x = 0; x < w; ++x) {
        auto spread = [n](std::uint32_t cr, std::uint32_t cg, std::uint32_t cb, std::uint32_t q) {
            return n * q - (cr * cr + cg * cg + cb * cb);
        };
        const std::uint32_t s0 = spread(tr[x], tg[x], tb[x], tq[x]);
        const std::uint32_t s1 = spread(tr[x + r], tg[x + r], tb[x + r], tq[x + r]);
        const std::uint32_t s2 = spread(br[x], bg[x], bb[x], bq[x]);
        const std::uint32_t s3 = spread(br[x + r], bg[x + r], bb[x + r], bq[x + r]);
        std::uint32_t best = s0, cr = tr[x], cg = tg[x], cb = tb[x];
        const bool p1 = s1 < best;
        best = p1 ? s1 : best;
        cr = p1 ? tr[x + r] : cr;
        cg = p1 ? tg[x + r] : cg;
        cb = p1 ? tb[x + r] : cb;
        const bool p2 = s2 < best;
        best = p2 ? s2 : best;
        cr = p2 ? br[x] : cr;
        cg = p2 ? bg[x] : cg;
        cb = p2 ? bb[x] : cb;
        const bool p3 = s3 < best;
        cr = p3 ? br[x + r] : cr;
        cg = p3 ? bg[x + r] : cg;
        cb = p3 ? bb[x + r] : cb;
        const std::uint32_t mr = std::uint32_t(float(std::int32_t(cr + half)) * inverse + 1e-3f);
        const std::uint32_t mg = std::uint32_t(float(std::int32_t(cg + half)) * inverse + 1e-3f);
        const std::uint32_t mb = std::uint32_t(float(std::int32_t(cb + half)) * inverse + 1e-3f);
        out[x] = 0xff000000u | (mr << 16) | (mg << 8) | mb;
    }
}

// Box sums over (r + 1) × (r + 1) windows, one row of windows at a time: the
// sums of r + 1 image rows are kept per column and updated by one row in and
// one row out, and each window row is a running sum along those column
// sums. `Square` holds the sums of r² + g² + b²; 32 bits suffice while
// 3 · 255² · (r + 1)² does not overflow them.
template <typename Square>
void kuwaharaRows(const QImage &src, QImage &dst, int r, int y0, int y1)
{
    const int w = src.width();
    const int h = src.height();
    const int padded = w + 2 * r; // columns −r .. w − 1 + r
    const int windows = w + r;    // windows start at columns −r .. w − 1
    const std::uint64_t n = std::uint64_t(r + 1) * std::uint64_t(r + 1);
    const float inverse = 1.0f / float(n);

    std::vector<std::uint32_t> colR(padded), colG(padded), colB(padded);
    std::vector<Square> colQ(padded);
    const std::size_t ringRows = std::size_t(r) + 1;
    std::vector<std::uint32_t> boxR(ringRows * windows), boxG(ringRows * windows), boxB(ringRows * windows);
    std::vector<Square> boxQ(ringRows * windows);
    std::vector<std::uint32_t> rowIn(padded), rowOut(padded);

    auto padRow = [&](int y, std::uint32_t *out) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(std::clamp(y, 0, h - 1)));
        std::memcpy(out + r, line, std::size_t(w) * 4);
        std::fill(out, out + r, line[0]);
        std::fill(out + r + w, out + padded, line[w - 1]);
    };
    auto square = [](std::uint32_t p) {
        const Square cr = (p >> 16) & 0xff, cg = (p >> 8) & 0xff, cb = p & 0xff;
        return Square(cr * cr + cg * cg + cb * cb);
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
        Square *wq = &boxQ[slot * windows];
        std::uint32_t sr = 0, sg = 0, sb = 0;
        Square sq = 0;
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

        if (b >= y0) {
            // Pixel row y = b: its upper quadrants start at row y − r, its
            // lower ones at row y; the left ones at column x − r (window
            // index x), the right ones at column x (window index x + r).
            const int y = b;
            const std::size_t top = std::size_t(y - y0) % ringRows * windows;
            const std::size_t bottom = slot * windows;
            auto *out = reinterpret_cast<std::uint32_t *>(dst.scanLine(y));
            bool done = false;
            if constexpr (sizeof(Square) == 4) {
                if (r <= 16) {
                    pickQuadrants32(&boxR[top], &boxG[top], &boxB[top], &boxQ[top], &boxR[bottom], &boxG[bottom],
                                    &boxB[bottom], &boxQ[bottom], r, std::uint32_t(n), inverse, out, w);
                    done = true;
                }
            }
            for (int x = 0; x < w && !done; ++x) {
                const std::size_t idx[4] = {top + x, top + x + r, bottom + x, bottom + x + r};
                std::size_t best = idx[0];
                std::int64_t bestSpread = quadrantSpread(boxR[best], boxG[best], boxB[best], boxQ[best], n);
                for (int q = 1; q < 4; ++q) {
                    const std::size_t i = idx[q];
                    const std::int64_t s = quadrantSpread(boxR[i], boxG[i], boxB[i], boxQ[i], n);
                    if (s < bestSpread) {
                        bestSpread = s;
                        best = i;
                    }
                }
                out[x] = 0xff000000u | (quadrantMean(boxR[best], n, inverse) << 16) |
                         (quadrantMean(boxG[best], n, inverse) << 8) | quadrantMean(boxB[best], n, inverse);
            }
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
    return radius <= 0 ? 0 : int(std::min<std::int64_t>(radius, 2 * std::max(size.width(), size.height())));
}

QImage kuwahara(const QImage &image, std::int64_t radius)
{
    const QImage src = toWorkingFormat(image);
    const int r = kuwaharaWorkingRadius(radius, src.size());
    if (src.isNull() || r == 0)
        return src.isNull() ? QImage() : src.copy();
    QImage dst(src.size(), QImage::Format_RGB32);
    parallelRanges(src.height(), 8 * r, [&](int y0, int y1) {
        if (r <= 140)
            kuwaharaRows<std::uint32_t>(src, dst, r, y0, y1);
        else
            kuwaharaRows<std::uint64_t>(src, dst, r, y0, y1);
    });
    return dst;
}

// ---------------------------------------------------------------------------
// Toon and sketch

namespace {

// The luma of one row, at index x + 1 for column x, with the edge values
// repeated at 0 and w + 1.
MIRLONDA_AVX2_CLONES void lumaRow(const std::uint32_t *__restrict line, int *__restrict row, int w)
{
    for (int x = 0; x < w; ++x)
        row[x + 1] = lumaOf(line[x]);
    row[0] = row[1];
    row[w + 1] = row[w];
}

// Sobel gradient of the luma of one row, gx² + gy² with luma in 0..255, from
// the luma rows above, at and below it.
MIRLONDA_AVX2_CLONES void sobelRow(const int *__restrict a, const int *__restrict m, const int *__restrict b,
                                   int *__restrict g2, int w)
{
    for (int x = 0; x < w; ++x) {
        const int gx = (a[x + 2] + 2 * m[x + 2] + b[x + 2]) - (a[x] + 2 * m[x] + b[x]);
        const int gy = (b[x] + 2 * b[x + 1] + b[x + 2]) - (a[x] + 2 * a[x + 1] + a[x + 2]);
        g2[x] = gx * gx + gy * gy;
    }
}

// Runs body(y, g2, out) for every row, g2 the squared Sobel gradient of the
// luma (edges repeated).
template <typename Body>
void forEachGradientRow(const QImage &src, QImage &dst, Body body)
{
    const int w = src.width();
    const int h = src.height();
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<int> store(std::size_t(w + 2) * 3 + std::size_t(w));
        int *rows[3] = {store.data(), store.data() + (w + 2), store.data() + 2 * (w + 2)};
        int *g2 = store.data() + 3 * (w + 2);
        auto fill = [&](int y, int *row) {
            lumaRow(reinterpret_cast<const std::uint32_t *>(src.constScanLine(std::clamp(y, 0, h - 1))), row, w);
        };
        fill(y0 - 1, rows[0]);
        fill(y0, rows[1]);
        for (int y = y0; y < y1; ++y) {
            int *below = rows[(y - y0 + 2) % 3];
            fill(y + 1, below);
            sobelRow(rows[(y - y0) % 3], rows[(y - y0 + 1) % 3], below, g2, w);
            body(y, g2, reinterpret_cast<std::uint32_t *>(dst.scanLine(y)));
        }
    });
}

MIRLONDA_AVX2_CLONES void sketchRow(const int *__restrict g2, std::uint32_t *__restrict out, int w, float scale)
{
    for (int x = 0; x < w; ++x) {
        float v = 1.0f - scale * std::sqrt(float(g2[x]));
        v = v < 0.0f ? 0.0f : v;
        v = v > 1.0f ? 1.0f : v;
        const std::uint32_t g = std::uint32_t(std::int32_t(v * 255.0f + 0.5f));
        out[x] = 0xff000000u | (g * 0x010101u);
    }
}

} // namespace

QImage toon(const QImage &image, float quantizationLevels, float threshold)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    // Edge strength e = |Sobel(luma)| with luma in 0..1; e > threshold is an
    // outline. Compared as squares in luma units of 0..255, where the
    // largest square is 2 · 1020².
    const double t = double(threshold) * 255.0;
    const int limit = threshold < 0.0f ? -1 : t * t < 4e6 ? int(std::floor(t * t)) : 4000000;
    // K = ⌊levels⌋ evenly spaced levels: v → round(v · (K − 1)) / (K − 1).
    // Fewer than two levels leave one, mid-grey.
    std::uint8_t level[256];
    const double k = std::floor(double(quantizationLevels));
    for (int v = 0; v < 256; ++v)
        level[v] = k >= 2.0 ? std::uint8_t(std::lround(std::round(v / 255.0 * (k - 1.0)) / (k - 1.0) * 255.0)) : 128;
    QImage dst(src.size(), QImage::Format_RGB32);
    forEachGradientRow(src, dst, [&](int y, const int *g2, std::uint32_t *out) {
        const auto *in = reinterpret_cast<const std::uint32_t *>(src.constScanLine(y));
        for (int x = 0, w = src.width(); x < w; ++x) {
            const std::uint32_t p = in[x];
            const std::uint32_t q = 0xff000000u | (std::uint32_t(level[(p >> 16) & 0xff]) << 16) |
                                    (std::uint32_t(level[(p >> 8) & 0xff]) << 8) | level[p & 0xff];
            out[x] = g2[x] > limit ? 0xff000000u : q;
        }
    });
    return dst;
}

QImage sketch(const QImage &image, float edgeStrength)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    // Grey = 1 − edgeStrength · e, limited to 0..1, e as in the toon stage.
    const float scale = edgeStrength / 255.0f;
    QImage dst(src.size(), QImage::Format_RGB32);
    forEachGradientRow(src, dst, [&](int, const int *g2, std::uint32_t *out) { sketchRow(g2, out, src.width(), scale); });
    return dst;
}

QImage cartoon(const QImage &image, float blurRadius, float intensity, std::int64_t kuwaharaRadius)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    // A fresh full-size intermediate would cost a page fault per 4 KiB on
    // every frame; one per thread is reused while the size stays the same.
    thread_local QImage sharpened;
    if (sharpened.size() != src.size() || !sharpened.isDetached())
        sharpened = QImage(src.size(), QImage::Format_RGB32);
    if (!unsharpInto(src, sharpened, blurRadius, intensity))
        return kuwahara(src, kuwaharaRadius);
    return kuwahara(sharpened, kuwaharaRadius);
}

} // namespace effects
