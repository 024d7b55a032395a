/*
 * Checks that the controls and the current record agree in both directions. Moving a slider,
 * ticking a box or picking a tab writes into a.obj_Video, while choosing a preset or resetting
 * makes another record current and shows its values in the controls. A chosen preset is the array
 * element itself, so later edits stay in it; a reset starts from a new record that keeps the video
 * and the effect type. Several checks walk kSettingSchema, so a new row there is tested without a
 * change here.
 */
#include "tests/ui/PreviewSession.h"

#include "settings/ControlLabels.h"
#include "settings/ui/ToonTabView.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace previewtest;

namespace {

// The tests fill this by position, so the order of the fields has to match the order of the texts
// in their braces.
struct ShownLabels {
    const char *brightness, *contrast, *saturation, *gamma, *exposure, *red, *green, *blue, *vignette, *light;
};

void expectLabels(AppDelegate &a, const ShownLabels &l)
{
    EXPECT_EQ(a.labelBrightness()->text(), QString::fromLatin1(l.brightness));
    EXPECT_EQ(a.labelContrast()->text(), QString::fromLatin1(l.contrast));
    EXPECT_EQ(a.labelSaturation()->text(), QString::fromLatin1(l.saturation));
    EXPECT_EQ(a.labelGamma()->text(), QString::fromLatin1(l.gamma));
    EXPECT_EQ(a.labelExposure()->text(), QString::fromLatin1(l.exposure));
    EXPECT_EQ(a.labelRedBalance()->text(), QString::fromLatin1(l.red));
    EXPECT_EQ(a.labelGreenBalance()->text(), QString::fromLatin1(l.green));
    EXPECT_EQ(a.labelBlueBalance()->text(), QString::fromLatin1(l.blue));
    EXPECT_EQ(a.labelVignette()->text(), QString::fromLatin1(l.vignette));
    EXPECT_EQ(a.labelLight()->text(), QString::fromLatin1(l.light));
}

// The strip chooses on the press, so no release is sent. The position is a QPointF because the
// tests need fractions such as 190.5 to probe a column's edge.
void clickStrip(View_Presets_Thumbnails *strip, double x)
{
    const QPointF local(x, 50);
    QMouseEvent press(QEvent::MouseButtonPress, local, strip->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &press);
}

// Every slider and its label show the record in use after a preset or a
// reset, the six effect-parameter sliders included; each label has one
// format, in the unit the effect uses, whatever set the value.
void expectControlsShow(AppDelegate &a, const NodeImageInformation &r)
{
    // The expected label is built from the record and not from the slider, so a label left over
    // from an earlier record is noticed. Check boxes and other rows are skipped.
    for (const SettingSchema &row : kSettingSchema) {
        if (row.control != SettingControl::Slider)
            continue;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(a.settingControls.slider(row.field)->doubleValue(), settingValue(r, row.field));
        EXPECT_EQ(a.settingControls.label(row.field)->text(), sliderLabel(sliderControlOf(row.field), r));
    }
}

} // namespace

