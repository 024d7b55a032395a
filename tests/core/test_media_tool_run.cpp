/*
 * Checks how a tool is run as a child process: what the caller learns from its output and exit
 * status, and what must not happen, such as a hang, a leaked descriptor or a tool that lives on
 * after the application. runToolAndReadOutput is tried as a plain blocking call, runToolAndWait as
 * a watched run that hands output to a callback while timers go on, and PipedTool as a start
 * followed by a separate wait. Each way ends in a ToolRunResult, whose text and status the tests
 * examine. ffmpeg itself is the tool, fed by small clips or generated sources.
 */
#include "media/ProgressScanner.h"
#include "media/ToolRun.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

QStringList lavfiInput(const QString &source)
{
    // The -f applies to the input named after it, so this order must stay. Callers put input
    // options such as -re in front and the output behind.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

// Runs `work` on another thread and fails instead of hanging when it takes
// longer than a minute.
template <typename Work>
ToolRunResult withinAMinute(Work work)
{
    // The async policy is needed: with the default one the work might be deferred, and wait_for
    // would then never report it as ready.
    auto future = std::async(std::launch::async, work);
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the run did not end";
        // Returning is no way out, because the destructor of a future from std::async waits for
        // its thread and would hang as well.
        std::abort();
    }
    return future.get();
}

QByteArray contents(const QString &path)
{
    // A file that cannot be opened reads as empty. The search under /proc relies on this, since
    // the files of an ended process are no longer there.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ToolRun, ReadsBothStreamsInOrderAndKeepsTheExitStatus)
{
    // The blank shows whether the path stays one argument, the umlaut whether its encoding
    // survives.
    const QString clip = testenv::makeClip(QStringLiteral("two words ä.mp4"), 1, QStringLiteral("160x120"));
    // ffmpeg describes its input on standard error, then the metadata muxer
    // writes to standard output.
    const ToolRunResult run = runToolAndReadOutput(
        testenv::ffmpeg(), QStringList{QStringLiteral("-i"), clip, QStringLiteral("-f"), QStringLiteral("ffmetadata"),
                                       QStringLiteral("-")});
    ASSERT_TRUE(run.started) << run.startError.toStdString();
    EXPECT_TRUE(run.ok());
    const qsizetype described = run.output.indexOf(QStringLiteral("from '%1'").arg(clip));
    const qsizetype written = run.output.indexOf(QStringLiteral(";FFMETADATA1"));
    EXPECT_GE(described, 0) << "the path did not reach the tool as one argument";
    // The two texts come from different streams, so their order in the output shows that both were
    // read into one text as they were written.
    EXPECT_GT(written, described);

    // Describing alone ends with status 1 and says why.
    const ToolRunResult describe = runToolAndReadOutput(testenv::ffmpeg(), {QStringLiteral("-i"), clip});
    // A normal exit only means the tool was not stopped by a crash or signal; with status 1 the
    // run is still not ok.
    EXPECT_TRUE(describe.started && describe.normalExit);
    EXPECT_EQ(describe.exitCode, 1);
    EXPECT_FALSE(describe.ok());
    EXPECT_TRUE(describe.output.contains(QStringLiteral("Duration:")));
    EXPECT_EQ(describe.lastLines(1), QStringLiteral("At least one output file must be specified"));
}

TEST(ToolRun, LastLinesShowWhatTheTerminalWouldShow)
{
    // A carriage return goes back to the start of the line, so the report for frame 1 is
    // overwritten by the one for frame 200. The empty line is dropped and the blanks around the
    // last one are trimmed, which leaves three lines.
    ToolRunResult r;
    r.started = true;
    r.output = QStringLiteral("Input #0\nframe=    1 time=00:00:00.00\rframe=  200 time=00:00:08.00\r\n\n"
                              "  Conversion failed!  \n");
    EXPECT_EQ(r.lastLines(2), QStringLiteral("frame=  200 time=00:00:08.00\nConversion failed!"));
    EXPECT_EQ(r.lastLines(), QStringLiteral("Input #0\nframe=  200 time=00:00:08.00\nConversion failed!"));
    ToolRunResult notStarted;
    notStarted.startError = QStringLiteral("why");
    // Without a start there is no output, so the reason takes its place and a caller can show
    // lastLines() in either case.
    EXPECT_EQ(notStarted.lastLines(), QStringLiteral("why"));
}

TEST(ToolRun, AMissingToolIsReportedNotReturnedAsEmptyText)
{
    const QString missing = testenv::home() + QStringLiteral("/nowhere/ffmpeg");
    // An empty program name must fail in the same way as a path that does not exist.
    for (const QString &program : {missing, QString()}) {
        const ToolRunResult read = runToolAndReadOutput(program, {QStringLiteral("-version")});
        EXPECT_FALSE(read.started);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.startError.contains(QStringLiteral("could not be started"))) << read.startError.toStdString();
        EXPECT_EQ(read.lastLines(), read.startError);

        testenv::Watchdog watchdog;
        bool called = false;
        const ToolRunResult waited
            = runToolAndWait(program, {QStringLiteral("-version")}, [&](const QByteArray &) { called = true; });
        EXPECT_FALSE(waited.started);
        EXPECT_TRUE(waited.startError.contains(QStringLiteral("could not be started")));
        // The callback is for output only, so a failed start must not reach it, not even with an
        // empty read.
        EXPECT_FALSE(called);
    }
    EXPECT_TRUE(runToolAndReadOutput(missing, {}).startError.contains(missing));
}

