/*
 * Drives the application window through a Session and checks what opening a video does to the
 * current record, the presets, the position slider, the preview, the thumbnail strip and the cut
 * bar. Opening runs in stages: the record is filled at once, a timer later moves the slider to 10
 * percent, and the frame is then extracted off the GUI thread. The tests therefore wait with
 * waitUntil, settle or openAndWaitForFrame before they look at pictures. Expected times are
 * percentages of the clip's whole seconds, so 10 percent of the 125-second clip is 00:00:12.500.
 */
#include "tests/support/WidgetInput.h"
#include "tests/ui/PreviewSession.h"

#include "effects/FrameEffectChain.h"
#include "preview/Geometry.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/ViewCutRange.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace previewtest;

namespace {

QString timeLabel(Session &s) { return s.app.labelCurrentTime->text(); }

// The mask drops the alpha byte, so a transparent pixel with zero colour counts as black too. The
// bounds are inclusive, and an empty area returns true because its bottom lies above its top; a
// margin of zero width therefore passes. A non-empty area has to lie inside the image.
bool allBlack(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0)
                return false;
    return true;
}

} // namespace

TEST(OpenVideo, ShowsTheFrameAtTenPercentOneSecondLater)
{
    Session s;
    // Set to the opposite of what opening should leave behind, so the later check proves that
    // opening clears the flag.
    s.app.m_b_Cancel_Saving = true;
    // A position other than 10 makes two things visible: opening itself leaves the slider alone,
    // and the timer is what moves it.
    s.app.sliderPos->setDoubleValue(55);
    s.open(longClip());
    // The panel offers the fourteen extensions first, in their order.
    ASSERT_FALSE(s.prompts->openFilters.isEmpty());
    EXPECT_TRUE(s.prompts->openFilters.first().startsWith(QStringLiteral(
        "Videos (*.wmv *.mov *.qt *.mpg *.mpeg *.mpe *.avi *.asf *.asx *.mp4 *.mpeg-4 *.flv *.3gp *.mjpg ")))
        << s.prompts->openFilters.first().toStdString();
    ASSERT_TRUE(s.app.obj_Video);
    EXPECT_EQ(s.app.obj_Video->sPath(), longClip());
    EXPECT_EQ(s.app.obj_Video->sFilenameAlone(), QStringLiteral("long.mp4"));
    EXPECT_EQ(s.app.obj_Video->sExtension(), QStringLiteral("mp4"));
    EXPECT_EQ(s.app.obj_Video->i_Duration_In_Seconds(), 125);
    EXPECT_EQ(s.app.f_Cut_Percent_Menor, 0.0f);
    EXPECT_EQ(s.app.f_Cut_Percent_Maior, 100.0f);
    EXPECT_FALSE(s.app.m_b_Cancel_Saving);
    EXPECT_FALSE(s.app.m_b_Saving);
    EXPECT_TRUE(s.app.sliderBrightness()->isEnabled());
    EXPECT_TRUE(s.app.btnReset->isEnabled());
    // The presets take the path and duration as well, because choosing a preset makes that very
    // object the current record.
    for (const RecordPtr &preset : std::as_const(s.app.array_Presets)) {
        EXPECT_EQ(preset->sPath(), longClip());
        EXPECT_EQ(preset->i_Duration_In_Seconds(), 125);
    }
    // Nothing is shown before the timer fires.
    EXPECT_TRUE(s.app.obj_Video->imgVideo().isNull());
    EXPECT_EQ(s.app.sliderPos->doubleValue(), 55);

    // The limit of 3000 ms leaves room for a slow machine beyond the one-second timer. The label
    // follows at once: 10 percent of 125 s is 12.5 s.
    ASSERT_TRUE(waitUntil([&] { return s.app.sliderPos->doubleValue() == 10; }, 3000));
    EXPECT_EQ(timeLabel(s), QStringLiteral("00:00:12.500"));
    ASSERT_TRUE(s.settle()); // the frame is extracted off the GUI thread
    EXPECT_EQ(s.app.obj_Video->imgVideo().size(), QSize(64, 48));
    EXPECT_EQ(s.app.tabviewToonType->currentIndex(), 0);
    EXPECT_TRUE(s.prompts->alerts.isEmpty());
}

