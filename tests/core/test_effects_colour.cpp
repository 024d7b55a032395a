#include "effects/ColourAdjustments.h"
#include "effects/FrameEffectChain.h"
#include "test_effects_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <QColor>
#include <functional>

using namespace effects_test;

namespace {

// Every level of every channel appears in this picture.
QImage allLevels()
{
    return makeImage(256, 3, [](int x, int y) { return qRgb(x, (x + 85 * y) & 0xff, 255 - x); });
}

NodeImageInformation neutral()
{
    NodeImageInformation r;
    r.setB_Exposure(0);
    return r;
}

double linear(int v) { return effects::srgbToLinear(v / 255.0f); }

} // namespace

TEST(ColourAdjustments, RecordValuesReachTheStepsDivided)
{
    NodeImageInformation r;
    auto p = effects::vintageParameters(r);
    // Defaults: only the exposure is on, at 1.4 stops; the rest is neutral.
    EXPECT_FALSE(p.vignette);
    EXPECT_FALSE(p.gamma);
    EXPECT_FALSE(p.light);
    EXPECT_TRUE(p.exposure);
    EXPECT_EQ(p.exposureEV, 1.4f);
    EXPECT_EQ(p.brightness, 0.0f);
    EXPECT_EQ(p.contrast, 1.0f);
    EXPECT_EQ(p.saturation, 1.0f);
    EXPECT_EQ(p.redFactor, 1.0);
    EXPECT_EQ(p.gammaPower, 0.75f);

    r.setB_Vignetting(1);
    r.setF_Vignetting(20.0f);
    r.setB_Light(1);
    r.setF_Light(50.0f);
    r.setF_Green_Balance(70.0f);
    r.setB_Gamma(7); // any non-zero flag is on
    p = effects::vintageParameters(r);
    EXPECT_TRUE(p.vignette);
    EXPECT_EQ(p.vignetteRadius, 1.5f);
    EXPECT_EQ(p.vignetteIntensity, 2.0f);
    EXPECT_TRUE(p.light);
    EXPECT_EQ(p.highlightAmount, 0.5f);
    EXPECT_EQ(p.shadowAmount, 0.5f);
    EXPECT_EQ(p.greenFactor, double(0.7f));
    EXPECT_TRUE(p.gamma);
}

TEST(ColourAdjustments, NeutralValuesLeaveThePictureUnchanged)
{
    const QImage in = allLevels();
    struct Case {
        const char *name;
        void (*set)(NodeImageInformation &);
    };
    const Case cases[] = {
        {"all off", [](NodeImageInformation &) {}},
        {"vignette 0", [](NodeImageInformation &r) { r.setB_Vignetting(1); r.setF_Vignetting(0.0f); }},
        {"gamma 1", [](NodeImageInformation &r) { r.setB_Gamma(1); r.setF_Gamma(100.0f); }},
        {"exposure 0", [](NodeImageInformation &r) { r.setB_Exposure(1); r.setF_Exposure(0.0f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NodeImageInformation r = neutral();
        c.set(r);
        const QImage out = imageVintage(in, r);
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 3; ++y) {
                const QRgb a = in.pixel(x, y), b = out.pixel(x, y);
                ASSERT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 1)
                    << x << "," << y;
            }
    }
}

TEST(ColourAdjustments, SaturationZeroGivesGrey)
{
    NodeImageInformation r = neutral();
    r.setF_Saturation(0.0f);
    const QImage out = imageVintage(randomImage(40, 30, 2), r);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb p = out.pixel(x, y);
            ASSERT_LE(std::abs(qRed(p) - qGreen(p)), 1);
            ASSERT_LE(std::abs(qBlue(p) - qGreen(p)), 1);
        }
    // And 2 pushes colours apart.
    r.setF_Saturation(200.0f);
    const QRgb p = imageVintage(flatImage(4, 4, qRgb(150, 120, 100)), r).pixel(1, 1);
    EXPECT_GT(qRed(p) - qBlue(p), 50);
}

TEST(ColourAdjustments, ChannelFactorScalesItsOwnChannelOfLinearLight)
{
    const QImage in = allLevels();
    NodeImageInformation r = neutral();
    r.setF_Red_Balance(50.0f);
    const QImage out = imageVintage(in, r);
    for (int x = 0; x < 256; x += 5) {
        const QRgb a = in.pixel(x, 1), b = out.pixel(x, 1);
        EXPECT_NEAR(linear(qRed(b)), 0.5 * linear(qRed(a)), 0.005) << x;
        EXPECT_EQ(qGreen(b), qGreen(a));
        EXPECT_EQ(qBlue(b), qBlue(a));
    }
}

