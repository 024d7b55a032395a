#include "effects/ColourAdjustments.h"
#include "effects/LookRegistry.h"
#include "effects/Looks.h"
#include "effects/FilterCartoon.h"
#include "effects/FrameEffectChain.h"
#include "effects/ReferenceFilters.h"
#include "settings/Presets.h"
#include "test_effects_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace effects_test;

namespace {

// A record with every colour adjustment switched on at a non-neutral value.
NodeImageInformation everythingOn(std::uint64_t type)
{
    NodeImageInformation r;
    r.setU_Type(type);
    r.setB_Vignetting(1);
    r.setB_Gamma(1);
    r.setB_Light(1);
    r.setF_Saturation(150.0f);
    r.setF_Contrast(120.0f);
    r.setF_Brightness(5.0f);
    r.setF_Red_Balance(90.0f);
    return r;
}

} // namespace

TEST(EffectChain, EveryOperationKeepsThePixelSize)
{
    const NodeImageInformation defaults;
    for (QSize size : {QSize(1, 1), QSize(2, 3), QSize(37, 23), QSize(5, 64)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage in = randomImage(size.width(), size.height(), 7).convertToFormat(QImage::Format_ARGB32);
        const FilterCartoon filter;
        const std::vector<QImage> outs = {
            filter.ApplyFilter(in, 30.0f, 8.0f, 6),
            filter.ApplyFilterToon(in, 12.0f, 0.49f),
            filter.ApplyFilterSketch(in, 1.0f),
            imageCartoon(in, defaults),
            imageKartoon(in, defaults),
            imageSketch(in, defaults),
            CGImageRefFromImage(in),
            imageFromCGImageRef(in),
            imageVintage(in, defaults),
            imageVintage(in, everythingOn(1)),
            frameEffectChain(in, everythingOn(1)),
            frameEffectChain(in, everythingOn(2)),
            frameEffectChain(in, everythingOn(3)),
            effects::reference::cartoon(in, {30.0f, 8.0f, 6}),
            effects::reference::gaussianBlur(in, 30.0f),
        };
        for (const QImage &out : outs)
            EXPECT_EQ(out.size(), size);
    }
}

TEST(EffectChain, NoImageGivesNoneAndTheChainEndsEmpty)
{
    const QImage none;
    const NodeImageInformation r;
    const FilterCartoon filter;
    EXPECT_TRUE(filter.ApplyFilter(none, 30.0f, 8.0f, 6).isNull());
    EXPECT_TRUE(filter.ApplyFilterToon(none, 12.0f, 0.49f).isNull());
    EXPECT_TRUE(filter.ApplyFilterSketch(none, 1.0f).isNull());
    EXPECT_TRUE(CGImageRefFromImage(none).isNull());
    EXPECT_EQ(imageFromCGImageRef(none).size(), QSize(0, 0));
    EXPECT_EQ(imageVintage(none, everythingOn(1)).size(), QSize(0, 0));
    for (std::uint64_t type : {1u, 2u, 3u}) {
        const QImage out = frameEffectChain(none, everythingOn(type));
        EXPECT_TRUE(out.isNull());
        EXPECT_EQ(out.size(), QSize(0, 0));
    }
}

TEST(EffectChain, UnknownEffectTypeGivesAnEmptyImage)
{
    const QImage frame = randomImage(16, 12, 3);
    for (std::uint64_t type : {0u, 4u}) {
        NodeImageInformation r;
        r.setU_Type(type);
        const QImage out = frameEffectChain(frame, r);
        EXPECT_TRUE(out.isNull()) << type;
        EXPECT_EQ(out.size(), QSize(0, 0)) << type;
    }
}

TEST(EffectChain, RecordValuesReachTheStagesScaledAsDocumented)
{
    NodeImageInformation r;
    const auto cartoon = effects::cartoonParameters(r);
    EXPECT_EQ(cartoon.blurRadius, 30.0f);
    EXPECT_EQ(cartoon.intensity, 8.0f);
    EXPECT_EQ(cartoon.kuwaharaRadius, 6);
    EXPECT_EQ(effects::toonParameters(r).quantizationLevels, 12.0f);
    EXPECT_EQ(effects::toonParameters(r).threshold, 0.49f);
    EXPECT_EQ(effects::sketchParameters(r).edgeStrength, 1.0f);

    r.setF_toon_threshold(100.0f);
    r.setF_sketch_edgestrength(250.0f);
    EXPECT_EQ(effects::toonParameters(r).threshold, 1.0f);
    EXPECT_EQ(effects::sketchParameters(r).edgeStrength, 2.5f);
}

TEST(EffectChain, EffectFunctionsRunTheOperationWithTheRecordsValues)
{
    // The effect functions hand the record's values to FilterCartoon as the
    // parameter functions report them.
    const QImage in = randomImage(40, 30, 11);
    NodeImageInformation r;
    r.setF_sharp_Blur_Radius(9.0f);
    r.setF_sharp_Intensity(3.0f);
    r.setF_kuwahara_Radius(3);
    r.setF_toon_threshold(30.0f);
    r.setF_toon_quantizationLevels(5.0f);
    r.setF_sketch_edgestrength(250.0f);
    const FilterCartoon f;
    EXPECT_EQ(imageCartoon(in, r), f.ApplyFilter(in, 9.0f, 3.0f, 3));
    EXPECT_EQ(imageKartoon(in, r), f.ApplyFilterToon(in, 5.0f, 0.3f));
    EXPECT_EQ(imageSketch(in, r), f.ApplyFilterSketch(in, 2.5f));
    EXPECT_NE(imageKartoon(in, r), f.ApplyFilterToon(in, 5.0f, 30.0f));
}

TEST(EffectChain, NeverChangesThePictureItWasGiven)
{
    // Also where a stage has nothing to do and could hand its input on.
    const QImage frame = randomImage(30, 20, 8);
    const QImage kept = frame.copy();
    NodeImageInformation idle;
    idle.setF_kuwahara_Radius(0);
    idle.setF_sharp_Intensity(1.0f);
    for (const NodeImageInformation &r : {idle, everythingOn(1), everythingOn(2), everythingOn(3)})
        frameEffectChain(frame, r);
    QImage shared = frame;
    imageVintage(std::move(shared), everythingOn(1));
    EXPECT_EQ(frame, kept);
}

TEST(EffectChain, ScaleImageGivesTheRequestedSizeInWholePixels)
{
    const QImage in = randomImage(64, 36, 1);
    EXPECT_EQ(Scale_Image(in, 179.2, 100.8).size(), QSize(179, 101));
    EXPECT_EQ(Scale_Image(in, 10.0, 80.0).size(), QSize(10, 80));
}

TEST(EffectChain, ResultsAreTheSameOnOneThreadAllThreadsAndConcurrentCallers)
{
    const QImage in = randomImage(203, 151, 5);
    std::vector<NodeImageInformation> records = {everythingOn(1), everythingOn(2), everythingOn(3)};
    RecordList presets;
    Fill_Presets(presets);
    for (const auto &p : presets)
        records.push_back(*p);

    std::vector<QImage> single;
    {
        ThreadCount one(1);
        for (const auto &r : records)
            single.push_back(frameEffectChain(in, r));
    }
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(frameEffectChain(in, records[i]), single[i]) << "record " << i;

    // Several callers at once, as a renderer filtering frames in parallel.
    std::vector<QImage> concurrent(records.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < records.size(); ++i)
        threads.emplace_back([&, i] { concurrent[i] = frameEffectChain(in, records[i]); });
    for (auto &t : threads)
        t.join();
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(concurrent[i], single[i]) << "record " << i;
}

TEST(EffectChain, LooksThatAdjustTheirOwnRowsGiveTheLookThenTheAdjustments)
{
    // Each colour record takes another path through the adjustments: one
    // curve for all channels (the defaults), a curve per channel, the mixing
    // steps, the vignette (no table of grey levels), and the highlight and
    // shadow step, which needs the whole picture.
    NodeImageInformation defaults, balance, mixed, vignette, light;
    balance.setF_Red_Balance(90.0f);
    balance.setF_Blue_Balance(115.0f);
    mixed.setF_Saturation(150.0f);
    mixed.setB_Gamma(1);
    mixed.setF_Brightness(-20.0f);
    vignette.setB_Vignetting(1);
    light.setB_Light(1);
    const NodeImageInformation colourRecords[] = {defaults, balance, mixed, vignette, light};
    const QImage in = randomImage(203, 151, 11);
    for (const effects::Look &look : effects::looks()) {
        // The cartoon's last stage is the anisotropic Kuwahara at its default
        // radius, the four-quadrant one below radius 3, and none at radius 0.
        std::vector<std::int64_t> radii = {-1};
        if (look.type == EffectCartoon)
            radii = {-1, 2, 0};
        for (const std::int64_t radius : radii) {
            NodeImageInformation effect;
            effect.setU_Type(look.type);
            if (radius >= 0)
                effect.setF_kuwahara_Radius(radius);
            for (std::size_t i = 0; i < std::size(colourRecords); ++i)
                EXPECT_EQ(frameEffectChain(in, look.type, effect, colourRecords[i]),
                          imageVintage(look.apply(in, effect), colourRecords[i]))
                    << look.name << ", radius " << radius << ", colour record " << i;
        }
    }
}