TEST(OpenVideo, CancellingThePanelChangesNothing)
{
    Session s;
    // An empty path is the scripted answer for a cancelled panel. It is tried first with no video
    // open and again below with one open.
    s.open(QString());
    EXPECT_FALSE(s.app.obj_Video);
    EXPECT_FALSE(s.app.sliderBrightness()->isEnabled());

    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    const RecordPtr before = s.app.obj_Video;
    // Values other than 0 and 100 are needed here, since a successful open resets the range to
    // exactly those and a wrong reset would otherwise go unnoticed.
    s.app.f_Cut_Percent_Menor = 20;
    s.app.f_Cut_Percent_Maior = 70;
    s.open(QString());
    EXPECT_EQ(s.app.obj_Video, before);
    EXPECT_FALSE(s.app.obj_Video->imgVideo().isNull());
    EXPECT_EQ(s.app.f_Cut_Percent_Menor, 20.0f);
    EXPECT_EQ(s.app.f_Cut_Percent_Maior, 70.0f);
    // No timer may be left waiting, or it would move the slider to 10 percent in the video that is
    // still open.
    EXPECT_FALSE(s.app.timerSetInitialThumbnail);
}

TEST(OpenVideo, AFileThatIsNoVideoIsRefusedAndTheOpenVideoStays)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    const RecordPtr before = s.app.obj_Video;
    s.app.f_Cut_Percent_Menor = 30;
    // The name ends in .mp4 and so matches the panel's filter; the refusal has to come from
    // reading the content.
    const QString bad = testenv::freshFolder(QStringLiteral("bad")) + QStringLiteral("/notes.mp4");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a video\n");
    f.close();
    s.open(bad);
    ASSERT_EQ(s.prompts->alerts.size(), 1);
    EXPECT_EQ(s.prompts->alerts[0].message, QStringLiteral("Error"));
    EXPECT_TRUE(s.prompts->alerts[0].informative.contains(QStringLiteral("notes.mp4")));
    EXPECT_EQ(s.prompts->alerts[0].buttons, QStringList{QStringLiteral("Close")});
    EXPECT_EQ(s.app.obj_Video, before);
    EXPECT_EQ(s.app.f_Cut_Percent_Menor, 30.0f);
    // The new path must not reach the presets before the file is accepted, or they would disagree
    // with the current record.
    for (const RecordPtr &preset : std::as_const(s.app.array_Presets))
        EXPECT_EQ(preset->sPath(), longClip());
}

TEST(OpenVideo, WithoutTheMediaToolTheAlertComesBeforeThePanel)
{
    Session s;
    // The clip is made while the tool can still be found.
    const QString clip = longClip();
    const QByteArray path = qgetenv("PATH");
    // Both ways to the tool are closed: PATH names an empty folder, and the path the application
    // holds is cleared on the next line.
    qputenv("PATH", testenv::freshFolder(QStringLiteral("empty-path")).toLocal8Bit());
    s.app.sffmpegPath.clear();
    s.open(clip);
    // PATH is put back before the first ASSERT, because a failing ASSERT leaves the test at once
    // and later tests in the same process would inherit the empty folder.
    qputenv("PATH", path);
    ASSERT_EQ(s.prompts->alerts.size(), 1);
    EXPECT_EQ(s.prompts->alerts[0].message, QStringLiteral("Error"));
    EXPECT_TRUE(s.prompts->alerts[0].informative.contains(QStringLiteral("ffmpeg")));
    // The scripted answer is still in the queue, and that is how the test knows nobody asked for
    // it.
    EXPECT_EQ(s.prompts->openAnswers.size(), 1u); // the panel was never shown
    EXPECT_FALSE(s.app.obj_Video);
}