namespace {

// Linear light of one pixel.
struct Linear {
    double r, g, b;
};
Linear linearOf(QRgb p) { return {linear(qRed(p)), linear(qGreen(p)), linear(qBlue(p))}; }

// Every combination of ten levels per channel, from deep shadow to the
// highlights: 1000 pixels of every hue and lightness.
QImage probeColours()
{
    static const int levels[10] = {20, 35, 50, 70, 90, 110, 130, 150, 165, 200};
    return makeImage(1000, 1, [](int x, int) { return qRgb(levels[x / 100], levels[(x / 10) % 10], levels[x % 10]); });
}

} // namespace

// Each setting of the colour controls, the gamma, the exposure and the
// channel factors, away from its neutral value and alone, against what it
// does to linear light: brightness adds its value, contrast scales the
// distance from mid-grey, saturation blends with the luminance grey, gamma
// raises to its power, exposure multiplies by 2^EV, a channel factor scales
// its own channel. Pixels whose expected result leaves 0.005..0.95 are not
// compared, and where a setting takes white over 1 only those up to 0.2,
// below where the highlight roll-off sets in, so the check holds whatever
// the shoulder's shape; every case compares many pixels.
// A setting that moved the pixel the wrong way, by another setting's
// amount, or not at all fails here.
TEST(ColourAdjustments, EachSettingMovesLinearLightByItsOwnAmount)
{
    struct Case {
        const char *name;
        std::function<void(NodeImageInformation &)> set;
        std::function<Linear(Linear)> expected;
        double highest = 0.95; // the largest expected value compared
    };
    auto each = [](double (*f)(double)) {
        return [f](Linear c) { return Linear{f(c.r), f(c.g), f(c.b)}; };
    };
    auto grey = [](Linear c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    const Case cases[] = {
        {"brightness +0.1", [](NodeImageInformation &r) { r.setF_Brightness(10.0f); },
         each([](double v) { return v + 0.1; }), 0.2},
        {"brightness -0.05", [](NodeImageInformation &r) { r.setF_Brightness(-5.0f); },
         each([](double v) { return v - 0.05; })},
        {"contrast 1.2", [](NodeImageInformation &r) { r.setF_Contrast(120.0f); },
         each([](double v) { return 0.5 + 1.2 * (v - 0.5); }), 0.2},
        {"contrast 0.6", [](NodeImageInformation &r) { r.setF_Contrast(60.0f); },
         each([](double v) { return 0.5 + 0.6 * (v - 0.5); })},
        {"saturation 0", [](NodeImageInformation &r) { r.setF_Saturation(0.0f); },
         [grey](Linear c) { return Linear{grey(c), grey(c), grey(c)}; }},
        {"saturation 0.5", [](NodeImageInformation &r) { r.setF_Saturation(50.0f); },
         [grey](Linear c) {
             const double y = grey(c);
             return Linear{y + 0.5 * (c.r - y), y + 0.5 * (c.g - y), y + 0.5 * (c.b - y)};
         }},
        {"saturation 1.5", [](NodeImageInformation &r) { r.setF_Saturation(150.0f); },
         [grey](Linear c) {
             const double y = grey(c);
             return Linear{y + 1.5 * (c.r - y), y + 1.5 * (c.g - y), y + 1.5 * (c.b - y)};
         }, 0.2},
        {"gamma 0.75", [](NodeImageInformation &r) { r.setB_Gamma(1); },
         each([](double v) { return std::pow(v, 0.75); })},
        {"gamma 2", [](NodeImageInformation &r) { r.setB_Gamma(1); r.setF_Gamma(200.0f); },
         each([](double v) { return v * v; })},
        {"exposure +1", [](NodeImageInformation &r) { r.setB_Exposure(1); r.setF_Exposure(100.0f); },
         each([](double v) { return 2.0 * v; }), 0.2},
        {"exposure -1", [](NodeImageInformation &r) { r.setB_Exposure(1); r.setF_Exposure(-100.0f); },
         each([](double v) { return 0.5 * v; })},
        {"red 0.5", [](NodeImageInformation &r) { r.setF_Red_Balance(50.0f); },
         [](Linear c) { return Linear{0.5 * c.r, c.g, c.b}; }},
        {"green 1.5", [](NodeImageInformation &r) { r.setF_Green_Balance(150.0f); },
         [](Linear c) { return Linear{c.r, 1.5 * c.g, c.b}; }, 0.2},
        {"blue 0.25", [](NodeImageInformation &r) { r.setF_Blue_Balance(25.0f); },
         [](Linear c) { return Linear{c.r, c.g, 0.25 * c.b}; }},
    };
    const QImage in = probeColours();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NodeImageInformation r = neutral();
        c.set(r);
        const QImage out = imageVintage(in, r);
        int compared = 0;
        for (int x = 0; x < in.width(); ++x) {
            const Linear want = c.expected(linearOf(in.pixel(x, 0)));
            const double lo = std::min({want.r, want.g, want.b}), hi = std::max({want.r, want.g, want.b});
            if (lo < 0.005 || hi > c.highest)
                continue;
            ++compared;
            const Linear got = linearOf(out.pixel(x, 0));
            // Within about one 8-bit step of the output.
            const double tolerance = 0.002 + 0.012 * hi;
            ASSERT_NEAR(got.r, want.r, tolerance) << "red of probe " << x;
            ASSERT_NEAR(got.g, want.g, tolerance) << "green of probe " << x;
            ASSERT_NEAR(got.b, want.b, tolerance) << "blue of probe " << x;
        }
        EXPECT_GE(compared, 20);
    }
}

