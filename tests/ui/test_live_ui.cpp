#include "tests/ui/PreviewSession.h"

#include "app/ui/BackgroundPanels.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/PreviewScrubber.h"
#include "preview/ui/ViewCutRange.h"
#include "settings/PresetStrip.h"
#include "settings/Presets.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace previewtest;

namespace {

// 12 seconds of H.264 at 25 frames a second with keyframes at 0 and 10 s only.
QString longGopClip()
{
    return testenv::makeClip(QStringLiteral("scrub-gop.mp4"), 12, QStringLiteral("320x240"), QStringLiteral("25"), 0);
}

void key(QWidget *w, Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(w, k, m); }

} // namespace

TEST(Scrubbing, DraggingALongGopClipShowsTheExactFramesAndReleaseSettlesThere)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longGopClip()));
    ASSERT_TRUE(s.settle());
    PreviewScrubber *scrubber = s.app.scrubber;
    ASSERT_TRUE(scrubber);
    const qint64 exactBefore = s.app.obj_Video->imgVideo().cacheKey();

    // Drag as the mouse does: the handle is down, its position moves, the
    // value (and so the record's frame) stays until the release. Every
    // position between the two keyframes (0 and 10 s) gets its own frame.
    DoubleSlider *slider = s.app.sliderPos;
    slider->setSliderDown(true);
    QList<double> exact;
    QObject::connect(scrubber, &PreviewScrubber::pictureShown, [&](double seconds, bool isExact) {
        if (isExact)
            exact.append(seconds);
    });
    QList<QImage> pictures;
    for (int tick : {250, 400, 550, 700}) {
        slider->setSliderPosition(tick);
        const double seconds = 12.0 * tick / 1000.0;
        ASSERT_TRUE(waitUntil([&] { return !exact.isEmpty() && std::abs(exact.last() - seconds) < 0.05; }, 10000))
            << tick;
        EXPECT_TRUE(s.app.viewPreview->scrubbing());
        pictures.append(s.app.viewPreview->grab().toImage());
    }
    for (qsizetype i = 1; i < pictures.size(); ++i)
        EXPECT_GT(testenv::meanAbsoluteDifference(pictures[i - 1], pictures[i]), 2.0) << i;
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:08.399"));
    EXPECT_EQ(slider->doubleValue(), 10.0);
    EXPECT_EQ(s.app.obj_Video->imgVideo().cacheKey(), exactBefore); // no extraction while dragging

    // The release: the exact frame is shown before the extraction is back,
    // and the record's frame follows, at the time the label shows.
    const int exactShown = scrubber->exactShownCount();
    slider->setSliderDown(false);
    EXPECT_EQ(slider->doubleValue(), 70.0);
    EXPECT_TRUE(s.app.framePending());
    EXPECT_TRUE(s.app.viewPreview->scrubbing());
    ASSERT_TRUE(s.settle());
    EXPECT_GT(scrubber->exactShownCount(), exactShown);
    EXPECT_FALSE(s.app.viewPreview->scrubbing());
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:08.399"));
    EXPECT_NE(s.app.obj_Video->imgVideo().cacheKey(), exactBefore);
    EXPECT_EQ(s.app.obj_Video->imgVideo().size(), QSize(320, 240));
    EXPECT_LT(testenv::meanAbsoluteDifference(s.app.viewPreview->grab().toImage(), pictures.last()), 3.0);
}

