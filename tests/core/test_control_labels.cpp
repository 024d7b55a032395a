#include "settings/ControlLabels.h"
#include "settings/NodeImageInformation.h"
#include "settings/Presets.h"

#include <gtest/gtest.h>

// One format per control, in the unit the effect uses, whatever set the value.
TEST(ControlLabels, SliderLabels)
{
    struct Case { SliderControl control; double value; const char *label; };
    const Case cases[] = {
        {SliderControl::BrushRadius, 7.9, "7"},
        {SliderControl::BrushRadius, 0.5, "0"},
        {SliderControl::Gamma, 75, "0.75"},
        {SliderControl::Threshold, 49, "0.49"},
        {SliderControl::EdgeStrength, 100, "1.00"},
        {SliderControl::Quantization, 12, "12.00"},
        {SliderControl::SharpBlur, 30, "30.00"},
        {SliderControl::SharpIntensity, 8.125, "8.12"},
        {SliderControl::Exposure, 140, "1.40"},
        {SliderControl::Vignette, 20, "2.00"},
        {SliderControl::Brightness, -12.345, "-12.35"},
        {SliderControl::Contrast, 250, "250.00"},
        {SliderControl::Saturation, 0, "0.00"},
        {SliderControl::RedBalance, 150, "1.50"},
        {SliderControl::GreenBalance, 5, "0.05"},
        {SliderControl::BlueBalance, 199, "1.99"},
        {SliderControl::Light, 50, "0.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.control) << " at " << c.value);
        NodeImageInformation r;
        storeSliderValue(c.control, r, c.value);
        EXPECT_EQ(sliderLabel(c.control, r), QString::fromLatin1(c.label));
    }
}

TEST(ControlLabels, StoredValuesAreNarrowedAndTheRadiusTruncated)
{
    NodeImageInformation r;
    storeSliderValue(SliderControl::BrushRadius, r, 7.9);
    EXPECT_EQ(r.f_kuwahara_Radius(), 7);
    storeSliderValue(SliderControl::BrushRadius, r, -0.5);
    EXPECT_EQ(r.f_kuwahara_Radius(), 0);
    storeSliderValue(SliderControl::Brightness, r, 0.123456789);
    EXPECT_EQ(r.f_Brightness(), 0.123456789f);
    storeSliderValue(SliderControl::EdgeStrength, r, 250);
    EXPECT_EQ(r.f_sketch_edgestrength(), 250.0f);
}

TEST(ControlLabels, ARecordShownAfterAPresetOrReset)
{
    RecordList presets;
    Fill_Presets(presets);
    const NodeImageInformation &nineteen = *presets[18];
    const NodeImageInformation fresh;
    struct Case { SliderControl control; const char *preset19, *reset; };
    const Case cases[] = {
        {SliderControl::Brightness, "0.00", "0.00"},     {SliderControl::Contrast, "100.00", "100.00"},
        {SliderControl::Saturation, "100.00", "100.00"}, {SliderControl::Gamma, "0.75", "0.75"},
        {SliderControl::Exposure, "1.40", "1.40"},       {SliderControl::RedBalance, "1.00", "1.00"},
        {SliderControl::GreenBalance, "1.00", "1.00"},   {SliderControl::BlueBalance, "1.00", "1.00"},
        {SliderControl::Vignette, "2.00", "1.00"},     {SliderControl::Light, "0.50", "0.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.control));
        EXPECT_EQ(sliderLabel(c.control, nineteen), QString::fromLatin1(c.preset19));
        EXPECT_EQ(sliderLabel(c.control, fresh), QString::fromLatin1(c.reset));
    }
}

TEST(ControlLabels, CheckBoxesStoreOneOrZero)
{
    NodeImageInformation r;
    for (CheckControl c : {CheckControl::Gamma, CheckControl::Exposure, CheckControl::Vignette, CheckControl::Light}) {
        storeCheckValue(c, r, true);
        EXPECT_TRUE(checkValueOf(c, r));
        storeCheckValue(c, r, false);
        EXPECT_FALSE(checkValueOf(c, r));
    }
    storeCheckValue(CheckControl::Light, r, true);
    EXPECT_EQ(r.b_Light(), 1);
    EXPECT_EQ(r.b_Gamma(), 0);
}
