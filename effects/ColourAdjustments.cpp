// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/ColourAdjustments.h"
#include "effects/Planes.h"

#include "effects/BoxBlur.h"
#include "effects/EffectWorkers.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace effects {

VintageParameters vintageParameters(const NodeImageInformation &record)
{
    // Each value divided by its unit in the settings schema.
    VintageParameters p{};
    p.vignette = record.b_Vignetting() != 0;
    p.vignetteRadius = 1.5f;
    p.vignetteIntensity = inStageUnits<RecordField::f_Vignetting>(record);
    p.brightness = inStageUnits<RecordField::f_Brightness>(record);
    p.contrast = inStageUnits<RecordField::f_Contrast>(record);
    p.saturation = inStageUnits<RecordField::f_Saturation>(record);
    p.gamma = record.b_Gamma() != 0;
    p.gammaPower = inStageUnits<RecordField::f_Gamma>(record);
    p.exposure = record.b_Exposure() != 0;
    p.exposureEV = inStageUnits<RecordField::f_Exposure>(record);
    p.redFactor = double(inStageUnits<RecordField::f_Red_Balance>(record));
    p.greenFactor = double(inStageUnits<RecordField::f_Green_Balance>(record));
    p.blueFactor = double(inStageUnits<RecordField::f_Blue_Balance>(record));
    p.light = record.b_Light() != 0;
    p.highlightAmount = inStageUnits<RecordField::f_Light>(record);
    p.shadowAmount = inStageUnits<RecordField::f_Light>(record);
    return p;
}

float srgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float v)
{
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

namespace {

constexpr int kLinearSteps = 65535; // linear light is carried as 16-bit values

struct TransferTables {
    std::array<float, 256> decode;
    std::vector<std::uint8_t> encode; // 16-bit linear → 8-bit sRGB
    // The same in 32-bit entries: SIMD gathers read 32-bit values only.
    std::vector<std::int32_t> encodeWide;
    TransferTables() : encode(kLinearSteps + 1), encodeWide(kLinearSteps + 1)
    {
        for (int v = 0; v < 256; ++v)
            decode[v] = srgbToLinear(v / 255.0f);
        for (int i = 0; i <= kLinearSteps; ++i) {
            encode[i] = std::uint8_t(std::lround(std::clamp(linearToSrgb(float(i) / kLinearSteps), 0.0f, 1.0f) * 255.0f));
            encodeWide[i] = encode[i];
        }
    }
};

const TransferTables &transfer()
{
    static const TransferTables tables;
    return tables;
}

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; } // NaN → 0

// Everything from the contrast onwards acts on each channel alone, so it is
// one curve per channel:
//   colour controls  v → (v − ½) · contrast + ½ + brightness   (after saturation)
//   gamma            v → v^power (of the magnitude, the sign kept)
//   exposure         v → v · 2^EV
//   colour matrix    v → v · factor
// Values keep their extended range between the steps; the picture is brought
// back into range once, at the end (fitToRange).
float toneCurve(float v, const VintageParameters &p, double factor)
{
    v = (v - 0.5f) * p.contrast + 0.5f + p.brightness;
    if (p.gamma)
        v = v < 0.0f ? -std::pow(-v, p.gammaPower) : std::pow(v, p.gammaPower);
    if (p.exposure)
        v = v * std::exp2(p.exposureEV);
    v = float(double(v) * factor);
    return std::isfinite(v) ? v : 0.0f;
}

// Rec. 709 luminance of linear light, the grey that saturation 0 gives.
constexpr float kLumR = 0.2126f, kLumG = 0.7152f, kLumB = 0.0722f;

constexpr int kCurveSteps = 4096;

// Brings one pixel of linear light back into 0..1 without changing its hue.
// A channel below 0 is lifted by mixing the pixel with its grey. A pixel
// whose largest channel m is above the knee is rolled off towards `ceiling`,
// the brightest value the adjustments make of white, all three channels
// scaled together, so the hue and the saturation stay as they are. The
// roll-off works on ratios of light (stops), as exposure does: with
// x = ln(m / knee), X = ln(ceiling / knee) and Y = ln(1 / knee), the new
// largest channel is knee · e^(x / (1 + a x)), a = 1/Y − 1/X, which leaves
// the knee with slope 1, brings the ceiling to 1 and keeps at least (Y/X)²
// of every local contrast ratio up to white (a curve on linear values, like
// the rational one this replaces, flattens towards 0 there and lays lit
// skin flat). The knee sits at kShoulderStart / ceiling: the higher the
// adjustments push white, the lower the shoulder starts, so that it spreads
// over the stops it has to fit instead of piling them up near white. At the
// default +1.4 stops it starts at 0.19 (a source value of 0.07). A ceiling
// of 1 or less leaves everything up to 1 as it is.
// The scale of the largest channel is tabulated at kFitSteps + 1 points of
// 0..ceiling and read with linear interpolation.
constexpr int kFitSteps = 4096;

struct RangeFit {
    float knee;
    float ceiling;
    float stepsPerUnit;
    std::array<float, kFitSteps + 2> scale; // the factor at m = i / stepsPerUnit
    explicit RangeFit(float top) : knee(kShoulderStart / std::max(top, 1.0f)), ceiling(std::max(top, 1.0f))
    {
        stepsPerUnit = float(kFitSteps) / ceiling;
        for (int i = 0; i <= kFitSteps; ++i) {
            const float m = float(i) / stepsPerUnit;
            scale[std::size_t(i)] = m > 0.0f ? shoulder(m) / m : 1.0f;
        }
        scale[kFitSteps + 1] = scale[kFitSteps];
    }
    // The largest channel after the fit, for m in 0..ceiling.
    float shoulder(float m) const
    {
        if (!(ceiling > 1.0f) || m <= knee)
            return m;
        const double X = std::log(double(ceiling) / knee), Y = std::log(1.0 / knee);
        const double a = 1.0 / Y - 1.0 / X;
        const double x = std::log(double(m) / knee);
        return float(std::min(1.0, knee * std::exp(x / (1.0 + a * x))));
    }
    // Written without branches so that loops calling it become SIMD.
    __attribute__((always_inline)) void operator()(float &r, float &g, float &b) const
    {
        const float lo = std::min(r, std::min(g, b));
        const float grey = kLumR * std::max(r, 0.0f) + kLumG * std::max(g, 0.0f) + kLumB * std::max(b, 0.0f);
        const float t = lo < 0.0f ? (grey > 0.0f ? grey / (grey - lo) : 0.0f) : 1.0f;
        r = grey + t * (r - grey);
        g = grey + t * (g - grey);
        b = grey + t * (b - grey);
        const float m = std::max(r, std::max(g, b));
        // Clamped before the conversion, so that any value (the settings are
        // not bounded) gives an index inside the table.
        const float pos = std::min(std::max(m, 0.0f) * stepsPerUnit, float(kFitSteps));
        const int i = int(pos);
        const float f = pos - float(i);
        const float inside = scale[std::size_t(i)] + f * (scale[std::size_t(i) + 1] - scale[std::size_t(i)]);
        // Beyond the ceiling (saturation can take a channel there) the
        // largest channel becomes white.
        const float k = m >= ceiling ? 1.0f / m : inside;
        r *= k;
        g *= k;
        b *= k;
    }
};

void vintageInto(const QImage &src, QImage &dst, const VintageParameters &p);

} // namespace

QImage vintage(const QImage &image, const VintageParameters &p)
{
    const QImage src = toWorkingFormat(image);
    if (src.isNull())
        return {};
    QImage dst(src.size(), QImage::Format_RGB32);
    vintageInto(src, dst, p);
    return dst;
}

QImage vintage(QImage &&image, const VintageParameters &p)
{
    // Every pixel is read once and then written in the same place, so a
    // picture nobody else holds is adjusted where it is.
    QImage dst = std::move(image);
    if (dst.isNull())
        return {};
    if (dst.format() != QImage::Format_RGB32)
        dst = toWorkingFormat(dst);
    dst.bits(); // detaches if still shared
    vintageInto(dst, dst, p);
    return dst;
}