TEST(Presets, PresetNineteenAndAResetShowTheirRecordsInTheControls)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    AppDelegate &a = s.app;
    // Both sliders are moved away from the preset's values first; otherwise the checks below would
    // pass even if choosing a preset left the sliders alone.
    Session::move(a.sliderBrushRadius(), 3);
    Session::move(a.sliderExposure(), 90);
    EXPECT_EQ(a.labelExposure()->text(), QStringLiteral("0.90"));
    // Keeps the opened record for comparison, since a.obj_Video points to the preset from the next
    // step on.
    const RecordPtr opened = a.obj_Video;

    // Numbers start at 1 and the array at 0, so 19 is array_Presets[18].
    a.Apply_Preset_User_Choice(19);
    ASSERT_EQ(a.obj_Video, a.array_Presets[18]);
    EXPECT_EQ(a.tabviewToonType->currentIndex(), 2);
    EXPECT_TRUE(a.checkVignette()->isChecked());
    EXPECT_EQ(a.sliderVignette()->doubleValue(), 20);
    EXPECT_TRUE(a.checkExposure()->isChecked());
    EXPECT_FALSE(a.checkGamma()->isChecked());
    EXPECT_FALSE(a.checkLight()->isChecked());
    EXPECT_EQ(a.sliderExposure()->doubleValue(), 140);
    // Labels may scale the stored value: exposure 140 is shown as 1.40 (divided by 100) and
    // vignette 20 as 2.00 (divided by 10).
    expectLabels(a, {"0.00", "100.00", "100.00", "0.75", "1.40", "1.00", "1.00", "1.00", "2.00", "0.50"});
    // The effect sliders follow the preset too: the radius moved to 3 is gone.
    EXPECT_EQ(a.sliderBrushRadius()->doubleValue(), double(a.array_Presets[18]->f_kuwahara_Radius()));
    expectControlsShow(a, *a.obj_Video);
    // The same labels once the slider itself was moved to the same value.
    Session::move(a.sliderExposure(), 140);
    EXPECT_EQ(a.labelExposure()->text(), QStringLiteral("1.40"));
    Session::move(a.sliderVignette(), 20);
    EXPECT_EQ(a.labelVignette()->text(), QStringLiteral("2.00"));
    // The preset carries the opened video.
    EXPECT_EQ(a.obj_Video->sPath(), opened->sPath());
    EXPECT_EQ(a.obj_Video->f_FPS(), opened->f_FPS());
    // Equal cache keys mean that the preset uses the opened frame itself, so no second extraction
    // is needed.
    EXPECT_EQ(a.obj_Video->imgVideo().cacheKey(), opened->imgVideo().cacheKey());

    // The preset is the current record now, so 30 is stored in it. After the reset the preset must
    // still hold 30 while the slider returns to 12.
    Session::move(a.sliderQuantization(), 30);
    a.OnReset();
    const RecordPtr fresh = a.obj_Video;
    EXPECT_NE(fresh, a.array_Presets[18]);
    EXPECT_EQ(a.array_Presets[18]->f_Vignetting(), 20.0f); // the preset keeps its settings
    EXPECT_EQ(a.array_Presets[18]->f_toon_quantizationLevels(), 30.0f);
    expectLabels(a, {"0.00", "100.00", "100.00", "0.75", "1.40", "1.00", "1.00", "1.00", "1.00", "0.50"});
    EXPECT_FALSE(a.checkVignette()->isChecked());
    EXPECT_TRUE(a.checkExposure()->isChecked());
    // Every slider is back at a new record's value, and shows it.
    EXPECT_EQ(a.sliderQuantization()->doubleValue(), 12);
    EXPECT_EQ(a.labelQuantization()->text(), QStringLiteral("12.00"));
    // The expected values come from a default record, which has no video. Just the settings are
    // compared, so this does not conflict with the video being kept.
    expectControlsShow(a, NodeImageInformation());
    // The reset keeps the video and the effect type the tab shows.
    EXPECT_EQ(fresh->sPath(), opened->sPath());
    EXPECT_EQ(fresh->i_Duration_In_Seconds(), 125);
    EXPECT_EQ(fresh->f_FPS(), opened->f_FPS());
    EXPECT_EQ(fresh->imgVideo().cacheKey(), opened->imgVideo().cacheKey());
    // A new record would have type 1. Type 3 has to be carried over, or the record would disagree
    // with the tab that stays selected.
    EXPECT_EQ(fresh->u_Type(), 3u);
    EXPECT_EQ(a.tabviewToonType->currentIndex(), 2);
    EXPECT_EQ(fresh->f_kuwahara_Radius(), 6); // effect parameters back to the defaults
    Session::move(a.sliderPos, 10);
    EXPECT_EQ(a.labelCurrentTime->text(), QStringLiteral("00:00:12.500"));
}

TEST(Presets, TheChosenPresetIsTheCurrentRecordItself)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    AppDelegate &a = s.app;
    a.Apply_Preset_User_Choice(1);
    ASSERT_EQ(a.obj_Video, a.array_Presets[0]);
    // The edit goes straight into array_Presets[0]. Choosing preset 2 shows its own 0.00, and
    // coming back to preset 1 shows 40 again.
    Session::move(a.sliderBrightness(), 40);
    EXPECT_EQ(a.array_Presets[0]->f_Brightness(), 40.0f);
    a.Apply_Preset_User_Choice(2);
    EXPECT_EQ(a.labelBrightness()->text(), QStringLiteral("0.00"));
    a.Apply_Preset_User_Choice(1);
    EXPECT_EQ(a.sliderBrightness()->doubleValue(), 40);
    EXPECT_EQ(a.labelBrightness()->text(), QStringLiteral("40.00"));
    // A tab chosen by the user changes the preset's type.
    ASSERT_TRUE(static_cast<ToonTabView *>(a.tabviewToonType.data())->selectTabViewItemAtIndex(1));
    EXPECT_EQ(a.array_Presets[0]->u_Type(), 2u);
    // Numbers that name no preset change nothing.
    a.Apply_Preset_User_Choice(0);
    // 0 and 25 lie just outside the valid numbers 1 to 24; without a range check they would index
    // the array at -1 and 24.
    a.Apply_Preset_User_Choice(25);
    EXPECT_EQ(a.obj_Video, a.array_Presets[0]);
}

