/*
 * Checks what a start-up does to the two folders under Documents, which alerts and exit status it
 * produces, and how the main window behaves afterwards. Each test builds a Started, which connects
 * scripted prompts and a recorded exit to the controller and its window, and then calls launch()
 * itself, so the disk can be prepared beforehand. The folders are real and shared by all the
 * tests, so those that depend on their contents set them up first.
 */
#include "app/ui/AppDelegate.h"
#include "app/ui/BackgroundPanels.h"
#include "app/ui/DoubleSlider.h"
#include "app/ui/MainWindow.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A start-up of the controller and its window with answers scripted and the
// process exit recorded instead of performed.
struct Started {
    // Declaration order matters: the controller is built from the prompts and the window from the
    // controller's address. Destruction runs the other way, so the window goes before the
    // controller it points to.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    AppDelegate app{prompts};
    MainWindow window{&app};
    QList<int> exits;
    bool launched = false;

    Started()
    {
        // The lambda captures this, so a Started must not be moved. Recording the status lets a
        // test go on after an exit and count how often one was asked for.
        app.exitProcess = [this](int status) { exits.append(status); };
        app.log = [](const QString &) {};
        app.awakeFromNib(&window);
    }
    void launch() { launched = app.applicationDidFinishLaunching(); }
};

QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// The file is closed when f goes out of scope, so its content is on disk when the function
// returns.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

} // namespace

TEST(StartUp, CreatesMissingFoldersWithTheirParents)
{
    QDir(documents()).removeRecursively();
    Started s;
    s.launch();
    EXPECT_TRUE(s.launched);
    EXPECT_TRUE(QFileInfo(documents() + QStringLiteral("/Mirlonda")).isDir());
    EXPECT_TRUE(QFileInfo(documents() + QStringLiteral("/MirlondaThumbnails")).isDir());
    EXPECT_EQ(s.app.s_Output_Folder, documents() + QStringLiteral("/Mirlonda"));
    EXPECT_EQ(s.app.array_Presets.size(), 24);
    EXPECT_FALSE(s.app.obj_Video);
    EXPECT_FALSE(s.app.m_b_Saving);
    EXPECT_FALSE(s.app.m_b_Cancel_Saving);
    // Both cut limits are 0 while no clip is open; the upper one reads 100 once a clip is loaded.
    EXPECT_EQ(s.app.f_Cut_Percent_Menor, 0.0f);
    EXPECT_EQ(s.app.f_Cut_Percent_Maior, 0.0f);
    EXPECT_EQ(s.window.windowTitle(), QStringLiteral("Mirlonda"));
    EXPECT_TRUE(s.exits.isEmpty());
    EXPECT_TRUE(s.prompts->alerts.isEmpty());
    // The adjustment controls wait for a video.
    EXPECT_FALSE(s.app.sliderBrightness()->isEnabled());
    EXPECT_FALSE(s.app.checkLight()->isEnabled());
    EXPECT_FALSE(s.app.btnReset->isEnabled());
    EXPECT_FALSE(s.app.sliderEdgeStrength()->isEnabled());
}

TEST(StartUp, EmptiesBothFoldersAndNeverFollowsALink)
{
    const QString work = documents() + QStringLiteral("/Mirlonda");
    const QString thumbs = documents() + QStringLiteral("/MirlondaThumbnails");
    const QString outside = testenv::freshFolder(QStringLiteral("target"));
    touch(outside + QStringLiteral("/precious.mp4"));
    for (const QString &folder : {work, thumbs}) {
        touch(folder + QStringLiteral("/output_00000001.jpg"));
        touch(folder + QStringLiteral("/sub/inner/file.bmp"));
        // QFile::link() fails if the name is taken, so a link left by an earlier run is removed
        // first. Removing a link leaves its target alone.
        QFile::remove(folder + QStringLiteral("/link"));
        ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link")));
    }
    Started s;
    s.launch();
    ASSERT_TRUE(s.launched);
    for (const QString &folder : {work, thumbs}) {
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // Hidden and System are included so that dot files and broken links count as leftovers
        // too; a plain listing would pass over them.
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    }
    // The links are gone from both folders, yet the file behind them remains: the clean-up removed
    // the link itself and did not descend into it.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.mp4")));
}