TEST(Scrubbing, StaleAnswersAreDroppedAndAReleaseWhereItStartedShowsTheFrameAgain)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longGopClip()));
    ASSERT_TRUE(s.settle());
    // Three positions in a row: only the last frame reaches the record, the
    // answers for the others are dropped on the way.
    int frames = 0;
    QObject::connect(s.app.viewPreview, &PreviewImageView::lookShown, [&] { ++frames; });
    for (double at : {20.0, 45.0, 90.0})
        Session::move(s.app.sliderPos, at);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:10.800"));
    EXPECT_LT(testenv::meanAbsoluteDifference(s.app.obj_Video->imgVideo(),
                                              s.app.Generate_Thumbnail(QStringLiteral("00:00:10.800"))),
              1.0);
    EXPECT_EQ(frames, 1);

    s.app.f_Cut_Percent_Menor = 5;
    s.app.f_Cut_Percent_Maior = 50;
    DoubleSlider *slider = s.app.sliderPos;
    Session::move(slider, 10);
    ASSERT_TRUE(s.settle());
    slider->setSliderDown(true);
    slider->setSliderPosition(900); // beyond the kept range: snapped to its end
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:06.000"));
    ASSERT_TRUE(waitUntil([&] { return s.app.viewPreview->scrubbing(); }, 5000));
    slider->setSliderPosition(100); // back to where it was
    slider->setSliderDown(false);
    EXPECT_TRUE(waitUntil([&] { return !s.app.viewPreview->scrubbing(); }, 3000));
    EXPECT_EQ(s.app.labelCurrentTime->text(), QStringLiteral("00:00:01.200"));
    EXPECT_FALSE(s.app.framePending());
    // During a conversion dragging shows nothing.
    s.app.m_b_Saving = true;
    slider->setSliderDown(true);
    slider->setSliderPosition(400);
    QTest::qWait(200);
    EXPECT_FALSE(s.app.viewPreview->scrubbing());
    slider->setSliderDown(false);
    s.app.m_b_Saving = false;
}

// Slots count from 0 and preset numbers from 1: the cursor on slot 2 applies array_Presets[2],
// which is logged as 3. The cursor and the preset in use are separate: the keys move the cursor on
// to slot 23 while the frame stays on slot 2.
TEST(StripKeys, ArrowsMoveReturnAppliesAndThePresetInUseIsFramed)
{
    Session s;
    View_Presets_Thumbnails *strip = s.app.viewPresets;
    EXPECT_EQ(strip->focusPolicy(), Qt::StrongFocus);
    key(strip, Qt::Key_Return); // no video: nothing to apply
    EXPECT_FALSE(s.app.obj_Video);
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // Opening starts the rendering of the 24 presets, and the index gets to 24 when it is through.
    // The thumbnails have to be there for the frame check further down.
    ASSERT_TRUE(waitUntil([&] { return s.app.u_Preset_Index >= 24; }, 8000));
    EXPECT_FALSE(strip->presetInUse());
    strip->setFocus();
    // From slot 0 the cursor goes 1, 2, 3 and back to 2.
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
        key(strip, k);
    EXPECT_EQ(strip->cursorIndex(), 2);
    key(strip, Qt::Key_Return);
    // The pointers are compared, so the preset's own record becomes the current video, not a copy
    // with the same settings.
    EXPECT_EQ(s.app.obj_Video, s.app.array_Presets[2]);
    EXPECT_EQ(strip->presetInUse(), 2);
    EXPECT_EQ(s.logLines.last(), QStringLiteral("3.000000"));
    key(strip, Qt::Key_Left);
    key(strip, Qt::Key_Left);
    key(strip, Qt::Key_Left); // stops at the first
    EXPECT_EQ(strip->cursorIndex(), 0);
    key(strip, Qt::Key_End);
    // End has already put the cursor on slot 23, the last one, so this step has to leave it there
    // and not wrap round to 0.
    key(strip, Qt::Key_Right);
    EXPECT_EQ(strip->cursorIndex(), 23);
    // The last slot was scrolled into view.
    QScrollBar *bar = s.app.scrollViewPresets->horizontalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());

    // The framed slot: the mark's colour around preset 3, none around preset 2.
    strip->clearFocus();
    // grab() renders the whole strip, including the slots that are scrolled out of view. That
    // matters here, since the strip is scrolled to its end and slots 1 and 2 are near its start.
    const QImage shot = strip->grab().toImage();
    // The rectangle follows from the slot, the thumbnail's size without its pixel ratio, and the
    // strip's height, so the sampling points move along with the layout.
    const QRectF inUse = presetThumbnailViewRect(2, s.app.array_Presets[2]->imgThumbnail().deviceIndependentSize(),
                                                 strip->height());
    const QRectF other = presetThumbnailViewRect(1, s.app.array_Presets[1]->imgThumbnail().deviceIndependentSize(),
                                                 strip->height());
    const QColor mark(255, 140, 0);
    // Adds up the differences of the three channels and accepts a sum below 40, which leaves room
    // for an edge blended with the background.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    // Three pixels above the middle of the thumbnail's top edge is outside the picture, where the
    // frame runs, so the picture's own colours cannot decide the result.
    EXPECT_TRUE(near(shot.pixelColor(int(inUse.center().x()), int(inUse.top()) - 3), mark));
    EXPECT_FALSE(near(shot.pixelColor(int(other.center().x()), int(other.top()) - 3), mark));
    // After a reset no preset is in use.
    s.app.OnReset();
    EXPECT_FALSE(strip->presetInUse());
}