TEST(Presets, StripClicksChooseByColumn)
{
    Session s;
    AppDelegate &a = s.app;
    clickStrip(a.viewPresets, 50); // no video: nothing to choose for
    EXPECT_FALSE(a.obj_Video);
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    const RecordPtr opened = a.obj_Video;
    // Position 0 belongs to no column, because a column leaves out its left edge and includes its
    // right one.
    clickStrip(a.viewPresets, 0);
    EXPECT_EQ(a.obj_Video, opened);
    struct Case { double x; int index; const char *logged; };
    // The number is x / 190 rounded up: 190 gives 1, 190.5 gives 2, 4560 gives 24, and 1000 / 190
    // = 5.26 gives 6. The log shows this number and the array index is one less.
    for (const Case &c : {Case{190, 0, "1.000000"}, Case{190.5, 1, "2.000000"}, Case{24 * 190, 23, "24.000000"},
                          Case{1000, 5, "6.000000"}}) {
        SCOPED_TRACE(c.x);
        clickStrip(a.viewPresets, c.x);
        EXPECT_EQ(a.obj_Video, a.array_Presets[c.index]);
        EXPECT_EQ(s.logLines.last(), QString::fromLatin1(c.logged));
        EXPECT_DOUBLE_EQ(a.viewPresets->mouseDownPos.x(), c.x);
    }
    // Right of the last slot: no preset, nothing changes.
    a.viewPresets->resize(25 * 190, 100);
    clickStrip(a.viewPresets, 24 * 190 + 20);
    EXPECT_EQ(a.obj_Video, a.array_Presets[5]);
}

