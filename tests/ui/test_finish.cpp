#include "tests/ui/PreviewSession.h"

#include "app/About.h"
#include "app/RememberedState.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

using namespace previewtest;

namespace {

QStringList recentItems(MainWindow &window)
{
    QMenu *menu = window.menu().openRecent;
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return texts;
}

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
    ASSERT_TRUE(QFile::copy(longClip(), a));
    ASSERT_TRUE(QFile::copy(longClip(), b));
    {
        Session s;
        EXPECT_EQ(recentItems(s.window), (QStringList{"No recent videos (off)", "Clear the List (off)"}));
        EXPECT_EQ(s.window.controls().labelFileName->text(), QStringLiteral("No video opened"));
        ASSERT_TRUE(s.openAndWaitForFrame(a));
        // The open panel started where the user had left it (nowhere yet).
        EXPECT_EQ(s.prompts->openStartFolders, QStringList{QString()});
        ASSERT_TRUE(s.openAndWaitForFrame(b));
        EXPECT_EQ(s.prompts->openStartFolders, (QStringList{QString(), folder}));
        ASSERT_TRUE(s.openAndWaitForFrame(a));
        EXPECT_EQ(recentItems(s.window), (QStringList{"&1 first clip.mp4", "&2 second.mp4", "Clear the List"}));
        // The file's name is shown in the window; the title stays.
        EXPECT_EQ(s.window.controls().labelFileName->text(), QStringLiteral("first clip.mp4"));
        EXPECT_EQ(s.window.windowTitle(), QStringLiteral("Mirlonda"));
    }
    // A later run: the same list, and a chosen entry opens its video.
    Session s;
    EXPECT_EQ(recentItems(s.window), (QStringList{"&1 first clip.mp4", "&2 second.mp4", "Clear the List"}));
    recentItem(s.window, 1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return s.app.obj_Video && s.app.obj_Video->sPath() == b; }));
    s.open(QString()); // the panel, cancelled
    EXPECT_EQ(s.prompts->openStartFolders, QStringList{folder});
    // A file that has gone is no longer offered; Clear empties the list.
    ASSERT_TRUE(QFile::remove(a));
    EXPECT_EQ(recentItems(s.window), (QStringList{"&1 second.mp4", "Clear the List"}));
    recentItem(s.window, 2)->trigger();
    EXPECT_EQ(recentItems(s.window), (QStringList{"No recent videos (off)", "Clear the List (off)"}));
    // The memory is a file in the configuration folder, not in the home folder.
    EXPECT_TRUE(RememberedState().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

TEST(RecentFiles, TheListKeepsEachFileOnceAndTheNewestTen)
{
    QStringList list;
    for (int i = 0; i < 12; ++i)
        list = withRecentFile(list, QStringLiteral("/v/%1.mp4").arg(i), 10);
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("/v/11.mp4"));
    EXPECT_EQ(list.last(), QStringLiteral("/v/2.mp4"));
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
