// Properties of the looks that a viewer notices: flat stays flat, an edge
// gets one centred line, grain draws nothing, hue survives sharpening and
// exposure, and the fast stages agree with the plain references.
#include "effects/AnisotropicKuwahara.h"
#include "effects/ColourAdjustments.h"
#include "effects/EdgeOperator.h"
#include "effects/Looks.h"
#include "effects/Planes.h"
#include "effects/UnsharpMask.h"
#include "effects/FrameEffectChain.h"
#include "effects/ReferenceFilters.h"
#include "test_effects_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace effects_test;

namespace {

double hueOf(QRgb p) { return QColor(p).hsvHueF() * 360.0; }

double hueDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// Darkness (0 white .. 1 black) of the ink in one row of a toon or sketch
// result, against the colour the row would have without ink.
std::vector<double> inkProfile(const QImage &out, int y, const std::function<QRgb(int)> &paper)
{
    std::vector<double> ink(std::size_t(out.width()));
    for (int x = 0; x < out.width(); ++x) {
        const double bare = std::max(1, qGray(paper(x)));
        ink[std::size_t(x)] = std::clamp(1.0 - qGray(out.pixel(x, y)) / bare, 0.0, 1.0);
    }
    return ink;
}

// The inked runs (ink above `level`) of a profile: their count and the
// ink-weighted centre of the first.
struct Runs {
    int count = 0;
    double centre = 0.0;
};
Runs runsOf(const std::vector<double> &ink, double level = 0.3)
{
    Runs r;
    double mass = 0.0, moment = 0.0;
    bool inside = false;
    for (std::size_t x = 0; x < ink.size(); ++x) {
        const bool on = ink[x] > level;
        if (on && !inside)
            ++r.count;
        inside = on;
    }
    for (std::size_t x = 0; x < ink.size(); ++x) {
        mass += ink[x];
        moment += ink[x] * double(x);
    }
    r.centre = mass > 0.0 ? moment / mass : -1.0;
    return r;
}

} // namespace

TEST(Looks, FlatPicturesStayFlat)
{
    const QRgb colour = qRgb(170, 90, 60);
    const QImage flat = flatImage(70, 50, colour);
    EXPECT_EQ(effects::unsharpMask(flat, 30.0f, 8.0f), flat);
    for (int r : {1, 6, 20}) {
        EXPECT_EQ(effects::kuwahara(flat, r), flat) << r;
        EXPECT_EQ(effects::anisotropicKuwahara(flat, r), flat) << r;
    }
    EXPECT_EQ(effects::toon(flat, {256.0f, 0.49f}), flat);
    const QImage toon = effects::toon(flat, {12.0f, 0.49f});
    EXPECT_EQ(toon, flatImage(70, 50, toon.pixel(0, 0)));
    EXPECT_EQ(effects::sketch(flat, {1.0f}), flatImage(70, 50, qRgb(255, 255, 255)));
    NodeImageInformation defaults;
    for (std::uint64_t type : {1u, 2u, 3u}) {
        const QImage out = frameEffectChain(flat, type, defaults, defaults);
        EXPECT_EQ(out, flatImage(70, 50, out.pixel(0, 0))) << type;
    }
}

