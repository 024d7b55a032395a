// What a second start, a source that is no ordinary file and a clip shorter
// than a second do to the application.
#include "base/Folders.h"
#include "preview/ui/PreviewImageView.h"
#include "preview/ui/ViewCutRange.h"
#include "tests/support/WidgetInput.h"
#include "tests/ui/PreviewSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QMouseEvent>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace previewtest;

namespace {

// The lock tests work out the lock file's path from this folder, so it must be the one the
// application locks.
QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// The ASSERT leaves only this helper when it fails, and the calling test runs on. The file is
// closed, and so written out, when `f` goes out of scope.
void plant(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a running job's file");
}

// A start-up with the exit recorded and the alerts answered.
struct Start {
    // Members are built in this order: the application takes the prompts, the window takes the
    // application. The test keeps its own share of the prompts to read the alerts from.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<AppDelegate> app = std::make_unique<AppDelegate>(prompts);
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(app.get());
    QList<int> exits;
    bool launched = false;
    Start()
    {
        // Set before the launch, so that a refused start records its status here instead of ending
        // the test program. The lambda holds `this`; a Start cannot be copied or moved, so the
        // pointer stays good.
        app->exitProcess = [this](int status) { exits.append(status); };
        app->log = [](const QString &) {};
        app->awakeFromNib(window.get());
        launched = app->applicationDidFinishLaunching();
    }
    ~Start() { end(); }
    // The process of this instance ends: its lock goes with it.
    void end()
    {
        // The window was given a plain pointer to the application, so it goes first. A second
        // call, from the destructor after an explicit end(), finds both pointers empty and does
        // nothing.
        window.reset();
        app.reset();
    }
};

} // namespace

using testenv::sendMouse;

TEST(SingleInstance, ASecondStartSaysSoAndLeavesTheFoldersAlone)
{
    Start first;
    ASSERT_TRUE(first.launched);
    const QString work = first.app->s_Output_Folder + QStringLiteral("/output_00000001.jpg");
    const QString thumb = first.app->s_Thumbnails_Folder + QStringLiteral("/clip.mp4.bmp");
    // Planted only after the first launch, because a launch that succeeds empties these folders,
    // as the third start shows.
    plant(work);
    plant(thumb);

    Start second;
    EXPECT_FALSE(second.launched);
    EXPECT_EQ(second.exits, QList<int>{0});
    ASSERT_EQ(second.prompts->alerts.size(), 1);
    EXPECT_EQ(second.prompts->alerts[0].message, QStringLiteral("Error"));
    EXPECT_EQ(second.prompts->alerts[0].buttons, QStringList{QStringLiteral("Close")});
    const QString said = second.prompts->alerts[0].informative;
    EXPECT_TRUE(said.contains(QStringLiteral("Mirlonda is already running"))) << qPrintable(said);
    // Both instances live in the test program, so the process named as the holder is the test's
    // own.
    EXPECT_TRUE(said.contains(QString::number(QCoreApplication::applicationPid()))) << qPrintable(said);
    EXPECT_TRUE(QFileInfo::exists(work));
    EXPECT_TRUE(QFileInfo::exists(thumb));

    // Once the first has ended, a start is free again and empties the folders.
    first.end();
    // The refused second instance still exists here, so this also shows that it holds nothing
    // back.
    Start third;
    EXPECT_TRUE(third.launched);
    EXPECT_TRUE(third.prompts->alerts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(thumb));
}

