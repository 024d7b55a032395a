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

TEST(PresetStrip, ThumbnailsStandOnTheBottomEdgeOfTheirSlots)
{
    EXPECT_EQ(presetStripSize(24), QSizeF(4560, 100));
    // A 1280 × 720 frame: thumbnails 179.2 × 100.8, the top 0.8 above the strip.
    const QRectF first = presetThumbnailRect(0, QSizeF(179.2, 100.8));
    EXPECT_DOUBLE_EQ(first.x(), 0);
    EXPECT_NEAR(first.y(), -0.8, 1e-9);
    EXPECT_DOUBLE_EQ(first.bottom(), 100);
    const QRectF last = presetThumbnailRect(23, QSizeF(179.2, 134.4));
    EXPECT_DOUBLE_EQ(last.x(), 23 * 190);
    EXPECT_DOUBLE_EQ(last.bottom(), 100);
    // The gap to the next slot.
    EXPECT_NEAR(presetThumbnailRect(1, QSizeF(179.2, 100.8)).x() - first.right(), 10.8, 1e-4);
}