TEST(Looks, AStepEdgeGetsOneCentredLineAndAThinLineOneLineNotTwo)
{
    // Small and full-HD heights: the line widens with the picture, stays
    // single and centred.
    for (int h : {48, 1080}) {
        const int w = 96;
        SCOPED_TRACE(h);
        const QRgb dark = qRgb(50, 60, 70), light = qRgb(210, 200, 190);
        const QImage step = stepEdge(w, h, dark, light);
        const double edge = w / 2 - 0.5;
        auto stepPaper = [&](int x) { return x < w / 2 ? dark : light; };
        const QImage toon = effects::toon(step, {256.0f, 0.49f});
        const QImage sketch = effects::sketch(step, {1.0f});
        for (const QImage *out : {&toon, &sketch}) {
            const Runs r = runsOf(inkProfile(*out, h / 2, out == &toon ? std::function<QRgb(int)>(stepPaper)
                                                                        : [](int) { return qRgb(255, 255, 255); }));
            EXPECT_EQ(r.count, 1);
            EXPECT_NEAR(r.centre, edge, 1.0);
        }
        // A dark line one pixel wide on light grey: one line on it.
        const QRgb grey = qRgb(200, 200, 200);
        const QImage line = makeImage(w, h, [&](int x, int) { return x == 40 ? qRgb(40, 40, 40) : grey; });
        const QImage toonLine = effects::toon(line, {256.0f, 0.49f});
        const QImage sketchLine = effects::sketch(line, {1.0f});
        const Runs t = runsOf(inkProfile(toonLine, h / 2, [&](int) { return grey; }));
        const Runs s = runsOf(inkProfile(sketchLine, h / 2, [](int) { return qRgb(255, 255, 255); }));
        EXPECT_EQ(t.count, 1);
        EXPECT_NEAR(t.centre, 40.0, 1.0);
        EXPECT_EQ(s.count, 1);
        EXPECT_NEAR(s.centre, 40.0, 1.0);
    }
}

TEST(Looks, GrainAloneDrawsNoOutlines)
{
    const QImage noise = noisyFlat(160, 120, 128, 16, 5); // twice the grain of the benchmark clips
    const QImage toon = effects::toon(noise, {12.0f, 0.49f});
    const QImage sketch = effects::sketch(noise, {1.0f});
    int inked = 0, greyed = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            inked += qGray(toon.pixel(x, y)) < 80;
            greyed += qGray(sketch.pixel(x, y)) < 200;
        }
    EXPECT_EQ(inked, 0);
    EXPECT_EQ(greyed, 0);
}

TEST(Looks, SharpeningAndExposureKeepTheHueOfSaturatedColours)
{
    // Blocks of saturated colour with a light and a dark band across them.
    const QRgb colours[] = {qRgb(220, 40, 30), qRgb(30, 90, 220), qRgb(240, 200, 20), qRgb(40, 180, 60),
                            qRgb(250, 120, 30), qRgb(150, 40, 200)};
    const QImage in = makeImage(120, 80, [&](int x, int y) {
        const QColor c(colours[(x / 20) % 6]);
        const double k = y < 20 ? 0.6 : y < 60 ? 1.0 : 0.8;
        return qRgb(int(c.red() * k), int(c.green() * k), int(c.blue() * k));
    });
    const QImage sharp = effects::unsharpMask(in, 30.0f, 8.0f);
    NodeImageInformation exposure;
    exposure.setB_Vignetting(1);
    const QImage exposed = imageVintage(in, exposure);
    for (int y = 2; y < 78; y += 4)
        for (int x = 3; x < 120; x += 20) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const double hue = hueOf(in.pixel(x, y));
            EXPECT_LT(hueDistance(hueOf(sharp.pixel(x, y)), hue), 4.0);
            EXPECT_LT(hueDistance(hueOf(exposed.pixel(x, y)), hue), 4.0);
        }
}

TEST(Looks, TheVignetteShowsUnderTheDefaultExposure)
{
    // Clipping each channel made both grey levels white in the centre and
    // the brighter one white in the corners too.
    NodeImageInformation r; // exposure +1.4 stops
    r.setB_Vignetting(1);
    for (int v : {200, 230}) {
        const QImage out = imageVintage(flatImage(160, 90, qRgb(v, v - 10, v - 20)), r);
        EXPECT_LT(qGray(out.pixel(0, 0)), qGray(out.pixel(80, 45)) - 10) << v;
        EXPECT_LT(qGray(out.pixel(80, 45)), 255) << v;
    }
}

