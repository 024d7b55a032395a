#include "effects/ColourAdjustments.h"
#include "effects/FrameEffectChain.h"
#include "test_effects_support.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(ColourAdjustments, ExposureOneStopDoublesTheChannels)
{
    // Levels whose double stays below the knee of the final roll-off
    // (linear light up to about 0.26).
    const QImage in = makeImage(140, 2, [](int x, int y) { return qRgb(x, x / 2, y ? 139 - x : x); });
    NodeImageInformation r = neutral();
    r.setB_Exposure(1);
    r.setF_Exposure(100.0f);
    const QImage out = imageVintage(in, r);
    for (int x = 0; x < 140; x += 3) {
        const QRgb a = in.pixel(x, 1), b = out.pixel(x, 1);
        EXPECT_NEAR(linear(qRed(b)), 2.0 * linear(qRed(a)), 0.006) << x;
        EXPECT_NEAR(linear(qGreen(b)), 2.0 * linear(qGreen(a)), 0.006) << x;
        EXPECT_NEAR(linear(qBlue(b)), 2.0 * linear(qBlue(a)), 0.006) << x;
    }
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
}
