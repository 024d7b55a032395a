/*
 * Runs the app's main window in scripted sessions and checks what a user sees, hears or finds
 * again: the recent videos menu, the About text, text contrast, slider read-outs and the preset
 * strip's cursor. Tests that need the window build a Session, act through its menus, sliders or
 * keys, then read back widgets, the app's record or the scripted prompts. Loading and the About
 * alert are waited for, as they need not be done when the triggering call returns. Two kinds of
 * state outlive a Session: the remembered recent list, which one test carries into a second
 * Session, and the application palette, which the contrast test puts back.
 */
#include "tests/ui/PreviewSession.h"

#include "app/ui/BackgroundPanels.h"
#include "settings/ui/ViewPresetsThumbnails.h"

#include "app/About.h"
#include "app/Contrast.h"
#include "app/RememberedState.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

using namespace previewtest;

namespace {

// Emitting aboutToShow runs the handlers that opening the menu would run, without a popup on
// screen, so the texts read are those a user would get at that moment.
QStringList recentItems(MainWindow &window)
{
    QMenu *menu = window.menu().openRecent;
    emit menu->aboutToShow();
    QStringList texts;
    // Separators are left out here, so a position in this list can differ from the index
    // recentItem() takes.
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return texts;
}

// The index counts separators too. It must exist in the menu: value() gives null past the end, and
// the callers trigger the result directly.
QAction *recentItem(MainWindow &window, int index)
{
    QMenu *menu = window.menu().openRecent;
    emit menu->aboutToShow();
    return menu->actions().value(index);
}

} // namespace

TEST(RecentFiles, OpenedVideosAreListedNewestFirstAndKeptForTheNextRun)
{
    const QString folder = testenv::freshFolder(QStringLiteral("clips"));
    const QString a = folder + QStringLiteral("/first clip.mp4"), b = folder + QStringLiteral("/second.mp4");
    // Two copies of one clip give two distinct paths, and one can be deleted later without
    // touching the clip other tests use.
    ASSERT_TRUE(QFile::copy(longClip(), a));
    ASSERT_TRUE(QFile::copy(longClip(), b));
    {
        // The inner scope destroys this Session before the next is built, so the second can only
        // know the list from what was stored.
        Session s;
        EXPECT_EQ(recentItems(s.window), (QStringList{"No recent videos (off)", "Clear the List (off)"}));
        EXPECT_EQ(s.window.controls().labelFileName->text(), QStringLiteral("No video opened"));
        ASSERT_TRUE(s.openAndWaitForFrame(a));
        // The open panel started where the user had left it (nowhere yet).
        EXPECT_EQ(s.prompts->openStartFolders, QStringList{QString()});
        ASSERT_TRUE(s.openAndWaitForFrame(b));
        EXPECT_EQ(s.prompts->openStartFolders, (QStringList{QString(), folder}));
        // Opening the first video again moves it back to the front and adds no third entry.
        ASSERT_TRUE(s.openAndWaitForFrame(a));
        EXPECT_EQ(recentItems(s.window), (QStringList{"&1 first clip.mp4", "&2 second.mp4", "Clear the List"}));
        // The file's name is shown in the window; the title stays.
        EXPECT_EQ(s.window.controls().labelFileName->text(), QStringLiteral("first clip.mp4"));
        EXPECT_EQ(s.window.windowTitle(), QStringLiteral("Mirlonda"));
    }
    // A later run: the same list, and a chosen entry opens its video.
    Session s;
    EXPECT_EQ(recentItems(s.window), (QStringList{"&1 first clip.mp4", "&2 second.mp4", "Clear the List"}));
    // Index 1 is the second video, as the entries come before the separator.
    recentItem(s.window, 1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return s.app.obj_Video && s.app.obj_Video->sPath() == b; }));
    s.open(QString()); // the panel, cancelled
    // The recent entry opened without the panel, so the cancelled one is the only panel this
    // Session recorded; it starts in the videos' folder.
    EXPECT_EQ(s.prompts->openStartFolders, QStringList{folder});
    // A file that has gone is no longer offered; Clear empties the list.
    ASSERT_TRUE(QFile::remove(a));
    EXPECT_EQ(recentItems(s.window), (QStringList{"&1 second.mp4", "Clear the List"}));
    // With one video left the menu holds the video at 0, a separator at 1 and Clear at 2.
    recentItem(s.window, 2)->trigger();
    EXPECT_EQ(recentItems(s.window), (QStringList{"No recent videos (off)", "Clear the List (off)"}));
    // The memory is a file in the configuration folder, not in the home folder.
    EXPECT_TRUE(RememberedState().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST(RecentFiles, TheListKeepsEachFileOnceAndTheNewestTen)
{
    QStringList list;
    // Adding 0 to 11 with a limit of 10 pushes out 0 and 1, so 11 is first and 2 is last.
    for (int i = 0; i < 12; ++i)
        list = withRecentFile(list, QStringLiteral("/v/%1.mp4").arg(i), 10);
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("/v/11.mp4"));
    EXPECT_EQ(list.last(), QStringLiteral("/v/2.mp4"));
    // Entry 5 is already in the full list: it moves to the front, and nothing else drops out.
    list = withRecentFile(list, QStringLiteral("/v/5.mp4"), 10);
    EXPECT_EQ(list.first(), QStringLiteral("/v/5.mp4"));
    EXPECT_EQ(list.count(QStringLiteral("/v/5.mp4")), 1);
    EXPECT_EQ(list.size(), 10);
}