TEST(ColourAdjustments, ExposureDoublesTheLinearLightPerStop)
{
    // Levels whose result stays below where the highlight roll-off starts
    // (linear light 0.2 at +1 stop, 0.1 at +2).
    const QImage in = makeImage(100, 2, [](int x, int y) { return qRgb(x, x / 2, y ? 99 - x : x); });
    for (int stops : {1, 2}) {
        SCOPED_TRACE(stops);
        NodeImageInformation r = neutral();
        r.setB_Exposure(1);
        r.setF_Exposure(100.0f * stops);
        const QImage out = imageVintage(in, r);
        const double gain = std::exp2(stops), highest = 0.2 / (stops * stops);
        for (int x = 0; x < 100; ++x) {
            const Linear a = linearOf(in.pixel(x, 1)), b = linearOf(out.pixel(x, 1));
            if (gain * std::max({a.r, a.g, a.b}) > highest)
                continue;
            EXPECT_NEAR(b.r, gain * a.r, 0.004) << x;
            EXPECT_NEAR(b.g, gain * a.g, 0.004) << x;
            EXPECT_NEAR(b.b, gain * a.b, 0.004) << x;
        }
    }
}

// At the defaults (+1.4 stops) the highlights are brought back into range
// by a shoulder that scales the three channels of a pixel together, so a
// bright colour keeps its hue and its saturation, and that keeps the steps
// of a lit face apart instead of piling them up near white.
TEST(ColourAdjustments, TheHighlightShoulderKeepsHueAndModelling)
{
    NodeImageInformation r; // the defaults
    // Bright, saturated colours: skin in light, an orange, a sky blue, a red.
    const QRgb colours[] = {qRgb(235, 180, 150), qRgb(250, 150, 40), qRgb(120, 180, 245), qRgb(230, 40, 30)};
    for (QRgb c : colours) {
        const QRgb out = imageVintage(flatImage(4, 4, c), r).pixel(1, 1);
        SCOPED_TRACE(QColor(c).name().toStdString() + " -> " + QColor(out).name().toStdString());
        EXPECT_NE(out, qRgb(255, 255, 255));
        const Linear a = linearOf(c), b = linearOf(out);
        // Ratios of linear light kept: the same hue and saturation.
        EXPECT_NEAR(b.g / b.r, a.g / a.r, 0.03 * a.g / a.r);
        EXPECT_NEAR(b.b / b.r, a.b / a.r, 0.03 * a.b / a.r);
        EXPECT_GT(std::max({b.r, b.g, b.b}), std::max({a.r, a.g, a.b}));
        EXPECT_NEAR(QColor(out).hsvHueF(), QColor(c).hsvHueF(), 3.0 / 360.0);
    }
    // A lit face's shading from 150 to 230: brighter, every step still a
    // step, the range at least 55 % of what it was, and nothing white.
    const QImage ramp = makeImage(81, 1, [](int x, int) { return qRgb(150 + x, 110 + x * 3 / 4, 90 + x / 2); });
    const QImage out = imageVintage(ramp, r);
    for (int x = 4; x < 81; x += 4)
        EXPECT_GT(qRed(out.pixel(x, 0)) + qGreen(out.pixel(x, 0)), qRed(out.pixel(x - 4, 0)) + qGreen(out.pixel(x - 4, 0)));
    EXPECT_GT(qGreen(out.pixel(0, 0)), qGreen(ramp.pixel(0, 0)));
    EXPECT_GE(qGreen(out.pixel(80, 0)) - qGreen(out.pixel(0, 0)), 0.55 * (qGreen(ramp.pixel(80, 0)) - qGreen(ramp.pixel(0, 0))));
    EXPECT_LT(qRed(out.pixel(80, 0)), 255);
}

