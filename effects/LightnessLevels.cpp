// Built with -fno-math-errno -fno-trapping-math (see CMakeLists.txt).
#include "effects/LightnessLevels.h"

#include "effects/ColourAdjustments.h"
#include "effects/EffectWorkers.h"
#include "effects/Planes.h"
#include "base/SimdClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace effects {

namespace {

// 8-bit sRGB to linear light, and linear light back through its square
// root (finer steps in the shadows, where sRGB is steepest) to 8 bits.
constexpr int kEncodeSteps = 4096;
struct Transfer {
    std::array<float, 256> decode;
    std::array<std::int32_t, kEncodeSteps + 1> encode;
    Transfer()
    {
        for (int v = 0; v < 256; ++v)
            decode[std::size_t(v)] = srgbToLinear(float(v) / 255.0f);
        for (int i = 0; i <= kEncodeSteps; ++i) {
            const double root = double(i) / kEncodeSteps;
            encode[std::size_t(i)] = std::int32_t(std::lround(255.0 * linearToSrgb(float(root * root))));
        }
    }
};
const Transfer &transfer()
{
    static const Transfer t;
    return t;
}

// ∛x for x ≥ 0 in plain arithmetic (a bit-level first guess, then Newton
// steps), so that the loop becomes SIMD.
__attribute__((always_inline)) inline float simdCbrt(float x)
{
    x = x > 1e-12f ? x : 1e-12f;
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    bits = bits / 3 + 0x2a514067u;
    float y;
    __builtin_memcpy(&y, &bits, 4);
    // Two steps from a guess within 3 %: within 0.1 %, then 1e-6.
    y = (2.0f * y + x * simdReciprocal(y * y)) * (1.0f / 3.0f);
    y = (2.0f * y + x * simdReciprocal(y * y)) * (1.0f / 3.0f);
    return y;
}

// The cube roots of the cone responses of linear RGB, and Oklab's
// lightness from them (Ottosson 2020).
struct OklabCones {
    float l, m, s;
};
__attribute__((always_inline)) inline OklabCones oklabCones(float r, float g, float b)
{
    return {simdCbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b),
            simdCbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b),
            simdCbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b)};
}
__attribute__((always_inline)) inline float oklabLightness(const OklabCones &c)
{
    return 0.2104542553f * c.l + 0.7936177850f * c.m - 0.0040720468f * c.s;
}

MIRLONDA_VECTOR_CLONES void lightnessRowOf(const std::uint32_t *__restrict in, float *__restrict out, int w,
                                           const float *__restrict decode)
{
    for (int x = 0; x < w; ++x) {
        const std::int32_t p = std::int32_t(in[x] & 0xffffffu);
        const float r = decode[(p >> 16) & 0xff], g = decode[(p >> 8) & 0xff], b = decode[p & 0xff];
        const OklabCones c = oklabCones(r, g, b);
        out[x] = oklabLightness(c);
    }
}

MIRLONDA_VECTOR_CLONES void squaresRow(const float *__restrict in, float *__restrict out, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = in[x] * in[x];
}

// The guide from a row of lightness L, of its surroundings' mean M and of
// their mean square: L + (M − L) · 1 / (1 + u + u²/2 + u³/6) (a Gaussian's
// fall, in arithmetic that becomes SIMD), u = ((M − L)² + variance) / reach².
MIRLONDA_VECTOR_CLONES void guideRowOf(const float *__restrict lightness, float *__restrict around,
                                       const float *__restrict squares, int w, float reach)
{
    const float inverse = 1.0f / reach;
    for (int x = 0; x < w; ++x) {
        const float d = around[x] - lightness[x];
        float var = squares[x] - around[x] * around[x];
        var = var > 0.0f ? var : 0.0f;
        const float u = (d * d + var) * inverse * inverse;
        around[x] = lightness[x] + d * simdReciprocal(1.0f + u * (1.0f + u * (0.5f + u * (1.0f / 6.0f))));
    }
}