namespace {

// The common case, curves only, in fixed point: each channel's curve gives
// a 16-bit value of 0..ceiling, the largest of the three picks the common
// scale of the range fit from a table, and the scaled value is encoded. The
// tables hold 32-bit entries and the indices are 32-bit integers, so that
// the look-ups become SIMD gathers.
// The encoded channel of 16-bit value v under the common scale k.
__attribute__((always_inline)) inline std::int32_t scaledChannel(std::int32_t v, float k,
                                                                const std::int32_t *__restrict encode)
{
    const std::int32_t i = std::int32_t(float(v) * k + 0.5f);
    return encode[i < kLinearSteps ? i : kLinearSteps];
}

MIRLONDA_VECTOR_CLONES void curvesRow(const std::uint32_t *__restrict in, std::uint32_t *__restrict out, int w,
                                    const std::int32_t *__restrict red, const std::int32_t *__restrict green,
                                    const std::int32_t *__restrict blue, const float *__restrict scaleOfLargest,
                                    const std::int32_t *__restrict encode)
{
    for (int x = 0; x < w; ++x) {
        const std::int32_t px = std::int32_t(in[x]);
        const std::int32_t r = red[(px >> 16) & 0xff], g = green[(px >> 8) & 0xff], b = blue[px & 0xff];
        const std::int32_t m = std::max(r, std::max(g, b));
        const float k = scaleOfLargest[m >> 4];
        out[x] = 0xff000000u | std::uint32_t((scaledChannel(r, k, encode) << 16) | (scaledChannel(g, k, encode) << 8) |
                                             scaledChannel(b, k, encode));
    }
}

// When the three channels share one rising curve, the largest channel after
// the curve is the curve of the largest one before it, so every output
// channel is a function of two bytes: the channel and the largest channel
// of its pixel, read from a table of 256 × 256 (row: the largest).
MIRLONDA_VECTOR_CLONES void sharedCurveRow(const std::uint32_t *__restrict in, std::uint32_t *__restrict out, int w,
                                         const std::int32_t *__restrict byLargest)
{
    for (int x = 0; x < w; ++x) {
        const std::int32_t px = std::int32_t(in[x]);
        const std::int32_t r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
        const std::int32_t row = std::max(r, std::max(g, b)) << 8;
        out[x] = 0xff000000u | std::uint32_t((byLargest[row | r] << 16) | (byLargest[row | g] << 8) | byLargest[row | b]);
    }
}

// The table of sharedCurveRow for one curve (16-bit values per input byte)
// and the common scale of each largest byte; kept per thread and built anew
// only when the curve changes.
std::shared_ptr<const std::vector<std::int32_t>> sharedCurveTable(const std::int32_t *curve,
                                                                  const float *scaleOfLargest,
                                                                  const std::int32_t *encode)
{
    struct Table {
        std::int32_t curve[256];
        float scale[256];
        std::shared_ptr<const std::vector<std::int32_t>> entries;
    };
    // Adjustments still holding an earlier table keep it: a change of the
    // curve makes a new one.
    thread_local Table kept;
    float scale[256];
    for (int j = 0; j < 256; ++j)
        scale[j] = scaleOfLargest[curve[j] >> 4];
    if (!kept.entries || std::memcmp(kept.curve, curve, sizeof kept.curve) != 0 ||
        std::memcmp(kept.scale, scale, sizeof scale) != 0) {
        std::memcpy(kept.curve, curve, sizeof kept.curve);
        std::memcpy(kept.scale, scale, sizeof scale);
        auto entries = std::make_shared<std::vector<std::int32_t>>(256 * 256, 0);
        // Only channels up to the largest occur.
        for (int j = 0; j < 256; ++j)
            for (int v = 0; v <= j; ++v)
                (*entries)[std::size_t(j) * 256 + v] = scaledChannel(curve[v], scale[j], encode);
        kept.entries = std::move(entries);
    }
    return kept.entries;
}

} // namespace

// Everything the adjustments of one record need for pictures of one size,
// made once: the curves' tables, the range fit, the vignette's geometry.
struct ColourRows::Tables {
    VintageParameters p;
    int w = 0;
    double factors[3];
    bool mixing;
    RangeFit fit;
    // Without vignette and saturation change the per-channel curves see the
    // decoded 8-bit values directly: one table per channel.
    float direct[3][256];
    // Otherwise the curves are sampled at kCurveSteps + 1 points of linear
    // light in 0..1 and read with linear interpolation; values outside are
    // computed.
    std::vector<float> curves[3];
    // Curves alone that never go below 0 run in fixed point: 16-bit values
    // of 0..ceiling, and the fit's common scale tabulated by the largest
    // value's top 12 bits.
    std::int32_t fixed[3][256];
    std::vector<float> scaleOfLargest;
    std::shared_ptr<const std::vector<std::int32_t>> sharedTable;
    bool fixedPoint;
    float cx, cy, vignetteScale;
    bool greyOnly = false;
    std::uint32_t grey[256];

