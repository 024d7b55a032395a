// Several runs of the media tool side by side, watched as one.
#include "media/ProgressScanner.h"
#include "media/ToolRunGroup.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Watchdog.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A paced test picture of `seconds` into `output`.
QStringList pacedRun(double seconds, const QString &output)
{
    return {QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=160x120:rate=25:duration=%1").arg(seconds), QStringLiteral("-y"), output};
}

} // namespace

TEST(ToolRunGroup, RunsAtTheSameTimeReportsEachRunOnTheCallingThreadAndKeepsEachOutcome)
{
    testenv::Watchdog watchdog;
    const QString folder = testenv::freshFolder(QStringLiteral("group"));
    const std::vector<QStringList> runs = {pacedRun(2, folder + QStringLiteral("/a.avi")),
                                           {QStringLiteral("-i"), folder + QStringLiteral("/missing.mp4"),
                                            folder + QStringLiteral("/b.avi")},
                                           pacedRun(2, folder + QStringLiteral("/c.avi"))};
    std::vector<QList<std::int64_t>> seconds(runs.size());
    const Qt::HANDLE caller = QThread::currentThreadId();
    bool elsewhere = false;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QList<std::size_t> order; // the runs in the order their reports came
    const std::vector<ToolRunResult> results =
        runToolsAndWait(testenv::ffmpeg(), runs, [&](std::size_t index, const QByteArray &read) {
            elsewhere |= QThread::currentThreadId() != caller;
            if (const auto s = lastReportedSeconds(read)) {
                seconds[index] << *s;
                order << index;
            }
        });
    // The two paced runs went on at the same time: each reported before
    // the other's last report.
    ASSERT_TRUE(order.contains(0) && order.contains(2));
    EXPECT_LT(order.indexOf(2), order.lastIndexOf(0));
    EXPECT_LT(order.indexOf(0), order.lastIndexOf(2));
    EXPECT_FALSE(elsewhere);
    EXPECT_GE(ticks, 10) << "timers were not served during the wait";
    ASSERT_EQ(results.size(), runs.size());
    EXPECT_TRUE(results[0].ok()) << results[0].lastLines().toStdString();
    EXPECT_TRUE(results[2].ok()) << results[2].lastLines().toStdString();
    EXPECT_NE(results[1].exitCode, 0);
    EXPECT_TRUE(results[1].lastLines(1).contains(QStringLiteral("No such file or directory")));
    for (std::size_t i : {std::size_t(0), std::size_t(2)}) {
        ASSERT_FALSE(seconds[i].isEmpty());
        EXPECT_GE(seconds[i].last(), 1);
    }
}

TEST(ToolRunGroup, AStopEndsEveryRunAtOnce)
{
    testenv::Watchdog watchdog;
    const QString folder = testenv::freshFolder(QStringLiteral("group-stop"));
    const std::vector<QStringList> runs = {pacedRun(60, folder + QStringLiteral("/a.avi")),
                                           pacedRun(60, folder + QStringLiteral("/b.avi"))};
    ToolRunGroupStop stop;
    EXPECT_FALSE(stop.running());
    std::vector<bool> reported(runs.size(), false);
    bool stoppedFromReport = false;
    const std::vector<ToolRunResult> results =
        runToolsAndWait(testenv::ffmpeg(), runs, [&](std::size_t index, const QByteArray &read) {
            if (lastReportedSeconds(read).value_or(0) >= 1)
                reported[index] = true;
            // Once both report, a stop from here (as a Cancel press would
            // come) ends them both, and returns when they have ended.
            if (reported[0] && reported[1] && !stoppedFromReport) {
                stoppedFromReport = true;
                EXPECT_TRUE(stop.running());
                stop.stop();
                EXPECT_FALSE(stop.running());
            }
        }, &stop);
    EXPECT_TRUE(stoppedFromReport);
    EXPECT_TRUE(stop.stopped());
    for (const ToolRunResult &result : results) {
        EXPECT_TRUE(result.stopped);
        EXPECT_FALSE(result.ok());
    }
    // Nothing waits now: a stop does nothing.
    stop.stop();
}