MIRLONDA_VECTOR_CLONES void levelsRowOf(const std::uint32_t *__restrict in, std::uint32_t *__restrict out, int w,
                                        float levels, const float *__restrict decode,
                                        const std::int32_t *__restrict encode, const float *__restrict guide)
{
    // Levels at i Δ (i = 0 .. K − 1), borders half-way between.
    const float spacing = 1.0f / (levels - 1.0f), inverse = levels - 1.0f;
    const float sharpness = std::max(kToonStepSharpness * inverse, kToonStepMinimum);
    const float greyScale = 1.0f / kToonGreyChroma;
    for (int x = 0; x < w; ++x) {
        // Signed indices: AVX2 gathers take 32-bit signed offsets.
        const std::int32_t p = std::int32_t(in[x] & 0xffffffu);
        const float r = decode[(p >> 16) & 0xff], g = decode[(p >> 8) & 0xff], b = decode[p & 0xff];
        // Oklab.
        const OklabCones c = oklabCones(r, g, b);
        const float l_ = c.l, m_ = c.m, s_ = c.s;
        const float lightness = oklabLightness(c);
        float ca = 1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_;
        float cb = 0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_;
        // The soft step at the nearest border.
        const float decided = guide[x];
        const float u = decided * inverse;
        const float border = (std::floor(u < 0.0f ? 0.0f : u) + 0.5f) * spacing;
        float t = sharpness * (decided - border);
        t = t < -3.0f ? -3.0f : (t > 3.0f ? 3.0f : t);
        const float t2 = t * t;
        float level = border + 0.5f * spacing * (t * (27.0f + t2) / (27.0f + 9.0f * t2));
        level = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
        // Grey where the relative chroma is low.
        const float chroma = simdSqrt(ca * ca + cb * cb);
        float tint = (chroma * simdReciprocal(lightness + kToonChromaFloor) - kToonGreyChroma) * greyScale;
        tint = tint < 0.0f ? 0.0f : (tint > 1.0f ? 1.0f : tint);
        tint = tint * tint * (3.0f - 2.0f * tint);
        ca *= tint;
        cb *= tint;
        // Back to linear light.
        const float lq = level + 0.3963377774f * ca + 0.2158037573f * cb;
        const float mq = level - 0.1055613458f * ca - 0.0638541728f * cb;
        const float sq = level - 0.0894841775f * ca - 1.2914855480f * cb;
        const float l3 = lq * lq * lq, m3 = mq * mq * mq, s3 = sq * sq * sq;
        float lr = 4.0767416621f * l3 - 3.3077115913f * m3 + 0.2309699292f * s3;
        float lg = -1.2684380046f * l3 + 2.6097574011f * m3 - 0.3413193965f * s3;
        float lb = -0.0041960863f * l3 - 0.7034186147f * m3 + 1.7076373010f * s3;
        // Out of range: the chroma reduced towards the grey of the level.
        const float grey = level * level * level;
        const float hi = lr > lg ? (lr > lb ? lr : lb) : (lg > lb ? lg : lb);
        const float lo = lr < lg ? (lr < lb ? lr : lb) : (lg < lb ? lg : lb);
        // (The reciprocals unconditionally: a bit cast in a branch keeps
        // the loop scalar.)
        const float overFit = (1.0f - grey) * simdReciprocal(hi - grey + 1e-9f);
        const float underFit = grey * simdReciprocal(grey - lo + 1e-9f);
        const float over = hi > 1.0f ? overFit : 1.0f;
        const float under = lo < 0.0f ? underFit : 1.0f;
        const float fit = over < under ? over : under;
        lr = grey + (lr - grey) * fit;
        lg = grey + (lg - grey) * fit;
        lb = grey + (lb - grey) * fit;
        auto byte = [&](float v) {
            v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            return std::uint32_t(encode[std::int32_t(simdSqrt(v) * float(kEncodeSteps) + 0.5f)]);
        };
        out[x] = 0xff000000u | (byte(lr) << 16) | (byte(lg) << 8) | byte(lb);
    }
}

} // namespace

void lightnessRow(const std::uint32_t *in, float *out, int w)
{
    lightnessRowOf(in, out, w, transfer().decode.data());
}

Plane levelGuide(const QImage &picture, int levels, float sigma)
{
    if (levels < 2 || levels >= 256)
        return {};
    const int w = picture.width(), h = picture.height();
    const bool blurs = sigma >= 2.0f;
    Plane lightness(std::size_t(w) * std::size_t(h)), squares0(blurs ? lightness.size() : 0);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float *row = &lightness[std::size_t(y) * w];
            lightnessRow(reinterpret_cast<const std::uint32_t *>(picture.constScanLine(y)), row, w);
            if (blurs)
                squaresRow(row, &squares0[std::size_t(y) * w], w);
        }
    });
    if (!blurs)
        return lightness;
    Plane guide = blurredPlane(lightness, w, h, sigma);
    const Plane squares = blurredPlane(squares0, w, h, sigma);
    const float reach = kToonGuideReach / float(levels - 1);
    parallelRanges(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            guideRowOf(&lightness[std::size_t(y) * w], &guide[std::size_t(y) * w], &squares[std::size_t(y) * w], w, reach);
    });
    return guide;
}

void levelsRow(const std::uint32_t *in, std::uint32_t *out, int w, int levels, const float *guide)
{
    if (levels < 2) {
        for (int x = 0; x < w; ++x)
            out[x] = 0xff808080u;
        return;
    }
    if (levels >= 256) {
        for (int x = 0; x < w; ++x)
            out[x] = 0xff000000u | in[x];
        return;
    }
    const Transfer &t = transfer();
    Plane own;
    if (!guide) {
        own.resize(std::size_t(w));
        lightnessRowOf(in, own.data(), w, t.decode.data());
        guide = own.data();
    }
    levelsRowOf(in, out, w, float(levels), t.decode.data(), t.encode.data(), guide);
}

} // namespace effects