TEST(OpenVideo, ASecondVideoStartsFromANewRecordOnTheFirstTab)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // Preset numbers start at 1, so 19 is array_Presets[18]. It shows tab 2 and has the vignette
    // on, two settings that must not carry over to the next video.
    s.app.Apply_Preset_User_Choice(19);
    ASSERT_EQ(s.app.tabviewToonType->currentIndex(), 2);
    const QString second = testenv::makeClip(QStringLiteral("second.avi"), 3, QStringLiteral("64x48"), QStringLiteral("5"), 0);
    ASSERT_TRUE(s.openAndWaitForFrame(second));
    // Had the preset stayed the current record, the second video would start with the preset's
    // type and vignette. A new record has type 1 and no vignette.
    EXPECT_FALSE(s.app.array_Presets.contains(s.app.obj_Video));
    EXPECT_EQ(s.app.obj_Video->sPath(), second);
    EXPECT_EQ(s.app.obj_Video->u_Type(), 1u);
    EXPECT_EQ(s.app.obj_Video->b_Vignetting(), 0);
    EXPECT_EQ(s.app.tabviewToonType->currentIndex(), 0);
    // 10 percent of 3 s is 0.3 s.
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:00.300"));
    EXPECT_EQ(s.app.array_Presets[18]->sPath(), second);
    EXPECT_EQ(s.app.array_Presets[18]->i_Duration_In_Seconds(), 3);
}

TEST(OpenVideo, WorksWithoutPresets)
{
    Session s;
    s.app.array_Presets.clear();
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:12.500"));
    // The strip is 190 wide for each preset, so an empty list gives width 0 while the height stays
    // 100.
    EXPECT_EQ(s.app.sizePresetThumbnailsImageStrip, QSizeF(0, 100));
    QTest::qWait(300); // the strip's chain has nothing to draw
    EXPECT_EQ(s.app.u_Preset_Index, 0u);
}

TEST(OpenVideo, NothingMovesWhileAConversionRuns)
{
    Session s;
    s.open(longClip());
    // A conversion starts before the first frame is shown.
    s.app.m_b_Saving = true;
    // Opening a video clears this flag, so finding it still true shows that the refused actions
    // below did not touch the conversion's state.
    s.app.m_b_Cancel_Saving = true;
    const RecordPtr working = s.app.obj_Video;
    // 1300 ms outlasts the one-second timer; a shorter wait would pass without testing anything.
    QTest::qWait(1300);
    EXPECT_TRUE(s.app.m_b_Saving);
    EXPECT_TRUE(s.app.m_b_Cancel_Saving);
    EXPECT_NE(s.app.sliderPos->doubleValue(), 10);

    s.open(longClip());
    // The first open used up its own answer, so the one left belongs to the second call.
    EXPECT_EQ(s.prompts->openAnswers.size(), 1u); // the panel was never shown
    EXPECT_EQ(s.app.obj_Video, working);
    Session::move(s.app.sliderPos, 50);
    EXPECT_EQ(timeLabel(s), QStringLiteral("00:00:00.000"));
    EXPECT_TRUE(s.app.m_b_Cancel_Saving);
    // The routine that follows a drag of the end handle is called directly, so no drag or delay is
    // needed to test it during a conversion.
    s.app.TimerDragCropMaiorRoutine();
    EXPECT_TRUE(s.app.m_b_Cancel_Saving);
}

TEST(PositionSlider, SnapsToTheKeptRangeAndPrintsTheTime)
{
    Session s;
    Session::move(s.app.sliderPos, 40); // no video: only the slider moves
    EXPECT_EQ(timeLabel(s), QStringLiteral("00:00:00.000"));
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // The kept range is 20 to 80 percent of 125 s, that is 25 s to 100 s. Moving to 5 snaps to 20
    // and prints 00:00:25.000, moving to 95 snaps to 80 and prints 00:01:40.000, and 33.3 lies
    // inside and gives 41.625 s.
    s.app.f_Cut_Percent_Menor = 20;
    s.app.f_Cut_Percent_Maior = 80;
    struct Case { double moved, shown; const char *label; };
    for (const Case &c : {Case{5, 20, "00:00:25.000"}, Case{95, 80, "00:01:40.000"}, Case{20, 20, "00:00:25.000"},
                          Case{33.3, 33.3, "00:00:41.625"}}) {
        SCOPED_TRACE(c.moved);
        Session::move(s.app.sliderPos, c.moved);
        EXPECT_NEAR(s.app.sliderPos->doubleValue(), c.shown, 1e-6);
        EXPECT_EQ(timeLabel(s), QString::fromLatin1(c.label));
        EXPECT_FALSE(s.app.obj_Video->imgVideo().isNull());
    }
}