TEST(ColourAdjustments, VignetteDarkensTheCornersAndNotTheCentre)
{
    const QImage in = flatImage(101, 61, qRgb(180, 180, 180));
    NodeImageInformation r = neutral();
    r.setB_Vignetting(1);
    const QImage out = imageVintage(in, r);
    EXPECT_EQ(out.pixel(50, 30), in.pixel(50, 30));
    for (QPoint corner : {QPoint(0, 0), QPoint(100, 0), QPoint(0, 60), QPoint(100, 60)})
        EXPECT_LT(qRed(out.pixel(corner)), 165);
    // Darker and darker from the centre outwards, and stronger at intensity 2.
    int previous = 256;
    for (int i = 0; i <= 50; i += 5) {
        const int v = qRed(out.pixel(50 + i, 30 + i * 30 / 50));
        EXPECT_LE(v, previous);
        previous = v;
    }
    r.setF_Vignetting(20.0f);
    EXPECT_LT(qRed(imageVintage(in, r).pixel(0, 0)), qRed(out.pixel(0, 0)));
}

TEST(ColourAdjustments, LightLiftsShadowsAndDarkensHighlights)
{
    NodeImageInformation r = neutral();
    r.setB_Light(1);
    const QImage shadows = flatImage(30, 20, qRgb(40, 40, 40));
    const QImage highlights = flatImage(30, 20, qRgb(240, 240, 240));
    r.setF_Light(100.0f); // highlights kept, shadows lifted fully
    EXPECT_GT(qRed(imageVintage(shadows, r).pixel(15, 10)), 55);
    EXPECT_EQ(imageVintage(highlights, r).pixel(15, 10), highlights.pixel(15, 10));
    r.setF_Light(0.0f); // shadows kept, highlights darkened most
    EXPECT_EQ(imageVintage(shadows, r).pixel(15, 10), shadows.pixel(15, 10));
    EXPECT_LT(qRed(imageVintage(highlights, r).pixel(15, 10)), 225);
    // Halfway, each moves by less: the shadows lifted, the highlights darkened.
    r.setF_Light(50.0f);
    const int shadow = qRed(imageVintage(shadows, r).pixel(15, 10));
    const int highlight = qRed(imageVintage(highlights, r).pixel(15, 10));
    r.setF_Light(100.0f);
    EXPECT_GT(shadow, 40);
    EXPECT_LT(shadow, qRed(imageVintage(shadows, r).pixel(15, 10)));
    r.setF_Light(0.0f);
    EXPECT_LT(highlight, 240);
    EXPECT_GT(highlight, qRed(imageVintage(highlights, r).pixel(15, 10)));
}

TEST(ColourAdjustments, ExtremeSettingsStillGiveAPicture)
{
    // The settings are not bounded: far out values must still give a
    // picture of the same size.
    const QImage in = allLevels();
    struct Case {
        const char *name;
        void (*set)(NodeImageInformation &);
    };
    const Case cases[] = {
        {"saturation 1e9", [](NodeImageInformation &r) { r.setF_Saturation(1e9f); }},
        {"contrast -1e9", [](NodeImageInformation &r) { r.setF_Contrast(-1e9f); }},
        {"exposure 1000 stops", [](NodeImageInformation &r) { r.setF_Exposure(1e5f); }},
        {"red 1e9 with a vignette", [](NodeImageInformation &r) { r.setF_Red_Balance(1e9f); r.setB_Vignetting(1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NodeImageInformation r;
        c.set(r);
        const QImage out = imageVintage(in, r);
        EXPECT_EQ(out.size(), in.size());
    }
}
