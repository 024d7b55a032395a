#include "preview/Geometry.h"

#include <gtest/gtest.h>

namespace {

void expectRect(const QRectF &r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x(), x, 1e-3);
    EXPECT_NEAR(r.y(), y, 1e-3);
    EXPECT_NEAR(r.width(), w, 1e-3);
    EXPECT_NEAR(r.height(), h, 1e-3);
}

} // namespace

TEST(BestFitFrame, WorkedValues)
{
    struct Case { QSizeF image, box; double x, y, w, h; };
    const Case cases[] = {
        // The single-precision step lies just above 6.4, so the fiftieth step overshoots 640.
        {{320, 240}, {640, 480}, 3.2, 2.4, 633.6, 475.2},
        {{100, 100}, {186, 186}, 0, 0, 186, 186},
        {{640, 480}, {640, 480}, 0, 0, 640, 480},
        {{640, 480}, {800, 480}, 80, 0, 640, 480},
        {{1920, 1080}, {640, 360}, 12.8, 7.2, 614.4, 345.6},
        {{1280, 720}, {186, 186}, 3.4, 42.6, 179.2, 100.8},
        // Exactly as wide as the box but lower: own size, centred vertically.
        {{640, 200}, {640, 480}, 0, 140, 640, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height() << " in " << c.box.width()
                                        << "x" << c.box.height());
        expectRect(return_Best_Fit_Frame(c.image, c.box), c.x, c.y, c.w, c.h);
    }
}

TEST(BestFitFrame, AlwaysInsideTheBoxAndKeepsTheAspect)
{
    const QSizeF images[] = {{64, 48}, {1920, 1080}, {1080, 1920}, {333, 77}, {7, 5000}, {5000, 7}};
    const QSizeF boxes[] = {{186, 186}, {640, 360}, {321, 917}, {1, 1}};
    for (const QSizeF &image : images)
        for (const QSizeF &box : boxes) {
            const QRectF r = return_Best_Fit_Frame(image, box);
            SCOPED_TRACE(testing::Message() << image.width() << "x" << image.height() << " in " << box.width()
                                            << "x" << box.height());
            EXPECT_GE(r.x(), -1e-4);
            EXPECT_GE(r.y(), -1e-4);
            EXPECT_LE(r.right(), box.width() + 1e-4);
            EXPECT_LE(r.bottom(), box.height() + 1e-4);
            if (r.width() >= 1 && r.height() >= 1) {
                EXPECT_NEAR(r.width() / r.height(), image.width() / image.height(), 1e-4 * image.width() / image.height());
            }
        }
}

TEST(BestFitFrame, EmptyOrDegenerateImagesGiveAnEmptyRect)
{
    for (const QSizeF &image : {QSizeF(0, 0), QSizeF(0, 50), QSizeF(50, 0)})
        EXPECT_EQ(return_Best_Fit_Frame(image, QSizeF(640, 480)), QRectF(0, 0, 0, 0));
}

TEST(CutBar, HandlesAndBandOverTheBarWidth)
{
    const CutBarGeometry full = cutBarGeometry(0.0f, 100.0f, 600);
    EXPECT_EQ(full.rectMenor, QRectF(0, 0, 5, 15));
    EXPECT_EQ(full.rectMaior, QRectF(595, 0, 5, 15));
    EXPECT_EQ(full.band, QRectF(5, 0, 590, 15));

    const CutBarGeometry part = cutBarGeometry(25.0f, 50.0f, 600);
    EXPECT_EQ(part.rectMenor, QRectF(150, 0, 5, 15));
    EXPECT_EQ(part.rectMaior, QRectF(295, 0, 5, 15));
    EXPECT_EQ(part.band, QRectF(155, 0, 140, 15));
    // Touching handles leave no band.
    EXPECT_LE(cutBarGeometry(40.0f, 40.0f, 600).band.width(), 0.0);
}

TEST(CutBar, DragsInsideThePreviewOnly)
{
    EXPECT_FALSE(dragPercent(0, 400));
    EXPECT_FALSE(dragPercent(-3, 400));
    EXPECT_FALSE(dragPercent(400, 400));
    EXPECT_FALSE(dragPercent(401, 400));
    EXPECT_FLOAT_EQ(*dragPercent(100, 400), 25.0f);
    EXPECT_FLOAT_EQ(*dragPercent(0.5, 400), 0.125f);
}

TEST(CutBar, DraggingTheStartPastTheEndExchangesThem)
{
    // Start 20, end 60; the start handle is dragged to 70, 75, 80 and back to 72 %.
    float start = 20.0f, end = 60.0f;
    struct Step { float pointer, start, end; };
    for (const Step &s : {Step{70, 60, 70}, Step{75, 70, 75}, Step{80, 75, 80}, Step{72, 72, 80}}) {
        start = s.pointer; // the pressed handle stays the start handle
        keepCutRangeOrdered(start, end);
        EXPECT_EQ(start, s.start);
        EXPECT_EQ(end, s.end);
    }
}

TEST(CutBar, PositionSnapsIntoTheKeptRange)
{
    EXPECT_EQ(snapToCutRange(5, 20, 80), 20);
    EXPECT_EQ(snapToCutRange(95, 20, 80), 80);
    EXPECT_EQ(snapToCutRange(20, 20, 80), 20);
    EXPECT_EQ(snapToCutRange(80, 20, 80), 80);
    EXPECT_EQ(snapToCutRange(33.3f, 20, 80), 33.3f);
    EXPECT_EQ(snapToCutRange(10, 40, 40), 40);
}

TEST(CutBar, KeyStepsAreAFrameOrASecondAndStayOnTheirGrid)
{
    EXPECT_DOUBLE_EQ(cutStepPercent(10, 25, false), 0.4);
    EXPECT_DOUBLE_EQ(cutStepPercent(10, 25, true), 10.0);
    EXPECT_DOUBLE_EQ(cutStepPercent(200, 0, false), 0.5); // no frame rate: a second
    EXPECT_EQ(cutStepPercent(0, 25, true), 0.0);          // no duration: nothing to step
    // 32-bit values that drifted off a frame still step onto the next one.
    float at = 0.0f;
    for (int i = 0; i < 200; ++i)
        at = float(steppedCutPercent(at, 1, 0.4));
    EXPECT_NEAR(at, 80.0, 1e-4);
    for (int i = 0; i < 199; ++i)
        at = float(steppedCutPercent(at, -1, 0.4));
    EXPECT_NEAR(at, 0.4, 1e-4);
    // Off the grid, a step is a plain step.
    EXPECT_DOUBLE_EQ(steppedCutPercent(0.3f, 1, 10.0), double(0.3f) + 10.0);
}

TEST(CutBar, HandlesAreAtLeastFourMillimetresWideToTake)
{
    EXPECT_NEAR(cutHandleHitWidth(96), 15.118, 1e-3);
    EXPECT_NEAR(cutHandleHitWidth(192), 30.236, 1e-3);
    // At scale 2 a logical pixel is two of the screen's: half as many.
    EXPECT_NEAR(cutHandleHitWidth(192, 2), 15.118, 1e-3);
    EXPECT_NEAR(cutHandleHitWidth(96, 1.5), 10.079, 1e-3);
    EXPECT_NEAR(cutHandleHitWidth(0), 15.118, 1e-3); // a screen that does not say
    EXPECT_EQ(cutHandleHitWidth(96, 1, 1), kCutHandleWidth);
}