TEST(ToolRun, AnExistingOutputNeverMakesARunHang)
{
    const QString folder = testenv::freshFolder(QStringLiteral("exists"));
    const QString output = folder + QStringLiteral("/out.avi");
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's file");
    f.close();
    // Neither -y nor -n is passed, so ffmpeg would normally ask whether to overwrite the file, and
    // a run with an open standard input could wait for the answer forever.
    const QStringList args = lavfiInput(QStringLiteral("testsrc2=size=160x120:duration=0.2")) + QStringList{output};

    const ToolRunResult read = withinAMinute([&] { return runToolAndReadOutput(testenv::ffmpeg(), args); });
    EXPECT_TRUE(read.started);
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.lastLines().contains(QStringLiteral("already exists"))) << read.lastLines().toStdString();

    testenv::Watchdog watchdog;
    const ToolRunResult waited = runToolAndWait(testenv::ffmpeg(), args, {});
    EXPECT_FALSE(waited.ok());
    EXPECT_TRUE(waited.lastLines().contains(QStringLiteral("already exists")));
    // Besides ending, both runs must have left the existing file untouched.
    EXPECT_EQ(contents(output), QByteArray("the user's file"));
}

TEST(ToolRun, WatchedRunReportsProgressServesTimersAndReturnsAfterTheEnd)
{
    const QString output = testenv::freshFolder(QStringLiteral("watched")) + QStringLiteral("/out.avi");
    // "-re" paces the source at its own rate, so the 3-second run reports its
    // progress several times.
    const QStringList args = QStringList{QStringLiteral("-re")}
                           + lavfiInput(QStringLiteral("testsrc2=size=160x120:rate=25:duration=3"))
                           + QStringList{output};
    QList<std::int64_t> seconds;
    int reads = 0;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // At 100 ms a run of 3 s allows about 30 ticks; the 10 asked for below leave room for a slow
    // machine.
    ticker.start(100);
    testenv::Watchdog watchdog;

    const ToolRunResult run = runToolAndWait(testenv::ffmpeg(), args, [&](const QByteArray &read) {
        ++reads;
        // A read can hold no time at all, such as the opening lines about the streams, so only
        // those with one are counted.
        if (const auto s = lastReportedSeconds(read))
            seconds << *s;
    });
    ASSERT_TRUE(run.ok()) << run.lastLines().toStdString();
    EXPECT_GE(seconds.size(), 3);
    // Equal neighbours are allowed, since several reports can fall into the same whole second;
    // only a step back fails.
    EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
    EXPECT_GE(seconds.last(), 2);
    EXPECT_LT(seconds.first(), seconds.last());
    EXPECT_GE(ticks, 10) << "timers were not served during the wait";
    EXPECT_TRUE(run.output.contains(QStringLiteral("time=00:00:0")));

    // The tool has ended and written its whole file when the call returns.
    const QString duration = testenv::probeEntries(output, QStringLiteral("format=duration"));
    // The value follows the equals sign, as in "duration=3.000000". A file still being written
    // would show a different length or none.
    EXPECT_NEAR(duration.section(QLatin1Char('='), 1).toDouble(), 3.0, 0.1) << duration.toStdString();
}

TEST(ToolRun, AFailedWatchedRunKeepsItsStatusAndReason)
{
    testenv::Watchdog watchdog;
    const ToolRunResult run = runToolAndWait(
        testenv::ffmpeg(), {QStringLiteral("-i"), testenv::home() + QStringLiteral("/missing.mp4"), QStringLiteral("x.avi")}, {});
    // The tool did start and did exit by itself; the failure shows in the exit code alone.
    EXPECT_TRUE(run.started && run.normalExit);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.lastLines(1).contains(QStringLiteral("No such file or directory"))) << run.lastLines().toStdString();
}