TEST(About, TellsTheVersionTheLicencesAndTheMediaToolFound)
{
    Session s;
    s.window.menu().about->trigger();
    ASSERT_TRUE(waitUntil([&] { return !s.prompts->alerts.isEmpty(); }, 15000));
    const ScriptedPrompts::Alert &about = s.prompts->alerts.last();
    EXPECT_EQ(about.message, QStringLiteral("About Mirlonda"));
    EXPECT_TRUE(about.informative.contains(QStringLiteral("Mirlonda " MIRLONDA_VERSION)));
    EXPECT_TRUE(about.informative.contains(QStringLiteral("Licences")));
    EXPECT_TRUE(about.informative.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(about.informative.contains(s.app.sffmpegPath + QStringLiteral(" (ffmpeg version ")))
        << qPrintable(about.informative);
    EXPECT_EQ(about.buttons, QStringList{QStringLiteral("Close")});
    // Without a media tool it says what to install.
    EXPECT_TRUE(aboutText(QStringLiteral("1.0"), QStringLiteral("6.4"), QString(), QString())
                    .contains(QStringLiteral("install the ffmpeg package")));
    EXPECT_EQ(ffmpegVersionLine(QStringLiteral("ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000\nbuilt with")),
              QStringLiteral("ffmpeg version 5.1.6-0+deb12u1"));
}

namespace {

// A dark desktop theme, as the desktops' dark styles give it.
QPalette darkTheme()
{
    QPalette p;
    // Each group is set on its own because disabled text differs. On the Window colour its grey
    // 127 reaches only about 3.4:1 by the WCAG formula, under the 4.5 asked for below, so this
    // theme puts disabled text to a real test.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, QColor(45, 45, 48));
        p.setColor(g, QPalette::WindowText, off ? QColor(127, 127, 127) : QColor(230, 230, 230));
        p.setColor(g, QPalette::Base, QColor(30, 30, 30));
        p.setColor(g, QPalette::Text, off ? QColor(127, 127, 127) : QColor(230, 230, 230));
        p.setColor(g, QPalette::Button, QColor(53, 53, 56));
        p.setColor(g, QPalette::ButtonText, off ? QColor(127, 127, 127) : QColor(230, 230, 230));
    }
    return p;
}

} // namespace