TEST(SingleInstance, ALockLeftByAProcessThatIsGoneIsTakenOver)
{
    // What a killed instance leaves: a lock naming a process that no longer runs.
    const QString lockFile = WorkingFolderLock::lockFilePath(documents());
    QDir().mkpath(documents());
    QFile f(lockFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One line each for process, application and host. QLockFile can look up the process only on
    // its own machine, hence the real host name.
    f.write("4194303\nmirlonda\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();

    Start s;
    EXPECT_TRUE(s.launched);
    EXPECT_TRUE(s.prompts->alerts.isEmpty());
    qint64 pid = 0;
    QString host, name;
    QLockFile reader(lockFile);
    ASSERT_TRUE(reader.getLockInfo(&pid, &host, &name));
    // Our own number in the file proves that the lock was written anew and not merely ignored.
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
}

TEST(SingleInstance, AnOldLockOfALiveProcessStaysTaken)
{
    Start first;
    ASSERT_TRUE(first.launched);
    // As if the first had run for a day.
    const QString lockFile = WorkingFolderLock::lockFilePath(documents());
    QFile f(lockFile);
    // ReadWrite keeps the contents, where WriteOnly would empty the file and lose the holder's
    // number.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // QLockFile by default takes a lock as stale after 30 seconds, even if its process runs; here
    // age alone must not free it.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    f.close();
    Start second;
    EXPECT_FALSE(second.launched);
    EXPECT_EQ(second.exits, QList<int>{0});
}

TEST(OpenSource, WhatIsNotARegularFileIsRefusedAtOnce)
{
    const QString folder = testenv::freshFolder(QStringLiteral("notfiles"));
    const QString fifo = folder + QStringLiteral("/pipe.mp4");
    // Opening a pipe to read waits until someone writes, and nobody does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dir = folder + QStringLiteral("/folder.mp4");
    ASSERT_TRUE(QDir().mkpath(dir));
    // The first two names end in .mp4, so the refusal has to come from the kind of file, not from
    // its extension.
    struct Case {
        QString path;
        QString says;
    } cases[] = {
        {fifo, QStringLiteral("not a regular file (a named pipe)")},
        {dir, QStringLiteral("not a regular file (a folder)")},
        {QStringLiteral("/dev/zero"), QStringLiteral("not a regular file (a device)")},
        {folder + QStringLiteral("/gone.mp4"), QStringLiteral("no such file")},
    };
    Session s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // One session serves all cases; without clearing, the counts of one would add up in the
        // next.
        s.prompts->alerts.clear();
        QElapsedTimer clock;
        clock.start();
        s.open(c.path);
        EXPECT_LT(clock.elapsed(), 2000); // no media tool waited on it
        ASSERT_EQ(s.prompts->alerts.size(), 1);
        EXPECT_EQ(s.prompts->alerts[0].message, QStringLiteral("Error"));
        EXPECT_TRUE(s.prompts->alerts[0].informative.contains(c.says)) << qPrintable(s.prompts->alerts[0].informative);
        EXPECT_FALSE(s.app.obj_Video);
        // The window is not held: Quit is served at once.
        s.app.OnMenuQuit();
        EXPECT_EQ(s.exits.size(), 1);
        s.exits.clear();
    }
}

TEST(CutBar, AClipShorterThanASecondCannotBeTrimmedAndSaysSo)
{
    Session s;
    const QString clip = testenv::makeClip(QStringLiteral("short07.mp4"), 0.7, QStringLiteral("64x48"),
                                           QStringLiteral("25"), 0);
    ASSERT_TRUE(s.openAndWaitForFrame(clip));
    View_Cut_Range *bar = s.app.viewCutBar;
    // repaint() paints before it returns, where update() would only queue it; the tooltip and
    // handle positions are read straight after.
    bar->repaint();
    EXPECT_TRUE(bar->toolTip().contains(QStringLiteral("shorter than one second"))) << qPrintable(bar->toolTip());
    for (const double x : {bar->rectMenor.center().x(), bar->rectMaior.center().x()}) {
        sendMouse(bar, QEvent::MouseButtonPress, x, bar->height() - 3);
        EXPECT_FALSE(bar->b_Dragging_Menor || bar->b_Dragging_Maior);
        // Half the bar's width is far from both ends, so a handle that followed the mouse would
        // show in the percentages below.
        sendMouse(bar, QEvent::MouseMove, bar->width() / 2.0, bar->height() - 3);
        sendMouse(bar, QEvent::MouseButtonRelease, bar->width() / 2.0, bar->height() - 3);
        EXPECT_EQ(s.app.f_Cut_Percent_Menor, 0.0f);
        EXPECT_EQ(s.app.f_Cut_Percent_Maior, 100.0f);
    }

    // Nor do the keys move a handle.
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Left}) {
        QTest::keyClick(bar, key);
        EXPECT_EQ(s.app.f_Cut_Percent_Menor, 0.0f);
        EXPECT_EQ(s.app.f_Cut_Percent_Maior, 100.0f);
    }
    EXPECT_TRUE(bar->accessibleDescription().contains(QStringLiteral("shorter than one second")));

    // A clip of a second or more is trimmed as before and says nothing.
    ASSERT_TRUE(s.openAndWaitForFrame(longClip()));
    bar->repaint();
    EXPECT_TRUE(bar->toolTip().isEmpty());
    sendMouse(bar, QEvent::MouseButtonPress, bar->rectMenor.center().x(), bar->height() - 3);
    EXPECT_TRUE(bar->b_Dragging_Menor);
    // The position counts against the preview's width: at 400 pixels, x = 100 gives 25 percent.
    sendMouse(bar, QEvent::MouseMove, s.app.viewPreview->width() / 4.0, bar->height() - 3);
    sendMouse(bar, QEvent::MouseButtonRelease, s.app.viewPreview->width() / 4.0, bar->height() - 3);
    EXPECT_NEAR(s.app.f_Cut_Percent_Menor, 25.0f, 1e-4);
}