TEST(PositionSlider, AVideoShorterThanASecondStaysAtTheStart)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(testenv::makeClip(QStringLiteral("blink.mp4"), 0.6, QStringLiteral("64x48"),
                                                        QStringLiteral("10"), 0)));
    // The duration is kept in whole seconds, so 0.6 s becomes 0 and each percentage of it is time
    // 0. The frame at the start must still be extracted.
    EXPECT_EQ(s.app.obj_Video->i_Duration_In_Seconds(), 0);
    for (double p : {10.0, 100.0}) {
        Session::move(s.app.sliderPos, p);
        EXPECT_EQ(timeLabel(s), QStringLiteral("00:00:00.000"));
        EXPECT_FALSE(s.app.obj_Video->imgVideo().isNull());
    }
}

TEST(PositionSlider, AFrameThatCannotBeExtractedShowsBlackButTheTimeMoves)
{
    Session s;
    // The test deletes its file, so it works on a copy and leaves the shared long clip for the
    // other tests.
    const QString copy = testenv::freshFolder(QStringLiteral("gone")) + QStringLiteral("/gone.mp4");
    ASSERT_TRUE(QFile::copy(longClip(), copy));
    ASSERT_TRUE(s.openAndWaitForFrame(copy));
    ASSERT_FALSE(s.app.obj_Video->imgVideo().isNull());
    QFile::remove(copy);
    Session::move(s.app.sliderPos, 50);
    // The time comes from the record's duration and not from the extracted frame: 50 percent of
    // 125 s is 62.5 s, even though the file is gone.
    EXPECT_EQ(timeLabel(s), QStringLiteral("00:01:02.500"));
    ASSERT_TRUE(s.settle());
    // The earlier frame must be dropped, or the view would show a picture that does not belong to
    // the printed time.
    EXPECT_TRUE(s.app.obj_Video->imgVideo().isNull());
    const QImage shot = s.app.viewPreview->grab().toImage();
    EXPECT_TRUE(allBlack(shot, shot.rect()));
}

TEST(PreviewView, DrawsOnlyInsideItsBestFitRectangle)
{
    Session s;
    EXPECT_TRUE(allBlack(s.app.viewPreview->grab().toImage(), s.app.viewPreview->rect()));
    ASSERT_TRUE(s.openAndWaitForFrame(testenv::makeClip(QStringLiteral("wide.mp4"), 2, QStringLiteral("320x180"),
                                                        QStringLiteral("5"), 0)));
    // The clip is 16:9. 900x240 is wider than that and the other two sizes are narrower, so the
    // margins are tested at the sides as well as above and below.
    for (const QSize size : {QSize(500, 500), QSize(900, 240), QSize(330, 400)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        s.app.viewPreview->setFixedSize(size);
        const QImage shot = s.app.viewPreview->grab().toImage();
        // This holds when one widget unit is one image pixel, which the pixel rectangles below
        // depend on.
        ASSERT_EQ(shot.size(), size);
        const QRectF fit = return_Best_Fit_Frame(QSizeF(320, 180), QSizeF(size));
        EXPECT_EQ(s.app.viewPreview->targetRect(), fit);
        // toAlignedRect rounds outwards, so a pixel that the picture covers in part is not counted
        // as margin. The check inside the picture goes two pixels inwards to keep clear of the
        // same edges.
        const QRect outer = fit.toAlignedRect();
        // Black all around the picture.
        EXPECT_TRUE(allBlack(shot, QRect(0, 0, size.width(), outer.top())));
        EXPECT_TRUE(allBlack(shot, QRect(0, outer.bottom() + 1, size.width(), size.height() - outer.bottom() - 1)));
        EXPECT_TRUE(allBlack(shot, QRect(0, 0, outer.left(), size.height())));
        EXPECT_TRUE(allBlack(shot, QRect(outer.right() + 1, 0, size.width() - outer.right() - 1, size.height())));
        // And a picture inside it.
        EXPECT_FALSE(allBlack(shot, fit.toRect().adjusted(2, 2, -2, -2)));
    }
}

TEST(PreviewView, AnotherEffectTypeRedrawsTheSameFrameDifferently)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(testenv::makeClip(QStringLiteral("wide.mp4"), 2, QStringLiteral("320x180"),
                                                        QStringLiteral("5"), 0)));
    // The cache key identifies the image data. An equal key at the end means the three looks were
    // made from one extracted frame.
    const qint64 frame = s.app.obj_Video->imgVideo().cacheKey();
    auto *tabs = s.app.tabviewToonType.data();
    QList<QImage> shots;
    for (int index : {0, 1, 2}) {
        tabs->setCurrentIndex(index);
        s.app.viewPreview->update();
        ASSERT_TRUE(s.settle()); // the look is made off the GUI thread
        shots.append(s.app.viewPreview->grab().toImage());
    }
    EXPECT_EQ(s.app.obj_Video->u_Type(), 3u);
    EXPECT_EQ(s.app.obj_Video->imgVideo().cacheKey(), frame); // no new extraction
    // The three pairs are compared, because two of the types could look alike while both differ
    // from the third.
    EXPECT_GT(testenv::meanAbsoluteDifference(shots[0], shots[1]), 2.0);
    EXPECT_GT(testenv::meanAbsoluteDifference(shots[1], shots[2]), 2.0);
    EXPECT_GT(testenv::meanAbsoluteDifference(shots[0], shots[2]), 2.0);
}