    Tables(const VintageParameters &parameters, QSize size)
        : p(parameters), w(size.width()), factors{p.redFactor, p.greenFactor, p.blueFactor},
          mixing(p.vignette || p.saturation != 1.0f), fit(topOf(p, factors))
    {
        const TransferTables &tf = transfer();
        for (int c = 0; c < 3; ++c) {
            if (!mixing) {
                for (int v = 0; v < 256; ++v)
                    direct[c][v] = toneCurve(tf.decode[v], p, factors[c]);
            } else {
                curves[c].resize(kCurveSteps + 2);
                for (int i = 0; i <= kCurveSteps; ++i)
                    curves[c][i] = toneCurve(float(i) / kCurveSteps, p, factors[c]);
                curves[c][kCurveSteps + 1] = curves[c][kCurveSteps];
            }
        }
        fixedPoint = !mixing;
        for (int c = 0; c < 3 && fixedPoint; ++c)
            for (int v = 0; v < 256; ++v)
                fixedPoint = fixedPoint && direct[c][v] >= 0.0f;
        if (fixedPoint) {
            const float ceiling = fit.ceiling;
            const float unit = float(kLinearSteps) / ceiling;
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < 256; ++v)
                    fixed[c][v] = std::int32_t(std::uint16_t(std::min(direct[c][v], ceiling) * unit + 0.5f));
            scaleOfLargest.resize(4096);
            for (int i = 0; i < 4096; ++i) {
                float m = (float(i) * 16.0f + 8.0f) / unit, g = m, b = m;
                float r = m;
                fit(r, g, b);
                // Output index = value · k: the fit's scale r / m, back to 0..1, in steps.
                scaleOfLargest[std::size_t(i)] = (m > 0.0f ? r / m : 1.0f) / unit * float(kLinearSteps);
            }
            bool shared = true;
            for (int v = 0; v < 256 && shared; ++v)
                shared = fixed[1][v] == fixed[0][v] && fixed[2][v] == fixed[0][v] &&
                         (v == 0 || fixed[0][v] >= fixed[0][v - 1]);
            if (shared)
                sharedTable = sharedCurveTable(fixed[0], scaleOfLargest.data(), tf.encodeWide.data());
        }
        // Vignette: with d the distance from the centre in half-diagonals, the
        // picture is multiplied by max(0, 1 − intensity · (d / radius)²): the
        // centre keeps its brightness and the darkening grows towards the
        // corners (to 0.56 at intensity 1 and radius 1.5, to black at
        // intensity 2.25).
        cx = size.width() * 0.5f;
        cy = size.height() * 0.5f;
        const float halfDiagonal = std::max(1e-6f, std::sqrt(cx * cx + cy * cy));
        const float radius = p.vignetteRadius > 0.0f ? p.vignetteRadius : 1e-6f;
        vignetteScale = 1.0f / (halfDiagonal * radius);
        // Without the vignette and the light step a pixel's result depends
        // on its own channels alone: for a grey pixel, on one byte.
        if (!p.vignette && !p.light) {
            std::uint32_t levels[256];
            for (int v = 0; v < 256; ++v)
                levels[v] = 0xff000000u | std::uint32_t(v) * 0x010101u;
            row(0, levels, grey, 256, nullptr);
            greyOnly = true;
        }
    }

    static float topOf(const VintageParameters &p, const double (&factors)[3])
    {
        // The brightest value the curves make of white sets where the final
        // roll-off ends.
        float top = 0.0f;
        for (double f : factors)
            top = std::max(top, toneCurve(1.0f, p, f));
        return top;
    }

    float curve(int c, float v) const
    {
        if (!(v >= 0.0f && v <= 1.0f))
            return toneCurve(std::isfinite(v) ? v : 0.0f, p, factors[c]);
        const float pos = v * kCurveSteps;
        const int i = std::min(int(pos), kCurveSteps);
        const float t = pos - float(i);
        return curves[c][i] + (curves[c][i + 1] - curves[c][i]) * t;
    }

    // Row y of n pixels: adjusted into `out`, or, with `lin`, as 16-bit
    // linear light for the highlight and shadow step.
    void row(int y, const std::uint32_t *in, std::uint32_t *out, int n, std::uint16_t *lin) const
    {
        const TransferTables &tf = transfer();
        auto to16 = [](float v) { return std::uint16_t(clamp01(v) * kLinearSteps + 0.5f); };
        const float dy = (y + 0.5f - cy) * vignetteScale;
        if (fixedPoint && !lin) {
            if (sharedTable)
                sharedCurveRow(in, out, n, sharedTable->data());
            else
                curvesRow(in, out, n, fixed[0], fixed[1], fixed[2], scaleOfLargest.data(), tf.encodeWide.data());
            return;
        }
        for (int x = 0; x < n; ++x) {
            const std::uint32_t px = in[x];
            const int v[3] = {int((px >> 16) & 0xff), int((px >> 8) & 0xff), int(px & 0xff)};
            float l[3];
            if (!mixing) {
                for (int c = 0; c < 3; ++c)
                    l[c] = direct[c][v[c]];
            } else {
                l[0] = tf.decode[v[0]];
                l[1] = tf.decode[v[1]];
                l[2] = tf.decode[v[2]];
                if (p.vignette) {
                    const float dx = (x + 0.5f - cx) * vignetteScale;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    const float f = std::max(0.0f, 1.0f - p.vignetteIntensity * d * d);
                    for (float &c : l)
                        c *= f;
                }
                if (p.saturation != 1.0f) {
                    // Saturation: grey + s · (colour − grey).
                    const float g = kLumR * l[0] + kLumG * l[1] + kLumB * l[2];
                    for (float &c : l)
                        c = g + p.saturation * (c - g);
                }
                for (int c = 0; c < 3; ++c)
                    l[c] = curve(c, l[c]);
            }
            fit(l[0], l[1], l[2]);
            const std::uint16_t l16[3] = {to16(l[0]), to16(l[1]), to16(l[2])};
            if (lin) {
                lin[3 * x] = l16[0];
                lin[3 * x + 1] = l16[1];
                lin[3 * x + 2] = l16[2];
            } else {
                out[x] = 0xff000000u | (std::uint32_t(tf.encode[l16[0]]) << 16) |
                         (std::uint32_t(tf.encode[l16[1]]) << 8) | tf.encode[l16[2]];
            }
        }
    }
};

