#include "effects/EffectStages.h"

#include "effects/BoxBlur.h"
#include "effects/EffectWorkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace effects {

CartoonParameters cartoonParameters(const NodeImageInformation &record)
{
    return {record.f_sharp_Blur_Radius(), record.f_sharp_Intensity(), record.f_kuwahara_Radius()};
}

ToonParameters toonParameters(const NodeImageInformation &record)
{
    return {record.f_toon_quantizationLevels(), record.f_toon_threshold() / 100.0f};
}

SketchParameters sketchParameters(const NodeImageInformation &record)
{
    return {record.f_sketch_edgestrength() / 100.0f};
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

QImage unsharpMask(const QImage &image, float blurRadius, float intensity)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    const auto radii = gaussianBoxes(blurRadius);
    // Without a blur, blur + k · (image − blur) is the image itself.
    if (isIdentity(radii) || intensity == 1.0f)
        return src.copy();
    QImage dst(src.size(), QImage::Format_RGB32);
    stackedBoxUnsharp(sourceOf(src), targetOf(dst), src.width(), src.height(), 4, radii, intensity);
    return dst;
}

// ---------------------------------------------------------------------------
// Kuwahara

namespace {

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
    const double inverse = 1.0 / double(n);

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
            for (int x = 0; x < w; ++x) {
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

// Runs body(y, above, here, below, out) for every row, with the luma of rows
// y − 1, y and y + 1 (edges repeated) in arrays with one repeated value on
// either side, so index x + 1 is column x.
template <typename Body>
void forEachLumaRow(const QImage &src, QImage &dst, Body body)
{
    const int w = src.width();
    const int h = src.height();
    parallelRanges(h, 16, [&](int y0, int y1) {
        std::vector<int> rows[3];
        for (auto &row : rows)
            row.resize(std::size_t(w) + 2);
        auto fill = [&](int y, std::vector<int> &row) {
            const auto *line = reinterpret_cast<const std::uint32_t *>(src.constScanLine(std::clamp(y, 0, h - 1)));
            for (int x = 0; x < w; ++x)
                row[x + 1] = lumaOf(line[x]);
            row[0] = row[1];
            row[w + 1] = row[w];
        };
        fill(y0 - 1, rows[0]);
        fill(y0, rows[1]);
        for (int y = y0; y < y1; ++y) {
            std::vector<int> &above = rows[(y - y0) % 3];
            std::vector<int> &here = rows[(y - y0 + 1) % 3];
            std::vector<int> &below = rows[(y - y0 + 2) % 3];
            fill(y + 1, below);
            body(y, src.constScanLine(y), above.data(), here.data(), below.data(),
                 reinterpret_cast<std::uint32_t *>(dst.scanLine(y)));
        }
    });
}

// Sobel gradient of the luma at column x: gx² + gy², luma in 0..255.
inline int sobelSquared(const int *a, const int *m, const int *b, int x)
{
    const int gx = (a[x + 2] + 2 * m[x + 2] + b[x + 2]) - (a[x] + 2 * m[x] + b[x]);
    const int gy = (b[x] + 2 * b[x + 1] + b[x + 2]) - (a[x] + 2 * a[x + 1] + a[x + 2]);
    return gx * gx + gy * gy;
}

} // namespace

QImage toon(const QImage &image, float quantizationLevels, float threshold)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    // Edge strength e = |Sobel(luma)| with luma in 0..1; e > threshold is an
    // outline. Compared as squares in luma units of 0..255.
    const double t = double(threshold) * 255.0;
    const double limit = threshold < 0.0f ? -1.0 : t * t;
    // K = ⌊levels⌋ evenly spaced levels: v → round(v · (K − 1)) / (K − 1).
    // Fewer than two levels leave one, mid-grey.
    std::uint8_t level[256];
    const double k = std::floor(double(quantizationLevels));
    for (int v = 0; v < 256; ++v)
        level[v] = k >= 2.0 ? std::uint8_t(std::lround(std::round(v / 255.0 * (k - 1.0)) / (k - 1.0) * 255.0)) : 128;
    QImage dst(src.size(), QImage::Format_RGB32);
    forEachLumaRow(src, dst, [&](int, const uchar *line, const int *a, const int *m, const int *b, std::uint32_t *out) {
        const auto *in = reinterpret_cast<const std::uint32_t *>(line);
        for (int x = 0, w = src.width(); x < w; ++x) {
            if (double(sobelSquared(a, m, b, x)) > limit) {
                out[x] = 0xff000000u;
            } else {
                const std::uint32_t p = in[x];
                out[x] = 0xff000000u | (std::uint32_t(level[(p >> 16) & 0xff]) << 16) |
                         (std::uint32_t(level[(p >> 8) & 0xff]) << 8) | level[p & 0xff];
            }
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
    forEachLumaRow(src, dst, [&](int, const uchar *, const int *a, const int *m, const int *b, std::uint32_t *out) {
        for (int x = 0, w = src.width(); x < w; ++x) {
            const float e = std::sqrt(float(sobelSquared(a, m, b, x)));
            const float v = std::clamp(1.0f - scale * e, 0.0f, 1.0f);
            const std::uint32_t g = std::uint32_t(v * 255.0f + 0.5f);
            out[x] = 0xff000000u | (g << 16) | (g << 8) | g;
        }
    });
    return dst;
}

} // namespace effects