TEST(PreviewStrip, FillsOneThumbnailPerStepAfterAFrameChange)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // There are 24 presets in slots of 190. A thumbnail is about 186 wide, which leaves a gap of
    // about 4; x = 188 below falls in the gap of the first slot.
    EXPECT_EQ(s.app.sizePresetThumbnailsImageStrip, QSizeF(24 * 190, 100));
    EXPECT_EQ(s.app.viewPresets->size(), QSize(24 * 190, 100));
    for (const RecordPtr &preset : std::as_const(s.app.array_Presets)) {
        EXPECT_EQ(preset->imgVideo().cacheKey(), s.app.obj_Video->imgVideo().cacheKey()); // shared, not copied
        EXPECT_NEAR(preset->imgThumbnail().width(), 186, 1);
    }
    // The index counts the slots already drawn, so 24 means that the last one is finished.
    ASSERT_TRUE(waitUntil([&] { return s.app.u_Preset_Index >= 24; }, 8000));
    const QImage strip = s.app.imgPresetThumbnails;
    for (int slot : {0, 11, 23})
        EXPECT_NE(qAlpha(strip.pixel(slot * 190 + 90, 90)), 0) << slot;
    // The gap beside a thumbnail stays transparent.
    EXPECT_EQ(qAlpha(strip.pixel(188, 90)), 0);

    // A new frame starts the chain again on an empty strip.
    Session::move(s.app.sliderPos, 60);
    // The wait ends as soon as the new frame is in, before the first thumbnail is drawn again;
    // that is the moment when the index is 0 and the strip is empty.
    ASSERT_TRUE(waitUntil([&] { return !s.app.framePending(); }));
    EXPECT_EQ(s.app.u_Preset_Index, 0u);
    EXPECT_EQ(qAlpha(s.app.imgPresetThumbnails.pixel(90, 90)), 0);
    ASSERT_TRUE(waitUntil([&] { return s.app.u_Preset_Index >= 1; }, 3000));
    EXPECT_NE(qAlpha(s.app.imgPresetThumbnails.pixel(90, 90)), 0);
}