namespace {

bool sameAdjustments(const VintageParameters &a, const VintageParameters &b)
{
    auto fields = [](const VintageParameters &p) {
        return std::tie(p.vignette, p.vignetteRadius, p.vignetteIntensity, p.brightness, p.contrast, p.saturation,
                        p.gamma, p.gammaPower, p.exposure, p.exposureEV, p.redFactor, p.greenFactor, p.blueFactor,
                        p.light, p.highlightAmount, p.shadowAmount);
    };
    return fields(a) == fields(b);
}

} // namespace

ColourRows::ColourRows(const VintageParameters &parameters, QSize size)
{
    thread_local std::shared_ptr<const Tables> last;
    thread_local QSize lastSize;
    if (!last || lastSize != size || !sameAdjustments(last->p, parameters)) {
        last = std::make_shared<const Tables>(parameters, size);
        lastSize = size;
    }
    m_tables = last;
}

ColourRows::~ColourRows() = default;

bool ColourRows::byRow() const { return !m_tables->p.light; }

void ColourRows::operator()(int y, const std::uint32_t *in, std::uint32_t *out) const
{
    m_tables->row(y, in, out, m_tables->w, nullptr);
}

const std::uint32_t *ColourRows::ofGrey() const { return m_tables->greyOnly ? m_tables->grey : nullptr; }

QImage adjustedCopy(const QImage &image, const ColourRows &colours)
{
    QImage dst(image.size(), QImage::Format_RGB32);
    parallelRanges(image.height(), 8, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            colours(y, reinterpret_cast<const std::uint32_t *>(image.constScanLine(y)),
                    reinterpret_cast<std::uint32_t *>(dst.scanLine(y)));
    });
    return dst;
}

