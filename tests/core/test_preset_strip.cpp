#include "settings/PresetStrip.h"

#include <gtest/gtest.h>

TEST(PresetStrip, ClickChoosesTheSlotToTheLeftOfABoundary)
{
    struct Case { double x; std::optional<std::uint64_t> n; float logged; };
    const Case cases[] = {
        {-5, std::nullopt, -0.0f}, {0, std::nullopt, 0.0f}, {0.5, 1, 1.0f},  {186, 1, 1.0f},
        {190, 1, 1.0f},           {190.5, 2, 2.0f},         {380, 2, 2.0f}, {23 * 190 + 1, 24, 24.0f},
        {24 * 190, 24, 24.0f},    {24 * 190 + 0.5, std::nullopt, 25.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(presetChosenAt(c.x, 24), c.n);
        EXPECT_EQ(presetNumberAt(c.x), c.logged);
    }
    EXPECT_EQ(presetChosenAt(10, 0), std::nullopt);
}

TEST(PresetStrip, ThumbnailsAreWholeAndCentredInTheirSlots)
{
    EXPECT_EQ(presetStripSize(24), QSizeF(4560, 100));
    EXPECT_EQ(presetStripImageSize(24), QSizeF(4560, 186));
    // In the image: left in the slot, centred vertically, never cut off.
    const QRectF first = presetThumbnailRect(0, QSizeF(179.2, 100.8));
    EXPECT_DOUBLE_EQ(first.x(), 0);
    EXPECT_DOUBLE_EQ(first.y(), 42); // (186 - 100.8) ÷ 2, whole points
    const QRectF portrait = presetThumbnailRect(23, QSizeF(104.6, 186));
    EXPECT_DOUBLE_EQ(portrait.x(), 23 * 190);
    EXPECT_DOUBLE_EQ(portrait.top(), 0);
    EXPECT_DOUBLE_EQ(portrait.bottom(), 186);
    // The gap to the next slot.
    EXPECT_NEAR(presetThumbnailRect(1, QSizeF(179.2, 100.8)).x() - first.right(), 10.8, 1e-4);

    // In the view: fitted into the view's height and centred in the slot.
    struct Case {
        std::uint64_t index;
        QSizeF thumb;
        double height;
        QRectF shown;
    };
    // The box is the slot less a margin of 5 on every side: 180 × (height − 10).
    const Case cases[] = {
        {0, {179.2, 100.8}, 100, {(190 - 160) / 2.0, 5, 160, 90}},           // landscape, a little smaller
        {0, {179.2, 100.8}, 186, {5.4, (186 - 100.8) / 2, 179.2, 100.8}},    // tall strip: full size, never enlarged
        {2, {104.6, 186}, 100, {380 + (190 - 50.6129) / 2, 5, 50.6129, 90}}, // portrait: whole, centred
        {1, {104.6, 186}, 186, {190 + (190 - 98.97634) / 2, 5, 98.97634, 176}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index * 1000 + c.height);
        const QRectF r = presetThumbnailViewRect(c.index, c.thumb, c.height);
        EXPECT_NEAR(r.x(), c.shown.x(), 1e-3);
        EXPECT_NEAR(r.y(), c.shown.y(), 1e-3);
        EXPECT_NEAR(r.width(), c.shown.width(), 1e-3);
        EXPECT_NEAR(r.height(), c.shown.height(), 1e-3);
        // Always inside its own slot, so a click on it chooses it.
        EXPECT_GT(r.left(), c.index * 190.0);
        EXPECT_LE(r.right(), (c.index + 1) * 190.0);
    }
    EXPECT_TRUE(presetThumbnailViewRect(0, QSizeF(), 100).isEmpty());
    EXPECT_TRUE(presetThumbnailViewRect(0, QSizeF(179.2, 100.8), 8).isEmpty());
}