TEST(PreviewStrip, ThumbnailsUseTheCurrentEffectParametersAndThePresetsColours)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // Radius 2 differs from the default of 6 that a new record has, so a thumbnail drawn with
    // default effect parameters would not match.
    Session::move(s.app.sliderBrushRadius(), 2);
    Session::move(s.app.sliderSharpBlur(), 5);
    Session::move(s.app.sliderPos, 50); // a new frame renders the strip again
    ASSERT_TRUE(waitUntil([&] { return !s.app.framePending(); }));
    ASSERT_TRUE(waitUntil([&] { return s.app.u_Preset_Index >= 3; }, 3000));
    for (int slot : {0, 2}) {
        SCOPED_TRACE(slot);
        const NodeImageInformation &preset = *s.app.array_Presets[slot];
        // The expected look takes its type and colours from the preset and its effect parameters
        // from the current record. It is converted to premultiplied ARGB before the comparison.
        const QImage expected = presetThumbnailLook(s.app.obj_Video->imgVideo(), preset.imgThumbnail().size(),
                                                    preset.u_Type(), *s.app.obj_Video, preset)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A 64x48 frame scaled to width 186 is 139.5 high, cut to 139. Centred in 186, it starts
        // at row (186 - 139) / 2 = 23.
        ASSERT_EQ(expected.height(), 139);
        // The whole thumbnail stands in the strip, centred vertically.
        const QImage shown = s.app.imgPresetThumbnails.copy(slot * 190, (186 - expected.height()) / 2, expected.width(),
                                                            expected.height());
        EXPECT_LT(testenv::meanAbsoluteDifference(shown, expected), 0.5);
    }
}

using testenv::sendMouse;

// When the dragged start passes the end, the old end becomes the start and the pointer becomes the
// end, so start never exceeds end. The drag still belongs to the start handle afterwards.
TEST(CutBar, DraggingTheStartHandlePastTheEndExchangesThem)
{
    Session s;
    View_Cut_Range *bar = s.app.viewCutBar;
    ASSERT_EQ(bar->width(), s.app.viewPreview->width());
    const QImage empty = bar->grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(2, bar->height() - 3)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(empty.pixel(bar->width() / 2, bar->height() - 3)), QColor(128, 128, 128));
    // Before a video is open the bar has no handles and presses do nothing.
    sendMouse(bar, QEvent::MouseButtonPress, 2, bar->height() - 3);
    EXPECT_FALSE(bar->b_Dragging_Menor || bar->b_Dragging_Maior);
    sendMouse(bar, QEvent::MouseButtonRelease, 2, bar->height() - 3);

    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    s.app.f_Cut_Percent_Menor = 20;
    s.app.f_Cut_Percent_Maior = 60;
    // The fields were set directly, so the bar is painted at once to bring the handle rectangles
    // in line with them before the press aims at one.
    bar->repaint();
    const double P = s.app.viewPreview->width();
    ASSERT_NEAR(bar->rectMenor.x(), 0.2 * bar->width(), 1e-3);

    sendMouse(bar, QEvent::MouseButtonPress, bar->rectMenor.center().x(), bar->height() - 3);
    EXPECT_TRUE(bar->b_Dragging_Menor);
    struct Step { double pointer; float start, end; };
    // From 20 and 60, pointer 70 passes the end and gives 60 and 70; 75 gives 70 and 75; 80 gives
    // 75 and 80. Pointer 72 is below the end of 80, so just the start moves, to 72.
    for (const Step &step : {Step{70, 60, 70}, Step{75, 70, 75}, Step{80, 75, 80}, Step{72, 72, 80}}) {
        sendMouse(bar, QEvent::MouseMove, step.pointer * P / 100.0, bar->height() - 3);
        EXPECT_NEAR(s.app.f_Cut_Percent_Menor, step.start, 1e-4) << step.pointer;
        EXPECT_NEAR(s.app.f_Cut_Percent_Maior, step.end, 1e-4) << step.pointer;
    }
    // Past the right end the value stays where it was.
    sendMouse(bar, QEvent::MouseMove, P + 10, bar->height() - 3);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 72, 1e-4);
    sendMouse(bar, QEvent::MouseButtonRelease, P + 10, bar->height() - 3);
    EXPECT_FALSE(bar->b_Mouse_Down || bar->b_Dragging_Menor);
    // The preview follows the dragged handle after the release, with a delay, so the slider is
    // polled. 72 percent of 125 s is 90 s.
    ASSERT_TRUE(waitUntil([&] { return std::abs(s.app.sliderPos->doubleValue() - 72) < 1e-4; }, 2000));
    EXPECT_EQ(timeLabel(s), QStringLiteral("00:01:30.000"));
}

