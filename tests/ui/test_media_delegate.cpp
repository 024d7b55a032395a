/*
 * Runs an AppDelegate against the real media tool, with scripted prompts and a progress window,
 * and checks what watched runs, probing and thumbnails leave behind. Each test starts from a fresh
 * Delegate, which ties the window to the app and collects the app's log lines. In the run tests,
 * the state passed with a run and the two cut percentages decide whether the window closes when
 * the run ends. The probing test fills a record through Get_Duration and Get_FPS, then makes it
 * the current video, because thumbnails are taken from obj_Video.
 */
#include "app/ui/AppDelegate.h"
#include "job/ui/WindowUniqueProgress.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Watchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A controller with a progress window whose bar runs from 0 to 100, as the
// conversion steps set it for every watched run.
struct Delegate {
    AppDelegate app{std::make_shared<ScriptedPrompts>()};
    QStringList logged;
    // Becomes null by itself when the window is destroyed, so the tests can see the release and
    // the destructor's delete does nothing after a run has closed the window.
    QPointer<Window_Unique_Progress> progress;

    Delegate()
    {
        // The callback writes into this object's own list, so a Delegate must stay where it was
        // constructed.
        app.log = [this](const QString &line) { logged << line; };
        app.sffmpegPath = testenv::ffmpeg();
        app.s_Thumbnails_Folder = testenv::freshFolder(QStringLiteral("thumbnails"));
        progress = new Window_Unique_Progress(nullptr);
        if (!progress->progressBar)
            progress->progressBar = new QProgressBar(progress);
        bar()->setRange(0, 100);
        bar()->setValue(7);
        app.windowUniqueProgress = progress;
    }
    ~Delegate() { delete progress; }
    // Usable only while the window lives: once a last run has closed it, progress is null.
    QProgressBar *bar() { return progress->progressBar; }
    void video(std::int64_t seconds, const QString &path = QString())
    {
        app.obj_Video = std::make_shared<NodeImageInformation>();
        app.obj_Video->setI_Duration_In_Seconds(seconds);
        app.obj_Video->setSPath(path);
    }
    // Lets deleteLater take effect.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

// The end of a watched run in each state, through the real run: only the
// last run of a job closes the window (the tool fails at once here).
TEST(MediaDelegate, TheEndOfTheLastRunClosesTheProgressWindow)
{
    struct Case {
        std::uint64_t state;
        float start, end;
        bool closes;
    };
    // State 4 is the last run only for the whole range, 0 to 100. With a start of 10 or an end of
    // 99.9 the job counts as trimmed, so the window stays open until state 5.
    const Case cases[] = {
        {0, 0, 100, false}, {1, 0, 100, false}, {2, 0, 100, false}, {3, 0, 100, false},
        {4, 0, 100, true},  {4, 10, 100, false}, {4, 0, 99.9f, false}, {5, 10, 100, true},
    };
    for (const Case &c : cases) {
        Delegate d;
        d.progress->show();
        d.app.f_Cut_Percent_Menor = c.start;
        d.app.f_Cut_Percent_Maior = c.end;
        const ToolRunResult run = d.app.Run_ffmpeg_And_Wait({QStringLiteral("-version")}, c.state);
        EXPECT_TRUE(run.started);
        // The test body has no event loop of its own, so a window awaiting deferred deletion would
        // still exist at the checks below.
        Delegate::settle();
        EXPECT_TRUE(d.app.terminated());
        EXPECT_EQ(d.app.u_Type_Progress(), c.state);
        EXPECT_EQ(d.app.windowUniqueProgress.isNull(), c.closes) << c.state << ' ' << c.start << '-' << c.end;
        // The app's pointer could be cleared while the window lives on; this one is null only
        // after the window's destruction.
        EXPECT_EQ(d.progress.isNull(), c.closes) << "the window was not released";
    }
}

TEST(MediaDelegate, WatchedRunMovesTheBarAndReturnsAfterTheTool)
{
    Delegate d;
    // Matches the three seconds of video the run below generates.
    d.video(3);
    QList<int> values;
    QObject::connect(d.bar(), &QProgressBar::valueChanged, [&](int v) { values << v; });
    const QString folder = testenv::freshFolder(QStringLiteral("run"));
    const QString output = folder + QStringLiteral("/frames.avi");
    testenv::Watchdog watchdog;

    // With -re the tool reads its input at playback speed, so the run lasts about three seconds
    // and the bar has time to move in steps.
    const ToolRunResult run = d.app.Run_ffmpeg_And_Wait(
        {QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=160x120:rate=25:duration=3"), output},
        1);
    EXPECT_TRUE(run.ok()) << run.lastLines().toStdString();
    EXPECT_TRUE(d.app.terminated());
    EXPECT_EQ(d.app.u_Type_Progress(), 1u);
    EXPECT_GE(values.size(), 2);
    // Equal neighbours would pass, but the bar must not jump back.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // 66 of 100 is about two of the three seconds.
    EXPECT_GE(d.bar()->value(), 66);
    EXPECT_FALSE(d.app.windowUniqueProgress.isNull()) << "an early run closed the window";
    EXPECT_GT(QFileInfo(output).size(), 0);

    // The cut, the last run of a trimmed job, closes the window; an existing
    // output makes it fail, not hang.
    const ToolRunResult cut = d.app.Run_ffmpeg_And_Wait({QStringLiteral("-i"), output, output}, 5);
    EXPECT_FALSE(cut.ok());
    Delegate::settle();
    // The failed run still closes the window: what counts is that the last run ended, not that it
    // succeeded.
    EXPECT_TRUE(d.app.windowUniqueProgress.isNull());
    EXPECT_TRUE(d.progress.isNull());
}

TEST(MediaDelegate, ProbingAndThumbnailOfTheCurrentVideo)
{
    Delegate d;
    EXPECT_TRUE(d.app.Generate_Thumbnail(QStringLiteral("00:00:01")).isNull()); // no video open

    const QString clip = testenv::makeClip(QStringLiteral("clip.mp4"), 4, QStringLiteral("160x120"), QStringLiteral("30"));
    auto record = std::make_shared<NodeImageInformation>();
    record->setSPath(clip);
    const MediaDescription description = d.app.Get_Duration(*record);
    EXPECT_TRUE(description.readable);
    EXPECT_EQ(record->sDuration(), QStringLiteral(" 00:00:04.0"));
    EXPECT_EQ(record->i_Duration_In_Seconds(), 4);
    // Stops the test here if nothing was logged, since first() needs a non-empty list.
    ASSERT_EQ(d.logged.size(), 1);
    // The whole of ffprobe's report goes to the log.
    EXPECT_TRUE(d.logged.first().contains(QStringLiteral("\"duration\": \"4.000000\""))) << qPrintable(d.logged.first());
    d.app.Get_FPS(*record);
    EXPECT_FLOAT_EQ(record->f_FPS(), 30.0f);

    d.app.obj_Video = record;
    const QString frameFile = d.app.s_Thumbnails_Folder + QStringLiteral("/clip.mp4.bmp");
    const QImage one = d.app.Generate_Thumbnail(QStringLiteral("00:00:01"));
    EXPECT_EQ(one.size(), QSize(160, 120));
    const QImage three = d.app.Generate_Thumbnail(QStringLiteral("00:00:03"));
    EXPECT_FALSE(three.isNull());
    // The two frames must differ clearly, or the comparison with the file below could not tell a
    // replaced frame from a stale one.
    EXPECT_GT(testenv::meanAbsoluteDifference(one, three), 1.0);
    EXPECT_LT(testenv::meanAbsoluteDifference(QImage(frameFile), three), 0.5) << "the frame file was not replaced";

    // An unreadable file is reported, and gives no duration.
    const QString bad = testenv::freshFolder(QStringLiteral("bad")) + QStringLiteral("/bad.avi");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF garbage");
    f.close();
    auto unreadable = std::make_shared<NodeImageInformation>();
    unreadable->setSPath(bad);
    EXPECT_FALSE(d.app.Get_Duration(*unreadable).readable);
    EXPECT_EQ(unreadable->i_Duration_In_Seconds(), 0);
    d.app.Get_FPS(*unreadable);
    // Unlike the duration, the rate stays above zero even when nothing could be read.
    EXPECT_GT(unreadable->f_FPS(), 0.0f);

    // The video's file went away after opening.
    d.app.obj_Video = unreadable;
    // The app shares this record, so the new path takes effect there too. Here a video is set but
    // its file is missing, unlike the first check, where no video was set.
    unreadable->setSPath(bad + QStringLiteral(".gone"));
    EXPECT_TRUE(d.app.Generate_Thumbnail(QStringLiteral("00:00:00")).isNull());
}