TEST(Contrast, EveryTextReadsOnItsPanelInALightAndADarkTheme)
{
    // The ends of the scale: (1 + 0.05) / (0 + 0.05) = 21 for white and black, and 1 for a colour
    // on itself.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(81, 171, 222), QColor(81, 171, 222)), 1.0, 1e-9);
    // The palette belongs to the whole application, so it is restored at the end. The checks in
    // the loop are EXPECT, since a failing ASSERT would return before that.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark theme" : "light theme");
        // Set before the Session is built, so its widgets start out in the theme under test.
        QApplication::setPalette(dark ? darkTheme() : QApplication::style()->standardPalette());
        Session s;
        int checked = 0;
        for (QWidget *w : s.window.findChildren<QWidget *>()) {
            if (!qobject_cast<QLabel *>(w) && !qobject_cast<QAbstractButton *>(w) && !qobject_cast<QGroupBox *>(w))
                continue;
            const ColourPanel *panel = nullptr;
            // Climbs to the nearest ColourPanel above the widget, which is the ground its text is
            // drawn on.
            for (QWidget *up = w->parentWidget(); up && !panel; up = up->parentWidget())
                panel = dynamic_cast<const ColourPanel *>(up);
            // isHidden() is true for a widget hidden itself, not for one whose parent is merely
            // not showing, so texts on pages not in view are checked too.
            if (!panel || w->isHidden())
                continue;
            // Push buttons draw their text on their own face, the rest on the panel.
            const bool face = qobject_cast<QPushButton *>(w) != nullptr;
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
                const QColor text = w->palette().color(group, face ? QPalette::ButtonText : w->foregroundRole());
                const QColor ground = face ? w->palette().color(group, QPalette::Button) : panel->colour();
                EXPECT_GE(contrastRatio(text, ground), 4.5)
                    << qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()) << " "
                    << (group == QPalette::Disabled ? "disabled " : "") << qPrintable(text.name()) << " on "
                    << qPrintable(ground.name());
            }
            ++checked;
        }
        // Without this the test would pass even if no widget had matched the filters above.
        EXPECT_GT(checked, 30);
    }
    QApplication::setPalette(original);
}

TEST(Accessibility, SlidersReadOutTheirValuesInTheUnitsShown)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    struct Case {
        DoubleSlider *slider;
        double value;
        double shown;
        const char *text;
    };
    // The slider's own scale can differ from the one read out: exposure 140 reads 1.40 and
    // vignette 20 reads 2.00. The brush radius keeps 7.9 as its number while its text drops the
    // fraction.
    for (const Case &c :
         {Case{s.app.sliderExposure(), 140, 1.40, "1.40"}, Case{s.app.sliderVignette(), 20, 2.0, "2.00"},
          Case{s.app.sliderBrushRadius(), 7.9, 7.9, "7"}, Case{s.app.sliderBrightness(), -25, -25, "-25.00"},
          Case{s.app.sliderPos, 10, 10, "00:00:12.500 (10.0 %)"}}) {
        SCOPED_TRACE(c.text);
        Session::move(c.slider, c.value);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c.slider);
        ASSERT_TRUE(a && a->valueInterface());
        EXPECT_EQ(a->role(), QAccessible::Slider);
        EXPECT_NEAR(a->valueInterface()->currentValue().toDouble(), c.shown, 1e-9);
        EXPECT_EQ(a->text(QAccessible::Value), QString::fromUtf8(c.text));
    }
    // The exposure slider's range and step, read in stops.
    QAccessibleValueInterface *exposure =
        QAccessible::queryAccessibleInterface(s.app.sliderExposure())->valueInterface();
    // At a hundred slider units to the stop, as in the 140 case above, 0.01 is one unit.
    EXPECT_DOUBLE_EQ(exposure->maximumValue().toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(exposure->minimumStepSize().toDouble(), 0.01);
    // Set through the interface as a screen reader's user would: in stops.
    exposure->setCurrentValue(0.5);
    // 0.5 stops must arrive in the record as 50, while the label stays in stops.
    EXPECT_EQ(s.app.obj_Video->f_Exposure(), 50.0f);
    EXPECT_EQ(s.app.labelExposure()->text(), QStringLiteral("0.50"));
}

TEST(PresetStrip, TheKeyboardCursorIsPlainToSee)
{
    Session s;
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    // Waits for the presets to get this far before the first picture, since a thumbnail drawn
    // between the two grabs would count as a change.
    ASSERT_TRUE(waitUntil([&] { return s.app.u_Preset_Index >= 24; }, 8000));
    View_Presets_Thumbnails *strip = s.app.viewPresets;
    // Taken before the strip gets the focus, so the comparison shows what focus and cursor add
    // together.
    const QImage without = strip->grab().toImage();
    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_Right);
    ASSERT_EQ(strip->cursorIndex(), 1);
    const QImage with = strip->grab().toImage();
    // A ring of white on black around the second slot's thumbnail: count
    // the pixels it changed, and that most are white or black.
    int changed = 0, ring = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ++changed;
                const QColor c(with.pixel(x, y));
                // The comparison adds 1 or 0. Lightness runs from 0 to 255, so only near white and
                // near black count as ring.
                ring += (c.lightness() > 240 || c.lightness() < 15);
            }
    EXPECT_GT(changed, 1500);     // a ring several pixels wide all round
    EXPECT_GT(ring, changed / 2); // the rest are its smoothed edges
}
