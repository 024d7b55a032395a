#include "effects/AnisotropicKuwahara.h"
#include "effects/BoxBlur.h"
#include "effects/ColourAdjustments.h"
#include "effects/BoxBlur.h"
#include "effects/ColourAdjustments.h"
#include "effects/Kuwahara.h"
#include "effects/Looks.h"
#include "effects/Planes.h"
#include "effects/UnsharpMask.h"
#include "effects/ReferenceFilters.h"
#include "test_effects_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

using namespace effects_test;

namespace {

double greyStdDev(const QImage &image)
{
    double sum = 0.0, sq = 0.0;
    const int n = image.width() * image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double v = qGreen(image.pixel(x, y));
            sum += v;
            sq += v * v;
        }
    return std::sqrt(sq / n - (sum / n) * (sum / n));
}

// The largest difference of any channel between two images of one size,
// leaving out a margin along the edges.
int maxChannelDifference(const QImage &a, const QImage &b, int margin = 0)
{
    int worst = 0;
    for (int y = margin; y < a.height() - margin; ++y)
        for (int x = margin; x < a.width() - margin; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

TEST(Kuwahara, FlattensANoisyFlatPatch)
{
    const QImage in = noisyFlat(64, 64, 128, 30, 1);
    const QImage out = effects::kuwahara(in, 4);
    EXPECT_LT(greyStdDev(out), greyStdDev(in) / 3.0);
}

TEST(Kuwahara, KeepsASharpStepEdge)
{
    const QImage in = stepEdge(40, 20, qRgb(30, 60, 90), qRgb(220, 180, 140));
    EXPECT_EQ(effects::kuwahara(in, 5), in);
}

TEST(Kuwahara, MatchesTheDirectReferenceForSeveralRadii)
{
    // Sizes smaller than the radius exercise the repeated edges.
    struct Case {
        int w, h, radius;
    };
    for (const Case c : {Case{33, 21, 1}, Case{33, 21, 2}, Case{40, 37, 6}, Case{7, 5, 6}, Case{50, 45, 11}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r=" << c.radius);
        const QImage in = randomImage(c.w, c.h, std::uint32_t(c.radius));
        EXPECT_EQ(effects::kuwahara(in, c.radius), effects::reference::kuwahara(in, c.radius));
    }
    const QImage in = randomImage(12, 9, 99);
    EXPECT_EQ(effects::kuwahara(in, 0), in);
    EXPECT_EQ(effects::kuwahara(in, -3), in);
}

// The cartoon look's anisotropic Kuwahara stage. Radii 1 and 2 run at full
// size; larger ones on reduced cells (2 pixels a side for radius 3 and 4,
// 3 for 5 and 6, 6 for 11), enlarged again by the guided mix.
TEST(AnisotropicKuwahara, KeepsTheSizeAndLeavesRadiusZeroAlone)
{
    for (QSize size : {QSize(1, 1), QSize(2, 3), QSize(37, 23), QSize(5, 64)})
        for (int r : {1, 2, 4, 6, 11, 40}) {
            const QImage in = randomImage(size.width(), size.height(), std::uint32_t(r));
            EXPECT_EQ(effects::anisotropicKuwahara(in, r).size(), size) << size.width() << "x" << size.height() << " r=" << r;
        }
    const QImage in = randomImage(12, 9, 99);
    EXPECT_EQ(effects::anisotropicKuwahara(in, 0), in);
    EXPECT_EQ(effects::anisotropicKuwahara(in, -3), in);
    EXPECT_TRUE(effects::anisotropicKuwahara(QImage(), 6).isNull());
}

TEST(AnisotropicKuwahara, FlattensGrainAndKeepsStepEdgesSharp)
{
    for (int r : {3, 6}) {
        const QImage noise = noisyFlat(64, 64, 128, 30, 1);
        EXPECT_LT(greyStdDev(effects::anisotropicKuwahara(noise, r)), greyStdDev(noise) / 3.0) << r;
    }
    // Vertical, horizontal and diagonal steps of 190 levels, the edge at
    // every position within the reduced cells (widths 40 to 43). Next to
    // the edge a pixel may be mixed with the other side but stays nearer its
    // own; from 1.5 pixels on it keeps its colour to within a sixth of the
    // step (a quarter where the cells are 6 pixels wide): the step is not
    // spread over the cells.
    const QRgb dark = qRgb(30, 60, 90), light = qRgb(220, 180, 140);
    for (int r : {2, 4, 6, 11})
        for (int w = 40; w < 44; ++w)
            for (int direction = 0; direction < 3; ++direction) {
                SCOPED_TRACE(testing::Message() << "r=" << r << " w=" << w << " direction " << direction);
                const int h = 36;
                auto distance = [&](int x, int y) {
                    const double px = x + 0.5 - w / 2.0, py = y + 0.5 - h / 2.0;
                    return direction == 0 ? px : direction == 1 ? py : (px + py) / std::sqrt(2.0);
                };
                const QImage in = makeImage(w, h, [&](int x, int y) { return distance(x, y) < 0 ? dark : light; });
                const QImage out = effects::anisotropicKuwahara(in, r);
                int nearEdge = 0, away = 0;
                // The diagonal meets the picture's edges, where the window
                // is cut off: left out.
                const int margin = direction == 2 ? 2 * r : 0;
                for (int y = margin; y < h - margin; ++y)
                    for (int x = margin; x < w - margin; ++x) {
                        const QRgb a = in.pixel(x, y), b = out.pixel(x, y);
                        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                std::abs(qBlue(a) - qBlue(b))});
                        (std::fabs(distance(x, y)) < 1.5 ? nearEdge : away) =
                            std::max(std::fabs(distance(x, y)) < 1.5 ? nearEdge : away, d);
                    }
                EXPECT_LT(nearEdge, 95);
                EXPECT_LE(away, r <= 6 ? 32 : 48);
            }
}

TEST(AnisotropicKuwahara, SmoothsAlongFineStripesInsteadOfAcrossThem)
{
    // Grainy stripes 16 pixels apart at 30°: the windows stretch along the
    // stripes, so the grain goes and the stripes keep their shape and much
    // of their contrast, where square windows of the same radius break
    // them up.
    const double period = 16.0, angle = 0.5;
    auto stripe = [&](int x, int y) { return 50.0 * std::sin((x * std::cos(angle) + y * std::sin(angle)) * 2.0 * M_PI / period); };
    std::mt19937 rng(3);
    const QImage in = makeImage(160, 120, [&](int x, int y) {
        const int v = std::clamp(int(128 + stripe(x, y)) + int(rng() % 41) - 20, 0, 255);
        return qRgb(v, v, v);
    });
    for (int r : {4, 6}) {
        SCOPED_TRACE(r);
        const QImage out = effects::anisotropicKuwahara(in, r);
        double both = 0.0, clean = 0.0, kept = 0.0;
        for (int y = 16; y < 104; ++y)
            for (int x = 16; x < 144; ++x) {
                const double c = stripe(x, y), o = qGreen(out.pixel(x, y)) - 128.0;
                both += o * c;
                clean += c * c;
                kept += o * o;
            }
        EXPECT_GT(both / std::sqrt(clean * kept), 0.97); // follows the stripes
        EXPECT_GT(both / clean, 0.5);                     // with much of their contrast
    }
}

TEST(AnisotropicKuwahara, MatchesTheDirectReference)
{
    // Blocks of colour with grain; sizes that leave partial cells at the
    // right and bottom edges.
    std::mt19937 rng(8);
    std::vector<QRgb> blocks(400);
    for (QRgb &b : blocks)
        b = qRgb(rng() & 0xff, rng() & 0xff, rng() & 0xff);
    const QImage in = makeImage(61, 47, [&](int x, int y) {
        const QRgb b = blocks[std::size_t((y / 9) * 20 + x / 11)];
        const int n = int(rng() % 21) - 10;
        return qRgb(qBound(0, qRed(b) + n, 255), qBound(0, qGreen(b) + n, 255), qBound(0, qBlue(b) + n, 255));
    });
    for (int r : {1, 2, 3, 5, 6, 11}) {
        SCOPED_TRACE(r);
        const QImage fast = effects::anisotropicKuwahara(in, r), exact = effects::reference::anisotropicKuwahara(in, r);
        double sum = 0.0;
        for (int y = 0; y < in.height(); ++y)
            for (int x = 0; x < in.width(); ++x) {
                const QRgb a = fast.pixel(x, y), b = exact.pixel(x, y);
                sum += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        // The structure tensor's blur is cut off a little earlier in the
        // fast stage, which turns some windows by a fraction of a degree: a
        // few pixels move by a level or a few.
        EXPECT_LE(maxChannelDifference(fast, exact), 8);
        EXPECT_LT(sum / (in.width() * in.height()), 0.4);
    }
}

TEST(UnsharpMask, TheFastBlurStaysCloseToTheExactGaussian)
{
    // Blocks of random colour: edges at every scale the blur touches.
    std::mt19937 rng(4);
    std::vector<QRgb> blocks(100);
    for (QRgb &b : blocks)
        b = qRgb(rng() & 0xff, rng() & 0xff, rng() & 0xff);
    const QImage in = makeImage(120, 90, [&](int x, int y) { return blocks[(y / 12) * 10 + x / 12]; });
    // The stacked boxes repeat the edges of every pass, the exact kernel only
    // those of the picture, so the corners may differ more.
    for (float radius : {10.0f, 30.0f, 60.0f}) {
        SCOPED_TRACE(radius);
        const QImage fast = effects::gaussianBlur(in, radius), exact = effects::reference::gaussianBlur(in, radius);
        EXPECT_LE(maxChannelDifference(fast, exact, int(radius)), 8);
        EXPECT_LE(maxChannelDifference(fast, exact), 32);
    }
}

TEST(UnsharpMask, BoostsDetailAndLeavesFlatAreasAlone)
{
    // Small radii stack boxes of a single pixel with wider ones.
    const QImage flat = flatImage(30, 20, qRgb(100, 150, 200));
    for (float radius : {1.5f, 2.0f, 3.0f, 4.5f, 30.0f, 200.0f}) {
        EXPECT_EQ(effects::gaussianBlur(flat, radius), flat) << radius;
        EXPECT_EQ(effects::unsharpMask(flat, radius, 8.0f), flat) << radius;
    }
    // Intensity 1 is the picture itself; a larger one spreads a step apart.
    const QImage step = stepEdge(120, 10, qRgb(60, 60, 60), qRgb(200, 200, 200));
    EXPECT_EQ(effects::unsharpMask(step, 30.0f, 1.0f), step);
    const QImage sharp = effects::unsharpMask(step, 30.0f, 3.0f);
    EXPECT_LT(qRed(sharp.pixel(59, 5)), 60);
    EXPECT_GT(qRed(sharp.pixel(60, 5)), 200);
    EXPECT_EQ(qRed(sharp.pixel(0, 5)), 60);
    EXPECT_EQ(qRed(sharp.pixel(119, 5)), 200);
}

// The mask's dark overshoot is drawn as a line: thin, on the dark side of
// the edge, dark at the default intensity and darker with more intensity,
// the same all along the edge; and the cartoon's Kuwahara keeps it.
TEST(UnsharpMask, AnEdgeGetsAThinDarkLineOnItsDarkSide)
{
    const QImage step = stepEdge(120, 40, qRgb(150, 120, 100), qRgb(230, 210, 190));
    auto darkest = [](const QImage &image, int y, int *at) {
        int v = 256;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < v) {
                v = qGray(image.pixel(x, y));
                *at = x;
            }
        return v;
    };
    const QImage sharp = effects::unsharpMask(step, 30.0f, 8.0f);
    int at = 0;
    const int line = darkest(sharp, 20, &at);
    const int dark = qGray(step.pixel(0, 20));
    EXPECT_LT(line, dark * 3 / 4) << "at " << at;
    EXPECT_GE(at, 56);
    EXPECT_LE(at, 59); // on the dark side, next to the edge
    // Thin: five pixels from it the dark side is close to its level again.
    EXPECT_GT(qGray(sharp.pixel(at - 5, 20)), dark - 25);
    for (int y = 0; y < 40; ++y)
        ASSERT_EQ(sharp.pixel(at, y), sharp.pixel(at, 20)) << y;
    int stronger = 0;
    EXPECT_LT(darkest(effects::unsharpMask(step, 30.0f, 12.0f), 20, &stronger), line);
    // Through the Kuwahara of the cartoon the line stays darker than both sides.
    const QImage drawn = effects::cartoon(step, {30.0f, 8.0f, 6});
    EXPECT_LT(darkest(drawn, 20, &at), dark - 20) << "at " << at;
    EXPECT_GE(at, 54);
    EXPECT_LE(at, 60);
}

// Camera noise and faint mottling (detail below the coring) is taken away,
// not sharpened, and draws no line.
TEST(UnsharpMask, NoiseIsFlattenedNotSharpened)
{
    const QImage noisy = noisyFlat(120, 80, 120, 6, 3);
    const QImage out = effects::unsharpMask(noisy, 30.0f, 8.0f);
    auto spread = [](const QImage &image) {
        double sum = 0.0, sum2 = 0.0;
        int n = 0;
        for (int y = 10; y < 70; ++y)
            for (int x = 10; x < 110; ++x) {
                const double v = qGray(image.pixel(x, y));
                sum += v;
                sum2 += v * v;
                ++n;
            }
        const double mean = sum / n;
        return std::sqrt(sum2 / n - mean * mean);
    };
    EXPECT_LE(spread(out), spread(noisy));
    for (int y = 10; y < 70; ++y)
        for (int x = 10; x < 110; ++x)
            ASSERT_GT(qGray(out.pixel(x, y)), 100) << x << "," << y;
}

// Texture of moderate contrast (feathers, fur, compression mottling) has no
// structure that persists along an edge: it is not sharpened, so that it
// neither crawls on video nor costs bits, while a clean edge of the same
// contrast still is.
TEST(UnsharpMask, TextureIsNotSharpenedButEdgesAre)
{
    std::mt19937 rng(7);
    std::vector<int> blotches(40 * 30);
    for (int &b : blotches)
        b = 110 + int(rng() % 41);
    const QImage texture = effects::reference::gaussianBlur(makeImage(120, 90, [&](int x, int y) {
        const int v = blotches[std::size_t(y / 3) * 40 + x / 3];
        return qRgb(v, v, v);
    }), 3.0f);
    auto spread = [](const QImage &image) {
        double sum = 0.0, sum2 = 0.0;
        int n = 0;
        for (int y = 12; y < 78; ++y)
            for (int x = 12; x < 108; ++x, ++n) {
                const double v = qGray(image.pixel(x, y));
                sum += v;
                sum2 += v * v;
            }
        const double mean = sum / n;
        return std::sqrt(sum2 / n - mean * mean);
    };
    EXPECT_LE(spread(effects::unsharpMask(texture, 30.0f, 8.0f)), spread(texture));
    const QImage step = stepEdge(120, 20, qRgb(110, 110, 110), qRgb(160, 160, 160));
    const QImage sharp = effects::unsharpMask(step, 30.0f, 8.0f);
    EXPECT_GT(qRed(sharp.pixel(61, 10)), 160 + 10);
    EXPECT_LT(qRed(sharp.pixel(57, 10)), 110 - 10);
}

TEST(BoxBlur, TheRowBoxGivesTheBytesOfTheWholePlaneBox)
{
    // Widths below and above the radius repeat the ends; radii past the
    // unrolled ones and wider than 257 values take the general sums.
    struct Case {
        int w, h, radius;
    };
    for (const Case c : {Case{37, 23, 1}, Case{37, 23, 2}, Case{64, 9, 4}, Case{5, 11, 3}, Case{50, 40, 7},
                         Case{300, 6, 130}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r=" << c.radius);
        std::mt19937 rng(std::uint32_t(c.radius));
        std::vector<std::uint8_t> plane(std::size_t(c.w) * c.h), whole(plane.size()), rows(plane.size());
        // Mostly zero with bursts, as ink is.
        for (std::uint8_t &v : plane)
            v = rng() % 3 == 0 ? std::uint8_t(rng() & 0xff) : 0;
        effects::stackedBoxBlur({plane.data(), c.w}, {whole.data(), c.w}, c.w, c.h, 1, {c.radius, 0, 0});
        const int r = c.radius;
        std::vector<std::uint8_t> padded(std::size_t(c.w + 2 * r)), across(plane.size());
        for (int y = 0; y < c.h; ++y) {
            for (int x = -r; x < c.w + r; ++x)
                padded[std::size_t(x + r)] = plane[std::size_t(y) * c.w + std::clamp(x, 0, c.w - 1)];
            effects::boxAcross(padded.data() + r, &across[std::size_t(y) * c.w], c.w, r);
        }
        std::vector<const std::uint8_t *> window(std::size_t(2 * r + 1));
        for (int y = 0; y < c.h; ++y) {
            for (int k = -r; k <= r; ++k)
                window[std::size_t(k + r)] = &across[std::size_t(std::clamp(y + k, 0, c.h - 1)) * c.w];
            effects::boxDown(window.data(), &rows[std::size_t(y) * c.w], c.w, r);
        }
        EXPECT_EQ(rows, whole);
    }
}

TEST(Toon, DrawsBlackOutlinesAtAStepEdge)
{
    const QImage in = stepEdge(40, 20, qRgb(40, 40, 40), qRgb(200, 200, 200));
    const QImage out = effects::toon(in, {12.0f, 0.49f});
    // Soft at its sides, the outline covers the edge: (nearly) black on its
    // dark side, more ink than colour on its light side.
    const int light = qGray(out.pixel(35, 10));
    for (int y = 0; y < 20; ++y) {
        EXPECT_LT(qGray(out.pixel(19, y)), 40);
        EXPECT_LT(qGray(out.pixel(20, y)), light / 2);
        EXPECT_NE(out.pixel(5, y), qRgb(0, 0, 0));
        EXPECT_NE(out.pixel(35, y), qRgb(0, 0, 0));
    }
    // A threshold far above the edge's contrast draws no outline.
    EXPECT_EQ(effects::toon(in, {256.0f, 20.0f}), in);
}

TEST(Toon, QuantizesLightnessToTheGivenNumberOfLevels)
{
    // A gentle grey ramp, even in perceptual lightness (the cube root of
    // linear light): no outlines, and every lightness present. Away from the
    // short ramps between them, the pixels take exactly K levels, from black
    // to white.
    const QImage ramp = makeImage(1024, 8, [](int x, int) {
        const double l = x / 1023.0;
        const int v = int(std::lround(255.0 * effects::linearToSrgb(float(l * l * l))));
        return qRgb(v, v, v);
    });
    for (float levels : {2.0f, 4.0f, 12.0f, 12.5f}) {
        SCOPED_TRACE(levels);
        const QImage out = effects::toon(ramp, {levels, 0.49f});
        std::set<int> bands;
        for (int x = 8; x < 1016; ++x) {
            const int v = qGray(out.pixel(x, 4));
            if (v == qGray(out.pixel(x - 8, 4)) && v == qGray(out.pixel(x + 8, 4)))
                bands.insert(v);
        }
        EXPECT_EQ(bands.size(), std::size_t(levels)) << ::testing::PrintToString(bands);
        EXPECT_TRUE(bands.count(0) && bands.count(255));
    }
}

TEST(Toon, GrainAtALevelBorderMakesNoPatchesAndStrongEdgesNoHalo)
{
    // Left, a grey at the border between two of twelve levels (Oklab L
    // 5.5 / 11, linear 0.125) with blotchy grain, 8-pixel blocks of ±3:
    // the grain must not choose the level, which would draw patches of both
    // levels (a spread of the result above the grain's). Right, a dark area
    // beside a light one: each keeps its level up to the edge and far from
    // it alike. No outlines (a threshold far above every contrast).
    std::mt19937 random(19);
    std::uniform_int_distribution<int> grain(-3, 3);
    std::vector<int> blocks(24 * 16);
    for (int &b : blocks)
        b = grain(random);
    const int border = int(std::lround(255.0 * effects::linearToSrgb(0.125f)));
    const QImage in = makeImage(448, 128, [&](int x, int y) {
        if (x < 192) {
            const int v = border + blocks[std::size_t((y / 8) * 24 + x / 8)];
            return qRgb(v, v, v);
        }
        return x < 320 ? qRgb(40, 40, 40) : qRgb(200, 200, 200);
    });
    const QImage out = effects::toon(in, {12.0f, 20.0f});
    const auto spread = [](const QImage &image) {
        double sum = 0, squares = 0, n = 0;
        for (int y = 16; y < 112; ++y)
            for (int x = 48; x < 144; ++x) {
                const double v = qGray(image.pixel(x, y));
                sum += v;
                squares += v * v;
                ++n;
            }
        return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
    };
    EXPECT_LT(spread(out), spread(in));
    for (int y = 0; y < 128; y += 16)
        for (int x : {294, 304, 317}) {
            EXPECT_EQ(out.pixel(x, y), out.pixel(256, y)) << x << ", " << y;
            EXPECT_EQ(out.pixel(640 - x, y), out.pixel(384, y)) << 640 - x << ", " << y;
        }
}

TEST(Toon, LevelsKeepTheHueOfASmoothGradient)
{
    // A sky-like gradient of one hue family. Quantizing each channel on its
    // own steps the channels at different places and draws pink and green
    // bands across it; the levels must keep every pixel's hue.
    const QImage sky = makeImage(512, 16, [](int x, int) { return qRgb(30 + x / 6, 60 + x / 4, 120 + x / 4); });
    const QImage out = effects::toon(sky, {12.0f, 0.49f});
    for (int x = 4; x < 508; ++x) {
        const QColor a(sky.pixel(x, 8)), b(out.pixel(x, 8));
        double d = std::fabs(a.hsvHueF() - b.hsvHueF()) * 360.0;
        d = std::min(d, 360.0 - d);
        EXPECT_LT(d, 8.0) << x;
    }
}

TEST(Sketch, FlatPictureIsWhiteAndEdgesAreDark)
{
    const QImage flat = flatImage(20, 10, qRgb(90, 20, 200));
    EXPECT_EQ(effects::sketch(flat, {1.0f}), flatImage(20, 10, qRgb(255, 255, 255)));
    // The line of a step reaches black (within 3 %: its core is narrow and
    // soft) at full strength, and is nearly black at the default strength.
    const QImage step = stepEdge(40, 10, qRgb(0, 0, 0), qRgb(255, 255, 255));
    const auto darkest = [](const QImage &out) {
        int v = 255;
        for (int x = 15; x < 25; ++x)
            v = std::min(v, qGray(out.pixel(x, 5)));
        return v;
    };
    const QImage out = effects::sketch(step, {1.0f});
    EXPECT_LT(darkest(out), 24);
    EXPECT_LE(darkest(effects::sketch(step, {2.5f})), 8);
    EXPECT_EQ(out.pixel(5, 5), qRgb(255, 255, 255));
    // A weaker strength draws the same edge lighter.
    const QImage faint = effects::sketch(stepEdge(40, 10, qRgb(100, 100, 100), qRgb(160, 160, 160)), {0.5f});
    EXPECT_GT(qRed(faint.pixel(20, 5)), 0);
    EXPECT_LT(qRed(faint.pixel(20, 5)), 255);
}

TEST(ScaledDown, EveryPixelIsTheMeanOfTheAreaItCovers)
{
    const QImage in = randomImage(97, 61, 5);
    // Exact area means: pixel (i, j) of a w × h result covers
    // [i sx, (i + 1) sx) × [j sy, (j + 1) sy) of the picture.
    auto exact = [&](QSize size, int i, int j, int shift) {
        const double sx = double(in.width()) / size.width(), sy = double(in.height()) / size.height();
        double sum = 0.0;
        for (int y = int(j * sy); y < std::min(in.height(), int(std::ceil((j + 1) * sy))); ++y)
            for (int x = int(i * sx); x < std::min(in.width(), int(std::ceil((i + 1) * sx))); ++x) {
                const double cx = std::min((i + 1) * sx, x + 1.0) - std::max(i * sx, double(x));
                const double cy = std::min((j + 1) * sy, y + 1.0) - std::max(j * sy, double(y));
                sum += std::max(0.0, cx) * std::max(0.0, cy) * double((in.pixel(x, y) >> shift) & 0xff);
            }
        return sum / (sx * sy);
    };
    for (QSize size : {QSize(97, 61), QSize(48, 30), QSize(55, 35), QSize(20, 61), QSize(1, 1)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage out = effects::scaledDown(in, size);
        ASSERT_EQ(out.size(), size);
        double worst = 0.0;
        for (int j = 0; j < size.height(); ++j)
            for (int i = 0; i < size.width(); ++i)
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::fabs(double((out.pixel(i, j) >> shift) & 0xff) - exact(size, i, j, shift)));
        // Weights in 256ths and the rounding between the two passes.
        EXPECT_LE(worst, 1.5);
    }
    // A flat colour stays exactly that colour; a larger size is still made.
    const QImage flat = effects::scaledDown(flatImage(80, 40, qRgb(201, 17, 96)), QSize(33, 17));
    for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 33; ++i)
            ASSERT_EQ(flat.pixel(i, j), qRgb(201, 17, 96));
    EXPECT_EQ(effects::scaledDown(in, QSize(150, 70)).size(), QSize(150, 70));
}
