/*
 * Checks that effect types, setting changes and presets are put into words the same way wherever
 * they are shown. The first test goes through the effect table by number and by name, then through
 * the text setter that uses the same numbers. The next two start from a fresh record, change
 * fields step by step and compare the descriptions, so each expectation depends on the setters
 * above it. The last reads the preset listing line by line.
 */
#include "job/RenderOptions.h"
#include "settings/EffectTypes.h"
#include "settings/Presets.h"
#include "settings/RecordDescription.h"
#include "settings/RecordFields.h"

#include <gtest/gtest.h>

TEST(EffectTypes, OneTableNamesTheTypesForTheCommandLineTheTabsAndTheFields)
{
    ASSERT_EQ(std::size(kEffectTypes), 3u);
    const char *names[] = {"cartoon", "toon", "sketch"};
    const SettingGroup groups[] = {SettingGroup::Cartoon, SettingGroup::Toon, SettingGroup::Sketch};
    for (std::uint64_t type = 1; type <= 3; ++type) {
        const EffectTypeInfo *e = effectTypeInfo(type);
        ASSERT_NE(e, nullptr) << type;
        // Type numbers start at 1 and the table at 0, so type 3 is entry 2; reordering the rows
        // breaks this.
        EXPECT_EQ(e, &kEffectTypes[type - 1]) << "the table is in the order of u_Type";
        EXPECT_EQ(e->type, type);
        EXPECT_EQ(effectTypeName(type), names[type - 1]);
        EXPECT_EQ(effectTypeNamed(QString::fromLatin1(names[type - 1])), e);
        EXPECT_EQ(QString::fromLatin1(e->title).toLower(), names[type - 1]);
        EXPECT_EQ(e->group, groups[type - 1]);
    }
    // Both neighbours of the valid range and the largest value; for 0, an unguarded type - 1 would
    // wrap round.
    for (std::uint64_t wrong : {0ull, 4ull, ~0ull}) {
        EXPECT_EQ(effectTypeInfo(wrong), nullptr);
        EXPECT_EQ(effectTypeName(wrong), "none");
    }
    // The lookup is case-sensitive: a title such as "Toon" is not accepted as a name.
    EXPECT_EQ(effectTypeNamed(u"Toon"), nullptr);
    EXPECT_EQ(effectTypeNamed(u""), nullptr);
    EXPECT_EQ(listedChoices(effectTypeNames()), "cartoon, toon or sketch");

    // --set u_Type and its help take the numbers from the same table.
    NodeImageInformation r;
    EXPECT_EQ(setRecordField(r, "u_Type", "3"), QString());
    EXPECT_EQ(r.u_Type(), 3u);
    // The text must match exactly: "03" and "2.0" are refused though their values are in range.
    for (const char *bad : {"0", "4", "03", "2.0", "toon"})
        EXPECT_EQ(setRecordField(r, "u_Type", bad),
                  QStringLiteral("u_Type=%1: u_Type expects 1 (cartoon), 2 (toon) or 3 (sketch)").arg(bad));
    // A refused value leaves the record alone, so the 3 stored earlier is still there.
    EXPECT_EQ(r.u_Type(), 3u);
    EXPECT_EQ(findRecordField("u_Type")->meaning, "effect: 1 cartoon, 2 toon, 3 sketch");
}

TEST(RecordDescription, ColourAdjustmentsInUseFromTheTopOfTheControlsDown)
{
    NodeImageInformation r;
    // A fresh record has exposure on; nothing else acts.
    EXPECT_EQ(colourAdjustmentTexts(r), QStringList{"exposure 1.4"});
    r.setB_Exposure(0);
    EXPECT_EQ(colourAdjustmentTexts(r), QStringList());
    // A switched-off adjustment is not named whatever its amount; one without
    // a switch is named once it differs from a fresh record.
    r.setF_Gamma(150.0f);
    r.setF_Vignetting(30.0f);
    r.setF_Blue_Balance(100.0f);
    EXPECT_EQ(colourAdjustmentTexts(r), QStringList());
    r.setB_Light(1);
    r.setB_Gamma(1);
    r.setF_Red_Balance(50.0f);
    r.setF_Brightness(-20.0f);
    r.setB_Vignetting(1);
    r.setF_Saturation(0.0f);
    // Amounts appear scaled, gamma 150 as 1.5 but vignetting 30 as 3, and in the order of the
    // controls, not of the calls above.
    EXPECT_EQ(colourAdjustmentTexts(r),
              (QStringList{"brightness -0.2", "saturation 0", "gamma 1.5", "vignette 3", "light 0.5", "red 0.5"}));
    // The effect parameters are no colour adjustments.
    r.setF_sharp_Intensity(3.0f);
    r.setU_Type(EffectSketch);
    EXPECT_EQ(colourAdjustmentTexts(r).size(), 6);
}

TEST(RecordDescription, ChangesFromAFreshRecordNameFlagsAndValuesButNotTheType)
{
    NodeImageInformation r;
    r.setU_Type(EffectToon);
    EXPECT_TRUE(settingsChangedFromFresh(r).isEmpty());
    r.setB_Exposure(0);
    r.setF_toon_threshold(20.0f);
    r.setF_Vignetting(20.0f);
    const QList<SettingMention> changed = settingsChangedFromFresh(r);
    // Vignetting counts here although its switch is still off, unlike in colourAdjustmentTexts.
    ASSERT_EQ(changed.size(), 3);
    EXPECT_STREQ(changed[0].setting->name, "f_toon_threshold");
    EXPECT_EQ(changed[0].value, 20.0);
    EXPECT_EQ(changed[0].standard, 49.0);
    EXPECT_STREQ(changed[1].setting->name, "b_Exposure");
    EXPECT_EQ(changed[1].standard, 1.0);
    EXPECT_STREQ(changed[2].setting->name, "f_Vignetting");
    EXPECT_EQ(settingWords(*changed[0].setting), "edge threshold");
}

TEST(RecordDescription, ThePresetListingNamesEachPresetsEffectAndColours)
{
    const QStringList lines = presetListing().split('\n', Qt::SkipEmptyParts);
    // Must hold before the fixed indexes below; preset n is on line n - 1.
    ASSERT_EQ(lines.size(), kPresetCount);
    // In --set's terms: what each preset changes from the defaults.
    EXPECT_EQ(lines[0], " 1  cartoon  (the defaults)");
    EXPECT_EQ(lines[4], " 5  cartoon  f_Saturation=200 b_Vignetting=1 f_Vignetting=20");
    EXPECT_EQ(lines[12], "13  toon     f_Saturation=200 b_Vignetting=1 f_Vignetting=20");
    // Only the switch is listed, as the light's amount stays at its default.
    EXPECT_EQ(lines[23], "24  sketch   b_Light=1");
}