TEST(CutBar, ClickingAHandleWithoutMovingStillMovesThePreview)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    View_Cut_Range *bar = s.app.viewCutBar;
    const QImage drawn = bar->grab().toImage();
    const int bottom = bar->height() - 1;
    EXPECT_EQ(QColor(drawn.pixel(2, bottom)), QColor(Qt::red));
    EXPECT_EQ(QColor(drawn.pixel(bar->width() - 3, bottom)), QColor(Qt::red));
    // The coloured band is the lowest 15 rows: bottom - 14 is its top row and bottom - 15 is
    // already background.
    EXPECT_EQ(QColor(drawn.pixel(bar->width() / 2, bottom - 14)), QColor(Qt::green));
    EXPECT_EQ(QColor(drawn.pixel(bar->width() / 2, bottom - 15)), QColor(128, 128, 128));
    // Right after opening the handles sit at both ends.
    EXPECT_EQ(bar->rectMenor, QRectF(0, 0, 5, 15));
    EXPECT_EQ(bar->rectMaior, QRectF(bar->width() - 5, 0, 5, 15));
    // A press between the handles starts no drag.
    sendMouse(bar, QEvent::MouseButtonPress, bar->width() / 2.0, bar->height() - 3);
    EXPECT_FALSE(bar->b_Dragging_Menor || bar->b_Dragging_Maior);
    sendMouse(bar, QEvent::MouseMove, bar->width() / 3.0, bar->height() - 3);
    sendMouse(bar, QEvent::MouseButtonRelease, bar->width() / 3.0, bar->height() - 3);
    EXPECT_EQ(s.app.f_Cut_Percent_Menor, 0.0f);
    EXPECT_EQ(s.app.f_Cut_Percent_Maior, 100.0f);

    // A handle is taken anywhere within 4 mm of the screen around it, from
    // the top of the bar to the bottom, however narrow it is drawn.
    EXPECT_GE(bar->height(), 15);
    EXPECT_GE(bar->hitAreaMenor().width(), 15.0);
    // The point is 4 pixels right of the handle and near the top of the bar, outside the painted
    // handle, yet it has to start a drag.
    sendMouse(bar, QEvent::MouseButtonPress, bar->rectMenor.right() + 4, 1);
    EXPECT_TRUE(bar->b_Dragging_Menor);
    sendMouse(bar, QEvent::MouseButtonRelease, bar->rectMenor.right() + 4, 1);
    // Where the areas of close handles meet, the nearer handle is taken.
    s.app.f_Cut_Percent_Menor = 50;
    s.app.f_Cut_Percent_Maior = 52;
    bar->repaint();
    // With the handles 2 percent apart their areas can overlap. A press 3 pixels right of the end
    // handle is nearer to that one, and a press 3 pixels left of the start handle is nearer to the
    // start.
    sendMouse(bar, QEvent::MouseButtonPress, bar->rectMaior.right() + 3, bar->height() - 3);
    EXPECT_TRUE(bar->b_Dragging_Maior);
    sendMouse(bar, QEvent::MouseButtonRelease, bar->rectMaior.right() + 3, bar->height() - 3);
    sendMouse(bar, QEvent::MouseButtonPress, bar->rectMenor.left() - 3, bar->height() - 3);
    EXPECT_TRUE(bar->b_Dragging_Menor);
    sendMouse(bar, QEvent::MouseButtonRelease, bar->rectMenor.left() - 3, bar->height() - 3);
    // The last handle released was the start at 50, so the preview goes there and not to 52.
    ASSERT_TRUE(waitUntil([&] { return s.app.sliderPos->doubleValue() == 50; }, 2000));
    s.app.f_Cut_Percent_Menor = 0;
    s.app.f_Cut_Percent_Maior = 100;
    bar->repaint();

    sendMouse(bar, QEvent::MouseButtonPress, bar->width() - 2, bar->height() - 3);
    EXPECT_TRUE(bar->b_Dragging_Maior);
    sendMouse(bar, QEvent::MouseButtonRelease, bar->width() - 2, bar->height() - 3);
    // A press and release without a move is enough to send the preview to the handle: 100 percent
    // of 125 s is 00:02:05.000.
    ASSERT_TRUE(waitUntil([&] { return s.app.sliderPos->doubleValue() == 100; }, 2000));
    EXPECT_EQ(timeLabel(s), QStringLiteral("00:02:05.000"));
}