TEST(StripKeys, TheVerticalWheelScrollsSideways)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    View_Presets_Thumbnails *strip = s.app.viewPresets;
    QScrollBar *bar = s.app.scrollViewPresets->horizontalScrollBar();
    // With nothing to scroll, the bar would stay at 0 whatever the wheel did.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    auto wheel = [&](QPoint angle) {
        // The pixel delta is left empty, as with a plain mouse wheel, so only the angle says how
        // far to go. 120 units are one notch.
        QWheelEvent event(QPointF(50, 50), strip->mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(strip, &event);
    };
    wheel(QPoint(0, -120)); // one notch down: to the right
    EXPECT_GT(bar->value(), 0);
    const int once = bar->value();
    wheel(QPoint(0, -120));
    // Both notches must move the bar by the same amount. Turning back by 240, two notches in one
    // event, then has to end at 0 exactly.
    EXPECT_EQ(bar->value(), 2 * once);
    wheel(QPoint(0, 240));
    EXPECT_EQ(bar->value(), 0);
}

TEST(StripTooltips, NameTheNumberAndWhatThePresetChanges)
{
    RecordList presets;
    Fill_Presets(presets);
    ASSERT_EQ(presets.size(), 24);
    struct Case {
        int number;
        const char *text;
    };
    // The text names the preset's base look and then what differs from a fresh record, with the
    // standard value in brackets for numbers. A preset that differs in nothing reads "standard
    // colours".
    const Case cases[] = {
        {1, "Preset 1: Cartoon, standard colours"},
        {2, "Preset 2: Cartoon, vignette on"},
        {3, "Preset 3: Cartoon, vignette on, vignette 20 (standard 10)"},
        {6, "Preset 6: Cartoon, saturation 0 (standard 100)"},
        {7, "Preset 7: Cartoon, standard colours"}, // exposure is on in a fresh record too
        {16, "Preset 16: Toon, light on"},
        {20, "Preset 20: Sketch, saturation 200 (standard 100)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(presetDescription(std::uint64_t(c.number), *presets[c.number - 1]), QString::fromUtf8(c.text));

    // The strip shows them as tooltips over each slot.
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    View_Presets_Thumbnails *strip = s.app.viewPresets;
    // Slots are 190 wide at this scale, so x = 280 falls inside the second one, which runs from
    // 190 to 380.
    const QPoint at(190 + 90, 50);
    // Sending the help event directly stands in for resting the mouse on the slot and spares the
    // test the hover delay.
    QHelpEvent help(QEvent::ToolTip, at, strip->mapToGlobal(at));
    QCoreApplication::sendEvent(strip, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Preset 2: Cartoon, vignette on"));
    QToolTip::hideText();
}

TEST(CutBarKeys, AHandleIsPickedAndTheArrowsMoveItLikeADrag)
{
    Session s;
    View_Cut_Range *bar = s.app.viewCutBar;
    EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
    // Tab reaches the bar and the strip from the first control.
    QList<QWidget *> tabbed;
    for (QWidget *w = s.app.btnOpen->nextInFocusChain(); w && w != s.app.btnOpen; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            tabbed.append(w);
    EXPECT_TRUE(tabbed.contains(bar));
    EXPECT_TRUE(tabbed.contains(s.app.viewPresets.data()));
    bar->setFocus();
    key(bar, Qt::Key_Right); // no video: nothing moves
    EXPECT_EQ(s.app.f_Cut_Percent_Menor, 0.0f);
    EXPECT_EQ(s.app.f_Cut_Percent_Maior, 0.0f);

    // 10 s at 25 frames a second: a frame is 0.4 %, a second 10 %.
    const QString clip = testenv::makeClip(QStringLiteral("keys25.mp4"), 10, QStringLiteral("64x48"),
                                           QStringLiteral("25"), 0);
    ASSERT_TRUE(s.openAndWaitForFrame(clip));
    EXPECT_FALSE(bar->keyboardOnMaior());
    key(bar, Qt::Key_Right);
    key(bar, Qt::Key_Right);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 0.8, 1e-3);
    key(bar, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 10.8, 1e-3);
    // Like a release after a drag: the position follows the start 0.1 s later.
    ASSERT_TRUE(waitUntil([&] { return std::abs(s.app.sliderPos->doubleValue() - 10.8) < 0.05; }, 2000));
    // The time it stands at is shown beside the handle.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Start 00:00:01.080"));
    key(bar, Qt::Key_PageDown);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 0.8, 1e-3);
    key(bar, Qt::Key_Left);
    key(bar, Qt::Key_Left);
    key(bar, Qt::Key_Left); // 0 is only set by opening: a drag stops short of it
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 0.4, 1e-3);

    key(bar, Qt::Key_End);
    EXPECT_TRUE(bar->keyboardOnMaior());
    key(bar, Qt::Key_PageDown);
    EXPECT_NEAR(s.app.f_Cut_Percent_Maior, 90, 1e-3);
    ASSERT_TRUE(waitUntil([&] { return std::abs(s.app.sliderPos->doubleValue() - 90) < 0.05; }, 2000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("End 00:00:09.000"));
    EXPECT_TRUE(bar->accessibleDescription().contains(QStringLiteral("00:00:00.040 – 00:00:09.000")))
        << qPrintable(bar->accessibleDescription());
    key(bar, Qt::Key_Space);
    EXPECT_FALSE(bar->keyboardOnMaior());
    key(bar, Qt::Key_Home);
    EXPECT_FALSE(bar->keyboardOnMaior());

    // Moving the end below the start exchanges them; the keys keep the moved value.
    s.app.f_Cut_Percent_Menor = 40;
    s.app.f_Cut_Percent_Maior = 40.4f;
    key(bar, Qt::Key_End);
    key(bar, Qt::Key_Left);
    key(bar, Qt::Key_Left);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 39.6, 1e-3);
    EXPECT_NEAR(s.app.f_Cut_Percent_Maior, 40, 1e-3);
    EXPECT_FALSE(bar->keyboardOnMaior());
    key(bar, Qt::Key_Left);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 39.2, 1e-3);
    // During a conversion the keys do nothing.
    s.app.m_b_Saving = true;
    key(bar, Qt::Key_Right);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 39.2, 1e-3);
    s.app.m_b_Saving = false;
}

