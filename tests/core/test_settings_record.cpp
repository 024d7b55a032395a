/*
 * Pins the values of a fresh settings record and of the 24 presets. Other code describes settings
 * by how they differ from a fresh record, so a changed default reaches further than the record
 * itself. The preset test fills the catalogue once and compares each entry with a table of eight
 * variations that repeats for the three effect types.
 */
#include "settings/NodeImageInformation.h"
#include "settings/Presets.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(SettingsRecord, NewRecordHoldsTheDefaults)
{
    NodeImageInformation r;
    EXPECT_EQ(r.u_Type(), 1u);
    EXPECT_FLOAT_EQ(r.f_sharp_Blur_Radius(), 30.0f);
    EXPECT_FLOAT_EQ(r.f_sharp_Intensity(), 8.0f);
    EXPECT_EQ(r.f_kuwahara_Radius(), 6);
    EXPECT_FLOAT_EQ(r.f_toon_quantizationLevels(), 12.0f);
    EXPECT_FLOAT_EQ(r.f_toon_threshold(), 49.0f);
    EXPECT_FLOAT_EQ(r.f_sketch_edgestrength(), 100.0f);
    EXPECT_FLOAT_EQ(r.f_Brightness(), 0.0f);
    EXPECT_FLOAT_EQ(r.f_Contrast(), 100.0f);
    // Gamma, vignette and light have amounts other than zero while switched off; exposure is the
    // one adjustment switched on from the start.
    EXPECT_EQ(r.b_Gamma(), 0);
    EXPECT_FLOAT_EQ(r.f_Gamma(), 75.0f);
    EXPECT_EQ(r.b_Exposure(), 1);
    EXPECT_FLOAT_EQ(r.f_Exposure(), 140.0f);
    EXPECT_FLOAT_EQ(r.f_Saturation(), 100.0f);
    EXPECT_FLOAT_EQ(r.f_Red_Balance(), 100.0f);
    EXPECT_FLOAT_EQ(r.f_Green_Balance(), 100.0f);
    EXPECT_FLOAT_EQ(r.f_Blue_Balance(), 100.0f);
    EXPECT_EQ(r.b_Vignetting(), 0);
    EXPECT_FLOAT_EQ(r.f_Vignetting(), 10.0f);
    EXPECT_EQ(r.b_Light(), 0);
    EXPECT_FLOAT_EQ(r.f_Light(), 50.0f);
    EXPECT_EQ(r.i_Duration_In_Seconds(), 0);
    EXPECT_FLOAT_EQ(r.f_FPS(), 0.0f);
    for (const QString &text : {r.sPath(), r.sFilenameAlone(), r.sExtension(), r.sDimensions(), r.sThumbnail(),
                                r.sMOVFile(), r.sDuration(), r.s_File_Size()})
        EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(r.imgVideo().isNull());
    EXPECT_TRUE(r.imgThumbnail().isNull());
    // The Kuwahara radius is a whole number despite its prefix.
    static_assert(std::is_same_v<std::decay_t<decltype(r.f_kuwahara_Radius())>, std::int64_t>);
    // Checked while compiling, so a changed field type stops the build. decay_t strips any
    // reference or const from the getter's return type first.
    static_assert(std::is_same_v<std::decay_t<decltype(r.f_toon_threshold())>, float>);
}

TEST(PresetCatalogue, TwentyFourPresetsAsTabulated)
{
    RecordList presets;
    Fill_Presets(presets);
    // Must end the test on a wrong count, since the loop below indexes 24 entries.
    ASSERT_EQ(presets.size(), kPresetCount);
    struct Row { int vignette; float vignetteValue; float saturation; int light; };
    // Per variation within each block of eight.
    const Row rows[8] = {{0, 10, 100, 0}, {1, 10, 100, 0}, {1, 20, 100, 0}, {0, 10, 200, 0},
                         {1, 20, 200, 0}, {0, 10, 0, 0},   {0, 10, 100, 0}, {0, 10, 100, 1}};
    const NodeImageInformation defaults;
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const NodeImageInformation &p = *presets[i];
        // Preset 13, for example, has 13 / 8 + 1 = 2 as its type and takes row 13 % 8 = 5, the one
        // with saturation 0.
        const Row &row = rows[i % 8];
        EXPECT_EQ(p.u_Type(), std::uint64_t(i / 8 + 1));
        EXPECT_EQ(p.b_Vignetting(), row.vignette);
        EXPECT_FLOAT_EQ(p.f_Vignetting(), row.vignetteValue);
        EXPECT_FLOAT_EQ(p.f_Saturation(), row.saturation);
        EXPECT_EQ(p.b_Light(), row.light);
        EXPECT_EQ(p.b_Exposure(), 1);
        EXPECT_FLOAT_EQ(p.f_Exposure(), 140.0f);
        EXPECT_FLOAT_EQ(p.f_Contrast(), 100.0f);
        EXPECT_FLOAT_EQ(p.f_Brightness(), 0.0f);
        EXPECT_EQ(p.b_Gamma(), 0);
        EXPECT_FLOAT_EQ(p.f_Gamma(), 75.0f);
        // Presets vary colours only: the effect parameters are compared with a fresh record, not
        // with fixed numbers.
        EXPECT_FLOAT_EQ(p.f_sharp_Blur_Radius(), defaults.f_sharp_Blur_Radius());
        EXPECT_EQ(p.f_kuwahara_Radius(), defaults.f_kuwahara_Radius());
        EXPECT_FLOAT_EQ(p.f_toon_threshold(), defaults.f_toon_threshold());
        EXPECT_FLOAT_EQ(p.f_sketch_edgestrength(), defaults.f_sketch_edgestrength());
    }
    // Variation 6 repeats variation 0; the presets are still distinct records.
    for (int block : {0, 8, 16}) {
        // For block 8 these are presets 8 and 14, equal in settings but held at different
        // addresses, so changing one leaves the other alone.
        EXPECT_TRUE(presets[block]->sameEffectSettings(*presets[block + 6]));
        EXPECT_NE(presets[block].get(), presets[block + 6].get());
    }
}