namespace {

void vintageInto(const QImage &src, QImage &dst, const VintageParameters &p)
{
    const TransferTables &tf = transfer();
    const int w = src.width();
    const int h = src.height();
    const ColourRows rows(p, src.size());
    const ColourRows::Tables &tables = rows.tables();

    // Linear light per channel, 16 bits, for the highlight and shadow step.
    std::vector<std::uint16_t> linear(p.light ? std::size_t(w) * h * 3 : 0);
    const uchar *inBits = src.constBits();
    uchar *outBits = dst.bits();
    const qsizetype inStride = src.bytesPerLine(), outStride = dst.bytesPerLine();

    parallelRanges(h, 8, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            tables.row(y, reinterpret_cast<const std::uint32_t *>(inBits + y * inStride),
                       reinterpret_cast<std::uint32_t *>(outBits + y * outStride), w,
                       p.light ? &linear[std::size_t(y) * w * 3] : nullptr);
    });

    if (p.light) {
        // Highlight and shadow: the tone of the neighbourhood B (the sRGB-
        // encoded luminance, Gaussian-blurred over a fiftieth of the picture's
        // shorter side) sets a gain for each pixel, so local detail keeps its
        // contrast while the broad tones move:
        //   shadows     B₁ = B · (1 + 1.5 · shadow · (1 − B)³)
        //   highlights  B₂ = B₁ · (1 − 0.25 · (1 − highlight) · B₁³)
        // and every channel of linear light is multiplied by (B₂ / B)^2.2.
        // Shadow 0 and highlight 1 give gain 1.
        const int planeStride = (w + 63) / 64 * 64;
        std::vector<std::uint8_t> tone(std::size_t(planeStride) * h), base(std::size_t(planeStride) * h);
        parallelRanges(h, 8, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint16_t *lin = &linear[std::size_t(y) * w * 3];
                std::uint8_t *t = &tone[std::size_t(y) * planeStride];
                for (int x = 0; x < w; ++x) {
                    const float lum = kLumR * lin[3 * x] + kLumG * lin[3 * x + 1] + kLumB * lin[3 * x + 2];
                    t[x] = tf.encode[std::min(kLinearSteps, int(lum + 0.5f))];
                }
            }
        });
        stackedBoxBlur({tone.data(), planeStride}, {base.data(), planeStride}, w, h, 1,
                       boxRadiiForSigma(std::min(w, h) / 50.0));
        float gain[256];
        const float s = p.shadowAmount, hl = p.highlightAmount;
        for (int v = 0; v < 256; ++v) {
            const float b = v / 255.0f;
            const float lift = 1.0f + 1.5f * s * (1.0f - b) * (1.0f - b) * (1.0f - b);
            const float b1 = std::min(1.0f, b * lift);
            const float g = lift * (1.0f - 0.25f * (1.0f - hl) * b1 * b1 * b1);
            gain[v] = (s == 0.0f && hl == 1.0f) ? 1.0f : std::pow(std::max(0.0f, g), 2.2f);
        }
        parallelRanges(h, 8, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint16_t *lin = &linear[std::size_t(y) * w * 3];
                const std::uint8_t *b = &base[std::size_t(y) * planeStride];
                auto *out = reinterpret_cast<std::uint32_t *>(outBits + y * outStride);
                for (int x = 0; x < w; ++x) {
                    const float g = gain[b[x]];
                    float v[3] = {lin[3 * x] * g, lin[3 * x + 1] * g, lin[3 * x + 2] * g};
                    // Over the top all three channels are scaled together.
                    const float m = std::max(v[0], std::max(v[1], v[2]));
                    const float k = m > float(kLinearSteps) ? float(kLinearSteps) / m : 1.0f;
                    std::uint32_t px = 0xff000000u;
                    for (int c = 0; c < 3; ++c)
                        px |= std::uint32_t(tf.encode[int(std::max(0.0f, v[c] * k) + 0.5f)]) << (16 - 8 * c);
                    out[x] = px;
                }
            }
        });
    }
}

} // namespace

} // namespace effects