TEST(ToolRun, TheToolDoesNotOutliveTheApplication)
{
    // The test starts itself as a second process, which runs a tool that
    // would go on for a minute; then the second process is killed.
    const char *helperMark = "MIRLONDA_ORPHAN_HELPER";
    // Both processes run this same body and the environment variable tells them apart. The helper
    // only runs the tool and returns before the checks, which belong to the first process.
    if (qEnvironmentVariableIsSet(helperMark)) {
        runToolAndWait(testenv::ffmpeg(),
                       QStringList{QStringLiteral("-re")} + lavfiInput(QStringLiteral("sine=duration=60"))
                           + QStringList{QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                       {});
        return;
    }
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(helperMark), QStringLiteral("1"));
    helper.setProcessEnvironment(environment);
    // The filter keeps the helper from running the whole suite. It repeats this test's name, so
    // renaming the test means changing it here too.
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ToolRun.TheToolDoesNotOutliveTheApplication")});
    ASSERT_TRUE(helper.waitForStarted());
    // Find the helper's ffmpeg among its children (of whichever of its
    // threads started it).
    const QString tasks = QStringLiteral("/proc/%1/task").arg(helper.processId());
    QString child;
    // Waits up to 100 * 100 ms = 10 s for the helper to get as far as starting its tool.
    for (int i = 0; i < 100 && child.isEmpty(); ++i) {
        QThread::msleep(100);
        // Linux lists children per thread, so the files of all threads are joined; trimming
        // afterwards leaves the text empty while there is no child, which keeps the loop going.
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            child += QString::fromLatin1(contents(tasks + QLatin1Char('/') + task + QStringLiteral("/children")));
        child = child.trimmed();
    }
    ASSERT_FALSE(child.isEmpty()) << "the helper started no tool";
    // The numbers are separated by blanks, and the first one is taken as the tool.
    const QString tool = QStringLiteral("/proc/") + child.section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(QString::fromLatin1(contents(tool + QStringLiteral("/cmdline"))).contains(QStringLiteral("ffmpeg")));

    ::kill(static_cast<pid_t>(helper.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the helper gets no chance to stop its tool, and the tool's end
    // must not depend on any clean-up there.
    helper.waitForFinished();
    bool gone = false;
    // At most about 5 s, far less than the minute the tool would run, so a natural end cannot pass
    // for the expected one.
    for (int i = 0; i < 100 && !gone; ++i) {
        // A killed child stays as a zombie of init until reaped; either way
        // it no longer runs.
        const QByteArray stat = contents(tool + QStringLiteral("/stat"));
        // The state letter follows the name in brackets, as in "1234 (ffmpeg) Z 1", so the closing
        // bracket in the pattern ties the match to the state.
        gone = stat.isEmpty() || stat.contains(") Z ");
        if (!gone)
            QThread::msleep(50);
    }
    EXPECT_TRUE(gone) << "the tool kept running after the application was killed";
}

TEST(ToolRun, ErrorLinesAreTheToolsComplaintsNotTheEncodersStatistics)
{
    ToolRunResult r;
    r.started = true;
    r.normalExit = true;
    r.exitCode = 1;
    // The mp4 complaint and the libx264 statistics share the same bracketed prefix, so the prefix
    // alone cannot decide; the words after it must. Progress reports and the input line are to be
    // left out as well.
    r.output = QStringLiteral(
        "Input #0, avi, from '/w/output.avi':\n"
        "frame=   10 fps=0.0 q=0.0 size=       0kB time=00:00:00.33 bitrate=N/A\r"
        "frame=  100 fps= 50 q=28.0 size=    1024kB time=00:00:03.33 bitrate=2516.6kbits/s\n"
        "[mp4 @ 0x55d1] Error writing trailer of /o/.mirlonda-1-abc/result.mp4: No space left on device\n"
        "[libx264 @ 0x55d2] frame I:1     Avg QP:20.00  size: 12345\n"
        "[libx264 @ 0x55d2] mb I  I16..4: 10.0% 80.0% 10.0%\n"
        "[libx264 @ 0x55d2] coded y,uvDC,uvAC intra: 50.0% 40.0% 20.0%\n"
        "[libx264 @ 0x55d2] kb/s:2500.00\n"
        "Conversion failed!\n");
    EXPECT_EQ(r.errorLines(), QStringLiteral("[mp4 @ 0x55d1] Error writing trailer of /o/.mirlonda-1-abc/result.mp4: "
                                             "No space left on device\nConversion failed!"));
    // The limit counts from the end, so the final complaint is the one that stays.
    EXPECT_EQ(r.errorLines(1), QStringLiteral("Conversion failed!"));
    // Nothing that reads as an error: the last lines stand in.
    r.output = QStringLiteral("one\ntwo\nthree\n");
    EXPECT_EQ(r.errorLines(2), QStringLiteral("two\nthree"));
    ToolRunResult notStarted;
    notStarted.startError = QStringLiteral("why");
    EXPECT_EQ(notStarted.errorLines(), QStringLiteral("why"));
}

TEST(ToolRun, TheToolGetsItsStreamsAndTheKeptDescriptorsOnly)
{
    testenv::Watchdog watchdog;
    // Neither pipe is closed on exec here: only what is kept may reach the tool.
    int kept[2], other[2];
    ASSERT_EQ(::pipe(kept), 0);
    ASSERT_EQ(::pipe(other), 0);
    // Starts as true, so the test also fails if the callback is never called.
    bool otherWriterSeen = true;
    const QString clip = testenv::makeClip(QStringLiteral("kept.mp4"), 1, QStringLiteral("160x120"));
    // The kept descriptor becomes number 3 in the tool, the first after its three standard
    // streams, whatever its number is here. That is why the output is named pipe:3.
    const ToolRunResult run = runToolAndWait(
        testenv::ffmpeg(),
        {QStringLiteral("-re"), QStringLiteral("-i"), clip, QStringLiteral("-f"), QStringLiteral("ffmetadata"),
         QStringLiteral("pipe:3")},
        [&](const QByteArray &) {
            // While the tool runs, closing our write end of `other` leaves no writer.
            if (other[1] >= 0) {
                ::close(other[1]);
                other[1] = -1;
            }
            // A read end reports POLLHUP when no writer is left, so a copy of other[1] inside the
            // tool would hold it back. The timeout of 0 keeps the callback from blocking the run.
            pollfd p{other[0], POLLIN, 0};
            otherWriterSeen = !(::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP));
        },
        {}, nullptr, {kept[1]});
    EXPECT_TRUE(run.ok()) << run.lastLines().toStdString();
    EXPECT_FALSE(otherWriterSeen) << "a descriptor that was not kept reached the tool";
    ::close(kept[1]);
    QByteArray written(4096, '\0');
    // Our own write end is closed by now, so if the tool wrote nothing this returns 0 instead of
    // waiting for data.
    const ssize_t n = ::read(kept[0], written.data(), std::size_t(written.size()));
    // A failed read gives -1, which is turned into an empty text and fails the check.
    EXPECT_TRUE(written.left(n > 0 ? n : 0).startsWith(";FFMETADATA1")) << "the kept descriptor was not the tool's 3";
    ::close(kept[0]);
    ::close(other[0]);
}

TEST(ToolRun, AnyThreadMayRunTheToolAndItOutlivesTheThreadThatStartedIt)
{
    testenv::Watchdog watchdog;
    // A tool started from a thread that ends at once still runs to its end.
    PipedTool tool;
    bool started = false;
    // join() makes sure the starting thread has ended before the wait, while -re keeps the tool
    // busy for about a second. On Linux a parent-death signal follows the starting thread, not the
    // process, so a tool tied to this thread that way would be killed here.
    std::thread([&] {
        started = tool.start(testenv::ffmpeg(),
                             QStringList{QStringLiteral("-re")} + lavfiInput(QStringLiteral("sine=duration=1"))
                                 + QStringList{QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                             PipedTool::NoPipes);
    }).join();
    // Waiting makes sense only for a tool that started.
    ASSERT_TRUE(started);
    const ToolRunResult piped = tool.wait();
    EXPECT_TRUE(piped.ok()) << piped.lastLines().toStdString();

    // A program named without a folder is looked for in PATH.
    if (QFileInfo(testenv::ffmpeg()).absolutePath() == QStringLiteral("/usr/bin")) {
        EXPECT_TRUE(runToolAndReadOutput(QStringLiteral("ffmpeg"), {QStringLiteral("-version")}).ok());
    }

    // Several threads at once.
    std::vector<std::future<ToolRunResult>> runs;
    // The async policy gives each run its own thread, so the six starts can overlap.
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [] {
            return runToolAndReadOutput(testenv::ffmpeg(), {QStringLiteral("-version")});
        }));
    for (auto &r : runs) {
        const ToolRunResult result = r.get();
        EXPECT_TRUE(result.ok()) << result.lastLines().toStdString();
        // Each result must begin with its own banner, so text from a run alongside has not slipped
        // in front of it.
        EXPECT_TRUE(result.output.startsWith(QStringLiteral("ffmpeg version")));
    }
}