TEST(StartUp, FolderThatCannotBeCreatedShowsItsAlertAndExitsWithZero)
{
    struct Case { const char *blocked; const char *message; };
    for (const Case &c : {Case{"Mirlonda", "Error #0008. Application will exit."},
                          Case{"MirlondaThumbnails", "Error #0009. Application will exit."}}) {
        SCOPED_TRACE(c.blocked);
        // Also clears the previous round's link, so only the folder named in this case is blocked.
        // In the second round the first folder can be made and the failure comes from the
        // thumbnails.
        QDir(documents()).removeRecursively();
        QDir().mkpath(documents());
        // A link to nowhere stands where the folder should be: nothing can be made there.
        ASSERT_TRUE(QFile::link(documents() + QStringLiteral("/missing/x"),
                                documents() + QLatin1Char('/') + QLatin1String(c.blocked)));
        Started s;
        s.launch();
        EXPECT_FALSE(s.launched);
        ASSERT_EQ(s.prompts->alerts.size(), 1);
        EXPECT_EQ(s.prompts->alerts[0].message, QStringLiteral("Error"));
        EXPECT_EQ(s.prompts->alerts[0].informative, QString::fromLatin1(c.message));
        EXPECT_EQ(s.prompts->alerts[0].buttons, QStringList{QStringLiteral("Close")});
        EXPECT_EQ(s.exits, QList<int>{0});
        // Nothing after the failed folder ran.
        EXPECT_TRUE(s.app.sffmpegPath.isEmpty());
    }
    // Takes the last dangling link away, which would otherwise make the start-up in later tests
    // fail.
    QDir(documents()).removeRecursively();
}

TEST(StartUp, WindowNeverSmallerThan800x600)
{
    // Width and height are raised separately: 700 x 900 becomes 800 x 900, with the height
    // untouched.
    struct Case { QSize proposed, expected; };
    for (const Case &c : {Case{{700, 500}, {800, 600}}, Case{{700, 900}, {800, 900}}, Case{{1200, 500}, {1200, 600}},
                          Case{{1300, 950}, {1300, 950}}})
        EXPECT_EQ(AppDelegate::windowWillResize(nullptr, c.proposed), c.expected);
    Started s;
    s.launch();
    EXPECT_EQ(s.window.minimumSize(), QSize(800, 600));
    // Qt holds a resize to the widget's minimum size, so asking for 640 x 480 must still leave at
    // least 800 x 600.
    s.window.resize(640, 480);
    EXPECT_GE(s.window.width(), 800);
    EXPECT_GE(s.window.height(), 600);
}

TEST(StartUp, ClosingTheWindowOrQuitEndsTheProcessWithZero)
{
    Started s;
    s.launch();
    s.window.close();
    EXPECT_EQ(s.exits, QList<int>{0});
    s.app.OnMenuQuit();
    // The recorded exit did not end anything, so Quit adds a second 0. The extra parentheses keep
    // the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(s.exits, (QList<int>{0, 0}));
}

TEST(MainWindow, BackgroundPanelsFillWithTheirColours)
{
    Started s;
    s.launch();
    s.window.resize(1000, 700);
    for (ColourPanel *panel : {static_cast<ColourPanel *>(s.window.previewPanel()),
                               static_cast<ColourPanel *>(s.window.controlsPanel())}) {
        // grab() renders the panel into a pixmap, so the window need not be shown.
        const QImage shot = panel->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // A corner pixel is never covered by a child control.
        EXPECT_EQ(QColor(shot.pixel(1, shot.height() - 2)), panel->colour());
    }
    // The loop only compares each panel with its own colour(); these lines pin the actual values.
    EXPECT_EQ(s.window.previewPanel()->colour(), QColor(75, 105, 141));
    EXPECT_EQ(s.window.controlsPanel()->colour(), QColor(81, 171, 222));
}

TEST(MainWindow, WebCommandsOpenTheirPages)
{
    Started s;
    s.launch();
    s.app.OnMenuAppHomePage();
    s.app.OnMenuCompanyHomePage();
    s.app.OnMenuPrivacyPolicy();
    s.app.OnMenuSupportTicket();
    // The prompts collect the addresses instead of opening them. The count is asserted first
    // because the loop below would pass on an empty list.
    ASSERT_EQ(s.prompts->openedUrls.size(), 4);
    for (const QUrl &url : s.prompts->openedUrls)
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
}
