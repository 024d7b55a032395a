// A failure of the media tool is named as what it is: a crash of the tool,
// a kill by the system (for memory when the kernel ran out of it), an output
// folder that was removed meanwhile; never a damaged video. Garbage in the
// tool's reports is read with bounds.
#include "base/SystemMemory.h"
#include "job/ConversionEngine.h"
#include "media/Probe.h"
#include "tests/core/tool_runs.h"
#include "tests/core/render_test_support.h"


#include <gtest/gtest.h>

#include <csignal>

using faketools::convertWith;
using faketools::EngineOutcome;
using faketools::renderWith;
using faketools::RenderOutcome;

// The decoder dies in the middle of a frame (SIGSEGV) or is killed
// (SIGKILL): the render names the crash or the kill, not the file.
TEST(ToolFailures, ARenderNamesTheDecodersCrashNotTheFile)
{
    const QString clip = testenv::makeClip(QStringLiteral("crash.mp4"), 2, QStringLiteral("160x120"));
    struct Case {
        const char *name, *action, *said;
    } cases[] = {
        {"segfault mid-frame", "head -c 1000 /dev/zero; kill -SEGV $$", "ffmpeg crashed (SIGSEGV"},
        {"killed", "kill -KILL $$", "ffmpeg was killed by a signal from outside (SIGKILL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString ffmpeg = faketools::ffmpegThat(QStringLiteral("crash-tools"), QStringLiteral("pipe:1"),
                                                     QString::fromUtf8(c.action));
        const QString out = testenv::freshFolder(QStringLiteral("crash-out"));
        const RenderOutcome r = renderWith(ffmpeg, {QStringLiteral("--out-dir"), out, clip});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(QStringLiteral("middle of a frame"))) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(QStringLiteral("damaged"))) << qPrintable(r.err);
        EXPECT_EQ(rendertest::filesIn(out), QStringList());
    }
}

TEST(ToolFailures, AConversionNamesTheToolsCrash)
{
    const QString clip = testenv::makeClip(QStringLiteral("crash.mp4"), 2, QStringLiteral("160x120"));
    // Frame extraction (step 2) crashes.
    const QString ffmpeg =
        faketools::ffmpegThat(QStringLiteral("crash-tools"), QStringLiteral("image2"), QStringLiteral("kill -SEGV $$"));
    const EngineOutcome r = convertWith(ffmpeg, clip, testenv::freshFolder(QStringLiteral("crash-out")));
    ASSERT_EQ(r.outcome, conversion::Outcome::Failed);
    EXPECT_TRUE(r.message.contains(QStringLiteral("ffmpeg crashed (SIGSEGV: Segmentation fault)"))) << qPrintable(r.message);
    EXPECT_FALSE(r.message.contains(QStringLiteral("damaged"))) << qPrintable(r.message);
}

// The kernel's out-of-memory killer is named as memory; its count is read
// from the control group, else from the whole system.
TEST(ToolFailures, AKillForMemoryIsNamedAsMemory)
{
    ToolRunResult killed;
    killed.started = true;
    killed.signal = SIGKILL;
    EXPECT_TRUE(killed.crashed());
    EXPECT_FALSE(killed.endText().contains(QStringLiteral("memory")));
    killed.outOfMemory = true;
    EXPECT_TRUE(killed.endText().contains(QStringLiteral("memory ran out"))) << qPrintable(killed.endText());
    ToolRunResult stopped = killed;
    stopped.stopped = true;
    EXPECT_FALSE(stopped.crashed());

    const QString root = testenv::freshFolder(QStringLiteral("cgroups"));
    QDir().mkpath(root + "/v2/user/job");
    QDir().mkpath(root + "/v1/box/job");
    rendertest::writeFile(root + "/v2/user/job/memory.events", "low 0\nhigh 0\nmax 3\noom 2\noom_kill 2\n");
    rendertest::writeFile(root + "/v1/box/job/memory.oom_control", "oom_kill_disable 0\nunder_oom 0\noom_kill 5\n");
    rendertest::writeFile(root + "/vmstat", "pgfault 10\noom_kill 7\n");
    EXPECT_EQ(outOfMemoryKillsFrom("0::/user/job\n", root + "/v2", QString(), root + "/vmstat"), 2);
    EXPECT_EQ(outOfMemoryKillsFrom("4:memory:/box/job\n0::/\n", root + "/nowhere", root + "/v1", root + "/vmstat"), 5);
    EXPECT_EQ(outOfMemoryKillsFrom("0::/elsewhere\n", root + "/nowhere", QString(), root + "/vmstat"), 7);
    EXPECT_EQ(outOfMemoryKillsFrom("", QString(), QString(), root + "/none"), -1);
}

// A progress report with a frame count of 29 digits: no overflow, and the
// job, which counts written frames from those reports, is not failed by it.
TEST(ToolFailures, GarbageProgressIsReadWithBounds)
{
    const QString clip = testenv::makeClip(QStringLiteral("garbage.mp4"), 2, QStringLiteral("160x120"));
    const QString ffmpeg = faketools::ffmpegThat(
        QStringLiteral("garbage-tools"), QStringLiteral("libx264"),
        QStringLiteral("\"$REAL\" \"$@\"; s=$?; printf 'frame=10000000000000000000000000000 fps=0.0 q=-1.0 "
                       "size=N/A time=00:00:02.00\\n' >&2; exit $s"));
    const QString out = testenv::freshFolder(QStringLiteral("garbage-out"));
    const EngineOutcome r = convertWith(ffmpeg, clip, out);
    EXPECT_EQ(r.outcome, conversion::Outcome::Completed) << qPrintable(r.message);
    EXPECT_EQ(rendertest::filesIn(out), QStringList{QStringLiteral("garbage.mp4")});
}

// The output folder is removed while the final MP4 is written (the tool
// ends with success and its encoder's statistics): the reason says that the
// folder is gone, and quotes no statistics.
TEST(ToolFailures, AnOutputFolderRemovedMeanwhileIsNamed)
{
    const QString clip = testenv::makeClip(QStringLiteral("gone.mp4"), 2, QStringLiteral("160x120"));
    const QString out = testenv::freshFolder(QStringLiteral("gone-out")) + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(out));
    const QString ffmpeg = faketools::ffmpegThat(
        QStringLiteral("gone-tools"), QStringLiteral("libx264"),
        QStringLiteral("\"$REAL\" \"$@\"; s=$?; rm -rf '%1'; exit $s").arg(out));
    const EngineOutcome r = convertWith(ffmpeg, clip, out);
    ASSERT_EQ(r.outcome, conversion::Outcome::Failed);
    EXPECT_TRUE(r.message.contains(QStringLiteral("the folder %1 is gone").arg(out))) << qPrintable(r.message);
    EXPECT_FALSE(r.message.contains(QStringLiteral("libx264 @"))) << qPrintable(r.message);
    EXPECT_FALSE(r.message.contains(QStringLiteral("Weighted P-Frames"))) << qPrintable(r.message);
}