TEST(WindowLayout, ATallerWindowRendersTheStripAgainAtItsScale)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    ASSERT_TRUE(waitUntil([&] { return s.app.u_Preset_Index >= 24; }, 8000));
    const qint64 frame = s.app.obj_Video->imgVideo().cacheKey();
    s.window.resize(1920, 1080);
    // The strip grows from 100 to 160 pixels in height, which gives the ratio 1.6. A thumbnail is
    // then 186 * 1.6 = 297.6 pixels wide, hence the tolerance of 1, while its size in the layout
    // stays 186.
    ASSERT_TRUE(waitUntil([&] { return s.app.imgPresetThumbnails.devicePixelRatio() == 1.6; }, 3000));
    EXPECT_NEAR(s.app.array_Presets[0]->imgThumbnail().width(), 186 * 1.6, 1);
    EXPECT_NEAR(s.app.array_Presets[0]->imgThumbnail().deviceIndependentSize().width(), 186, 1);
    EXPECT_EQ(s.app.viewPresets->size(), QSize(qRound(24 * 190 * 1.6), 160));
    EXPECT_EQ(s.app.obj_Video->imgVideo().cacheKey(), frame); // no new extraction
    ASSERT_TRUE(waitUntil([&] { return s.app.u_Preset_Index >= 24; }, 8000));
}

