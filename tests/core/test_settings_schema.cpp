#include "settings/ControlLabels.h"
#include "settings/NodeImageInformation.h"
#include "settings/SettingsSchema.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

// Mistakes a new row can make: a default outside its slider, a check box with
// no slider to stand beside, two controls of one name or one place.
TEST(SettingsSchema, EveryRowFitsItsControl)
{
    const NodeImageInformation fresh;
    QSet<QString> sliders, checks;
    QSet<QPair<int, int>> places;
    for (const SettingSchema &s : kSettingSchema) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(settingSchemaNamed(QString::fromLatin1(s.name)), &s);
        EXPECT_EQ(settingValue(fresh, s.field), s.defaultValue) << "a new record holds the row's default";
        EXPECT_GT(s.unit, 0.0f);
        if (s.control == SettingControl::Slider) {
            EXPECT_FALSE(sliders.contains(s.controlName)) << "two sliders named " << s.controlName;
            sliders.insert(s.controlName);
            EXPECT_FALSE(places.contains({int(s.group), s.row})) << "two sliders in one place";
            places.insert({int(s.group), s.row});
            EXPECT_GT(s.row, 0);
            EXPECT_LE(s.minimum, s.defaultValue);
            EXPECT_GE(s.maximum, s.defaultValue);
            ASSERT_GT(s.step, 0.0);
            const double ticks = (s.maximum - s.minimum) / s.step;
            EXPECT_NEAR(ticks, std::round(ticks), 1e-9) << "the range is not a whole number of steps";
            EXPECT_NE(s.group, SettingGroup::Effect);
        }
        if (s.control == SettingControl::CheckBox) {
            EXPECT_EQ(s.kind, RecordFieldKind::Flag);
            checks.insert(s.controlName);
        }
    }
    // Each check box stands in the row of its slider.
    for (const QString &check : checks) {
        EXPECT_TRUE(sliders.contains(check)) << qPrintable(check);
        for (const SettingSchema &s : kSettingSchema) {
            if (s.controlName == check) {
                EXPECT_EQ(s.group, SettingGroup::Colour);
            }
        }
    }
    for (const char *video : {"sPath", "f_FPS", "i_Duration_In_Seconds", "imgVideo", "f_brightness"})
        EXPECT_EQ(settingSchemaNamed(QString::fromLatin1(video)), nullptr) << video;
}

TEST(SettingsSchema, ValuesAreStoredInTheirFieldsKind)
{
    NodeImageInformation r;
    setSettingValue(r, RecordField::f_Contrast, 0.1);
    EXPECT_EQ(r.f_Contrast(), 0.1f);
    setSettingValue(r, RecordField::f_kuwahara_Radius, -2.7);
    EXPECT_EQ(r.f_kuwahara_Radius(), -2);
    setSettingValue(r, RecordField::b_Light, 2);
    EXPECT_EQ(r.b_Light(), 1);
    setSettingValue(r, RecordField::b_Exposure, 0);
    EXPECT_EQ(r.b_Exposure(), 0);
    setSettingValue(r, RecordField::u_Type, 3);
    EXPECT_EQ(r.u_Type(), 3u);
    // Video fields are not settings: nothing is stored, nothing is read.
    setSettingValue(r, RecordField::f_FPS, 25);
    EXPECT_EQ(r.f_FPS(), 0.0f);
    r.setI_Duration_In_Seconds(90);
    EXPECT_EQ(settingValue(r, RecordField::i_Duration_In_Seconds), 0.0);
    EXPECT_EQ(inStageUnits<RecordField::f_Contrast>(r), 0.1f / 100.0f);
}

// The gamma label's quotient is formed in 32 bits, the others in 64: a half
// hundredth tells them apart.
TEST(SettingsSchema, TheGammaLabelDividesInSinglePrecision)
{
    NodeImageInformation r;
    storeSliderValue(SliderControl::Gamma, r, 0.5);
    storeSliderValue(SliderControl::Light, r, 0.5);
    EXPECT_EQ(sliderLabel(SliderControl::Gamma, r), QStringLiteral("0.00"));
    EXPECT_EQ(sliderLabel(SliderControl::Light, r), QStringLiteral("0.01"));
}