TEST(Looks, ToonLevelsSurviveTheDefaultExposure)
{
    // A grey ramp, even in perceptual lightness: twelve levels in, twelve
    // distinct greys out of the chain. (Wide enough that the band the
    // shoulder narrows most, the lightest, is wider than the reach of the
    // surroundings that decide the levels.)
    const QImage ramp = makeImage(1024, 8, [](int x, int) {
        const double l = x / 1023.0;
        const int v = int(std::lround(255.0 * effects::linearToSrgb(float(l * l * l))));
        return qRgb(v, v, v);
    });
    NodeImageInformation r;
    r.setU_Type(2);
    const QImage out = frameEffectChain(ramp, r);
    std::set<int> greys;
    for (int x = 8; x < 1016; ++x)
        greys.insert(qGray(out.pixel(x, 4)));
    // The soft steps between the bands are extra shades; the bands, flat
    // over 17 pixels, are 12.
    std::set<int> bands;
    for (int x = 8; x < 1016; ++x)
        if (qGray(out.pixel(x, 4)) == qGray(out.pixel(x - 8, 4)) && qGray(out.pixel(x, 4)) == qGray(out.pixel(x + 8, 4)))
            bands.insert(qGray(out.pixel(x, 4)));
    EXPECT_EQ(bands.size(), 12u);
}

TEST(Looks, TheFastStagesAgreeWithTheReferences)
{
    // Soft shapes and gradients: the box approximation of the wide blur is
    // close to the exact Gaussian there.
    const QImage in = makeImage(90, 70, [](int x, int y) {
        const double d = std::hypot(x - 40.0, y - 30.0);
        const double disc = 1.0 / (1.0 + std::exp((d - 18.0) / 1.5));
        return qRgb(int(60 + 150 * disc), int(40 + 2 * y), int(200 - 120 * disc + x / 3));
    });
    for (float radius : {6.0f, 30.0f}) {
        SCOPED_TRACE(radius);
        const QImage fast = effects::unsharpMask(in, radius, 8.0f), exact = effects::reference::unsharpMask(in, radius, 8.0f);
        int worst = 0;
        for (int y = int(radius); y < 70 - int(radius); ++y)
            for (int x = int(radius); x < 90 - int(radius); ++x) {
                const QRgb a = fast.pixel(x, y), b = exact.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 10);
    }
    // The flow DoG, at the smallest scale, at 1080 lines and at 2160 (twice
    // as wide kernels, the tensor on cells of 2 × 2), against exact
    // Gaussians and smoothings sampled pixel by pixel: a disc and a thin
    // diagonal line on grey.
    for (int size : {90, 1080, 2160}) {
        SCOPED_TRACE(size);
        const double unit = size / 90.0;
        const QImage shapes = makeImage(size, size, [&](int x, int y) {
            const double d = std::hypot(x / unit - 40.0, y / unit - 35.0);
            const double disc = 1.0 / (1.0 + std::exp((d - 18.0) * 2.0));
            const double line = std::fabs((x - y) / unit + 20.0) < 0.7 ? 90.0 : 0.0;
            const int v = int(170 - 110 * disc - line);
            return qRgb(v, v + 10, v - 20);
        });
        const effects::Plane fast = effects::flowDoG(shapes);
        const std::vector<float> exact = effects::reference::flowDoG(shapes);
        double worst = 0.0, largest = 0.0;
        for (int y = 8; y < size - 8; ++y)
            for (int x = 8; x < size - 8; ++x) {
                const std::size_t i = std::size_t(y) * size + x;
                worst = std::max(worst, double(std::fabs(fast[i] - exact[i])));
                largest = std::max(largest, double(std::fabs(exact[i])));
            }
        EXPECT_GT(largest, 5.0);
        EXPECT_LT(worst, 0.05 * largest) << largest;
    }
}