TEST(WindowLayout, EveryControlHasAnAccessibleNameAndTheWindowGrows)
{
    Session s;
    for (QWidget *w : s.window.findChildren<QWidget *>()) {
        // Plain containers and labels are left out; what remains are the widgets a user operates,
        // the preview and the tabs. A new kind of control has to be added here to be covered.
        const bool control = qobject_cast<QAbstractSlider *>(w) || qobject_cast<QAbstractButton *>(w)
                             || qobject_cast<View_Cut_Range *>(w) || qobject_cast<View_Presets_Thumbnails *>(w)
                             || qobject_cast<PreviewImageView *>(w) || qobject_cast<QTabWidget *>(w);
        // The tab bar's own scroll buttons and hidden scroll bars are not controls a user meets.
        if (!control || !w->isVisibleTo(&s.window) || w->parent()->inherits("QTabBar"))
            continue;
        const auto *button = qobject_cast<QAbstractButton *>(w);
        // Qt falls back on a button's text for assistive tools, so a captioned button needs no
        // name of its own. A slider has no such text.
        const bool named = !w->accessibleName().isEmpty() || (button && !button->text().isEmpty());
        EXPECT_TRUE(named) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_EQ(s.app.sliderBrightness()->accessibleName(), QStringLiteral("Brightness"));
    EXPECT_EQ(s.app.labelBrightness()->accessibleName(), QStringLiteral("Brightness value"));
    EXPECT_EQ(s.app.checkGamma()->accessibleName(), QStringLiteral("Gamma on"));

    const int narrow = s.window.controlsPanel()->width();
    EXPECT_EQ(narrow, 330);
    EXPECT_EQ(s.app.viewPresets->height(), 100);
    s.window.resize(1920, 1080);
    ASSERT_TRUE(waitUntil([&] { return s.window.controlsPanel()->width() > narrow; }, 2000));
    // The panel takes a share of the extra width, but 440 is its limit; the rest is left to the
    // preview.
    EXPECT_LE(s.window.controlsPanel()->width(), 440);
    EXPECT_EQ(s.app.viewPresets->height(), 160);
    EXPECT_DOUBLE_EQ(s.app.viewPresets->displayScale(), 1.6);
    EXPECT_GT(s.app.viewPreview->height(), 700);
    // Disabled sliders are drawn differently from enabled ones.
    ASSERT_FALSE(s.app.sliderBrightness()->isEnabled());
    // No video is open in this test, which is why the slider starts out disabled. The same slider
    // is grabbed in both states, so that only the state can make the difference.
    const QImage disabled = s.app.sliderBrightness()->grab().toImage();
    s.app.sliderBrightness()->setEnabled(true);
    const QImage enabled = s.app.sliderBrightness()->grab().toImage();
    EXPECT_GT(testenv::meanAbsoluteDifference(disabled, enabled), 1.0);
    // The row's value label follows its slider.
    s.app.sliderBrightness()->setEnabled(false);
    EXPECT_FALSE(s.app.labelBrightness()->isEnabled());
    s.app.sliderBrightness()->setEnabled(true);
    EXPECT_TRUE(s.app.labelBrightness()->isEnabled());
}