TEST(EffectTabs, OnlySketchCanBeChosenBeforeAVideoIsOpen)
{
    Session s;
    AppDelegate &a = s.app;
    auto *tabs = static_cast<ToonTabView *>(a.tabviewToonType.data());
    QTabBar *bar = tabs->tabBar();
    EXPECT_EQ(tabs->identifier(0), QStringLiteral("1"));
    EXPECT_EQ(tabs->identifier(2), QStringLiteral("3"));
    // Tab 2 is selected first. The attempts that follow, by mouse, arrow key, wheel, Ctrl+Tab and
    // direct call, would each show up as a move away from it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(tabs->currentIndex(), 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(tabs->currentIndex(), 2);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(tabs->currentIndex(), 2);
    QWheelEvent wheel(bar->tabRect(2).center(), bar->mapToGlobal(bar->tabRect(2).center()), {}, QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(tabs->currentIndex(), 2);
    // Ctrl+Tab goes to the tab widget and not to its bar, because QTabWidget handles that key
    // itself.
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_FALSE(tabs->selectTabViewItemAtIndex(1));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_FALSE(a.obj_Video);

    // Once a video is open every tab sets the record's type.
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // Opening goes back to the first tab although tab 2 was selected before.
    EXPECT_EQ(tabs->currentIndex(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(a.obj_Video->u_Type(), 2u);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(a.obj_Video->u_Type(), 3u);
}

TEST(Controls, SliderLabelsAndFields)
{
    Session s;
    AppDelegate &a = s.app;
    // Before a video is open the handlers touch nothing.
    Session::move(a.sliderGamma(), 120);
    EXPECT_EQ(a.labelGamma()->text(), QStringLiteral("0.75"));
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    struct Case { DoubleSlider *slider; QLabel *label; double value; const char *text; };
    // The brush radius is cut to a whole number, so 7.9 shows 7 and 0.5 shows 0. The other labels
    // have two decimals, some after a division. The radius case with 0.5 comes second, so the
    // record holds 0 at the end.
    const Case cases[] = {
        {a.sliderBrushRadius(), a.labelBrushRadius(), 7.9, "7"},
        {a.sliderBrushRadius(), a.labelBrushRadius(), 0.5, "0"},
        {a.sliderGamma(), a.labelGamma(), 75, "0.75"},
        {a.sliderThreshold(), a.labelThreshold(), 49, "0.49"},
        {a.sliderEdgeStrength(), a.labelEdgeStrength(), 100, "1.00"},
        {a.sliderQuantization(), a.labelQuantization(), 12, "12.00"},
        {a.sliderSharpBlur(), a.labelSharpBlur(), 30, "30.00"},
        {a.sliderSharpIntensity(), a.labelSharpIntensity(), 4.5, "4.50"},
        {a.sliderExposure(), a.labelExposure(), 140, "1.40"},
        {a.sliderVignette(), a.labelVignette(), 20, "2.00"},
        {a.sliderBrightness(), a.labelBrightness(), -25, "-25.00"},
        {a.sliderContrast(), a.labelContrast(), 150, "150.00"},
        {a.sliderSaturation(), a.labelSaturation(), 200, "200.00"},
        {a.sliderLight(), a.labelLight(), 50, "0.50"},
        {a.sliderRedBalance(), a.labelRedBalance(), 120, "1.20"},
        {a.sliderGreenBalance(), a.labelGreenBalance(), 80, "0.80"},
        {a.sliderBlueBalance(), a.labelBlueBalance(), 101, "1.01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.slider->objectName().toStdString() << " " << c.value);
        Session::move(c.slider, c.value);
        EXPECT_EQ(c.label->text(), QString::fromLatin1(c.text));
    }
    // The reference stays valid because nothing below replaces the current record. The record
    // holds the slider's own scale, so exposure is 140 here while its label reads 1.40.
    const NodeImageInformation &r = *a.obj_Video;
    EXPECT_EQ(r.f_kuwahara_Radius(), 0);
    EXPECT_EQ(r.f_Exposure(), 140.0f);
    EXPECT_EQ(r.f_Vignetting(), 20.0f);
    EXPECT_EQ(r.f_Blue_Balance(), 101.0f);
    EXPECT_EQ(r.f_sharp_Intensity(), 4.5f);

    // Check boxes store 1 or 0 and leave their sliders enabled.
    QTest::mouseClick(a.checkLight(), Qt::LeftButton);
    EXPECT_EQ(r.b_Light(), 1);
    EXPECT_TRUE(a.sliderLight()->isEnabled());
    // Exposure is ticked in a new record, so one click clears it to 0; the other three start
    // unticked and go to 1.
    QTest::mouseClick(a.checkExposure(), Qt::LeftButton);
    EXPECT_EQ(r.b_Exposure(), 0);
    QTest::mouseClick(a.checkGamma(), Qt::LeftButton);
    QTest::mouseClick(a.checkVignette(), Qt::LeftButton);
    EXPECT_EQ(r.b_Gamma(), 1);
    EXPECT_EQ(r.b_Vignetting(), 1);
}

TEST(Controls, EverySchemaControlIsInTheWindowUnderItsName)
{
    Session s;
    AppDelegate &a = s.app;
    const NodeImageInformation fresh;
    // A failing ASSERT inside the lambda leaves just the lambda, and the test itself goes on. The
    // lambda must return nothing for ASSERT to compile.
    auto expectAll = [&](bool enabled) {
        for (const SettingSchema &row : kSettingSchema) {
            SCOPED_TRACE(row.name);
            const QString name = QString::fromLatin1(row.controlName);
            if (row.control == SettingControl::Slider) {
                // Object names are a prefix plus the schema's control name, such as
                // sliderEdgeStrength. The same widget must be found by name and through
                // settingControls.
                auto *slider = s.window.findChild<DoubleSlider *>("slider" + name);
                auto *label = s.window.findChild<QLabel *>("label" + name);
                ASSERT_TRUE(slider && label);
                EXPECT_EQ(slider, a.settingControls.slider(row.field));
                EXPECT_EQ(label, a.settingControls.label(row.field));
                EXPECT_EQ(slider->isEnabled(), enabled);
                EXPECT_EQ(slider->doubleValue(), row.defaultValue);
                EXPECT_EQ(label->text(), sliderLabel(sliderControlOf(row.field), fresh));
            } else if (row.control == SettingControl::CheckBox) {
                auto *check = s.window.findChild<QCheckBox *>("check" + name);
                ASSERT_TRUE(check);
                EXPECT_EQ(check, a.settingControls.check(row.field));
                EXPECT_EQ(check->isEnabled(), enabled);
                EXPECT_EQ(check->isChecked(), row.defaultValue != 0);
            }
        }
        EXPECT_EQ(a.btnReset->isEnabled(), enabled);
    };
    expectAll(false);
    // These names are written out in full, so the named accessors are checked without relying on
    // the schema table.
    EXPECT_EQ(a.sliderEdgeStrength(), s.window.findChild<DoubleSlider *>("sliderEdgeStrength"));
    EXPECT_EQ(a.labelLight(), s.window.findChild<QLabel *>("labelLight"));
    EXPECT_EQ(a.checkVignette(), s.window.findChild<QCheckBox *>("checkVignette"));
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // The second pass expects the default values again: opening a video enables the controls but
    // must not change what they show.
    expectAll(true);
}