TEST(Looks, EveryStageGivesTheSameResultOnOneThreadAndOnAll)
{
    const QImage in = randomImage(203, 157, 11);
    auto all = [&] {
        return std::vector<QImage>{effects::unsharpMask(in, 30.0f, 8.0f), effects::kuwahara(in, 6),
                                   effects::anisotropicKuwahara(in, 2), effects::anisotropicKuwahara(in, 6),
                                   effects::toon(in, {12.0f, 0.49f}), effects::sketch(in, {1.0f})};
    };
    std::vector<QImage> one;
    {
        ThreadCount t(1);
        one = all();
    }
    const std::vector<QImage> many = all();
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(one[i], many[i]) << i;
}

TEST(Looks, TheFlowDoGIsTheSameHoweverItsStripsAreSplit)
{
    // Tall, with a flat top (whose strips finish at once, so their threads
    // split the busy strips below) over shapes and grain.
    std::mt19937 rng(7);
    const QImage in = makeImage(160, 900, [&](int x, int y) {
        if (y < 600)
            return qRgb(120, 130, 140);
        const int v = ((x / 23 + y / 17) % 3) * 80 + 20 + int(rng() % 17) - 8;
        return qRgb(v, qBound(0, v + x / 4, 255), 255 - v);
    });
    auto run = [&] { return std::make_pair(effects::flowDoG(in), effects::toon(in, {12.0f, 0.49f})); };
    std::pair<effects::Plane, QImage> one;
    {
        ThreadCount t(1);
        one = run();
    }
    for (int threads : {2, 3, 0}) {
        ThreadCount t(threads);
        for (int repeat = 0; repeat < 3; ++repeat) {
            const auto many = run();
            EXPECT_TRUE(many.first == one.first) << threads << " threads";
            EXPECT_EQ(many.second, one.second) << threads << " threads";
        }
    }
}

TEST(Looks, APresetThumbnailLooksLikeTheConvertedFrameScaledDown)
{
    // Shapes with texture, like a frame; a thumbnail as the strip makes it.
    std::mt19937 rng(3);
    const QImage frame = makeImage(640, 360, [&](int x, int y) {
        const int n = int(rng() % 21) - 10;
        const int v = ((x / 40 + y / 30) % 3) * 70 + 40 + n;
        return qRgb(qBound(0, v + x / 8, 255), qBound(0, v, 255), qBound(0, 200 - v / 2 + n, 255));
    });
    const QSize small(186, 105);
    for (std::uint64_t type : {1u, 2u, 3u}) {
        SCOPED_TRACE(type);
        NodeImageInformation effect, colours;
        colours.setB_Vignetting(1);
        const QImage video = Scale_Image(frameEffectChain(frame, type, effect, colours), small.width(), small.height());
        const QImage strip = presetThumbnailLook(frame, small, type, effect, colours);
        const QImage filteredSmall =
            frameEffectChain(Scale_Image(frame, small.width(), small.height()), type, effect, colours);
        ASSERT_EQ(strip.size(), small);
        double near = 0.0, far = 0.0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x) {
                near += std::abs(qGray(strip.pixel(x, y)) - qGray(video.pixel(x, y)));
                far += std::abs(qGray(filteredSmall.pixel(x, y)) - qGray(video.pixel(x, y)));
            }
        EXPECT_LT(near, far / 2.0);
        EXPECT_LT(near / (small.width() * small.height()), 4.0);
        // The same again comes from the kept effect.
        EXPECT_EQ(presetThumbnailLook(frame, small, type, effect, colours), strip);
    }
    EXPECT_TRUE(presetThumbnailLook(QImage(), small, 1, NodeImageInformation(), NodeImageInformation()).isNull());
    EXPECT_TRUE(presetThumbnailLook(frame, small, 4, NodeImageInformation(), NodeImageInformation()).isNull());
}

TEST(Looks, ToonKeepsTheHueOfDarkSaturatedPatches)
{
    // Dark, clearly coloured patches on light grey: their middle keeps its
    // hue and stays coloured through the toon's levels (not grey or black).
    for (QRgb dark : {qRgb(25, 60, 30), qRgb(90, 20, 20), qRgb(20, 30, 80), qRgb(60, 50, 15)}) {
        SCOPED_TRACE(QColor(dark).name().toStdString());
        const QImage in = makeImage(120, 90, [&](int x, int y) {
            return x >= 30 && x < 90 && y >= 20 && y < 70 ? dark : qRgb(200, 200, 200);
        });
        const QImage out = effects::toon(in, {12.0f, 0.49f});
        const QColor a(dark), b(out.pixel(60, 45));
        EXPECT_LT(hueDistance(hueOf(dark), hueOf(out.pixel(60, 45))), 10.0);
        EXPECT_GT(b.hsvSaturationF(), 0.5 * a.hsvSaturationF());
    }
}

TEST(Looks, StrengthAndThresholdKeepTheirDirection)
{
    // Soft and hard shapes: more sketch strength gives more and darker ink,
    // a lower toon threshold more outlines.
    const QImage in = makeImage(160, 120, [](int x, int y) {
        const double d = std::hypot(x - 60.0, y - 60.0), e = std::hypot(x - 120.0, y - 50.0);
        const double hard = d < 30.0 ? 1.0 : 0.0, soft = 1.0 / (1.0 + std::exp((e - 25.0) / 3.0));
        const int v = int(190 - 120 * hard - 50 * soft);
        return qRgb(v, v, v);
    });
    auto inked = [](const QImage &out, int below) {
        int n = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                n += qGray(out.pixel(x, y)) < below;
        return n;
    };
    int previous = 0, previousDark = 0;
    for (float strength : {0.25f, 0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(strength);
        const QImage out = effects::sketch(in, {strength});
        const int grey = inked(out, 250), dark = inked(out, 64);
        EXPECT_GT(grey, previous);
        EXPECT_GE(dark, previousDark);
        previous = grey;
        previousDark = dark;
    }
    EXPECT_GT(previousDark, 0);
    EXPECT_EQ(effects::sketch(in, {0.0f}), flatImage(160, 120, qRgb(255, 255, 255)));
    int fewer = 160 * 120;
    for (float threshold : {0.1f, 0.49f, 2.0f}) {
        SCOPED_TRACE(threshold);
        const int outlines = inked(effects::toon(in, {256.0f, threshold}), 40);
        EXPECT_LT(outlines, fewer);
        fewer = outlines;
    }
}

TEST(Thumbnails, TheKeyChangesWithEveryEffectParameterAndNotWithTheColours)
{
    const QImage frame(32, 18, QImage::Format_RGB32);
    const NodeImageInformation plain;
    const ThumbnailKey key = ThumbnailKey::of(frame, QSize(16, 9), 1, plain);
    EXPECT_EQ(ThumbnailKey::of(frame, QSize(16, 9), 1, NodeImageInformation()), key);
    EXPECT_EQ(qHash(ThumbnailKey::of(frame, QSize(16, 9), 1, NodeImageInformation())), qHash(key));
    EXPECT_NE(ThumbnailKey::of(frame, QSize(16, 10), 1, plain), key);
    EXPECT_NE(ThumbnailKey::of(frame, QSize(16, 9), 2, plain), key);
    EXPECT_NE(ThumbnailKey::of(frame.copy(), QSize(16, 9), 1, plain), key);
    for (const SettingSchema &row : kSettingSchema) {
        if (row.field == RecordField::u_Type)
            continue;
        SCOPED_TRACE(row.name);
        NodeImageInformation changed;
        setSettingValue(changed, row.field, settingValue(changed, row.field) + 1.0);
        const ThumbnailKey other = ThumbnailKey::of(frame, QSize(16, 9), 1, changed);
        EXPECT_EQ(other == key, !isEffectParameter(row));
        if (isEffectParameter(row)) {
            EXPECT_NE(qHash(other), qHash(key));
        }
    }
}
