// A stop (Ctrl-C, SIGTERM) ends the command-line tools within 3 s whatever
// their media tools do: an encoder that was stopped (SIGSTOP) or that never
// reads its frames, a tool that hangs. The tools are killed and nothing of
// the unfinished result is left.
#include "tests/core/render_test_support.h"
#include "tests/core/tool_runs.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace rendertest;

namespace {

// How long a stop may take, as the tools promise.
constexpr int kStopBoundMs = 3000;

QByteArray commandLine(const QString &pid)
{
    QByteArray line = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    line.replace('\0', ' ');
    return line;
}

// The child of `parent` whose command line holds `text`, waited for up to
// 20 s: once it runs the tool itself, not the helper that starts it.
QString childWith(const QProcess &parent, const QByteArray &text)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && parent.state() == QProcess::Running) {
        for (const QString &pid : childrenOf(parent.processId()))
            if (const QByteArray line = commandLine(pid); line.contains(text) && !line.contains("--mirlonda-exec-helper"))
                return pid;
        QThread::msleep(5);
    }
    return {};
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct Stopped {
    qint64 ms = -1;
    int status = -1;
    QString err;
};

// Sends `signal` to `p` and waits (at most 20 s) for it to end.
Stopped stopAndWait(QProcess &p, int signal)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), signal);
    const bool ended = p.waitForFinished(20000);
    Stopped s;
    s.ms = clock.elapsed();
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    s.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.err = QString::fromUtf8(p.readAllStandardError());
    return s;
}

} // namespace

TEST(Stops, ARenderStopsWithinItsBoundWhenTheEncoderTakesNoFrames)
{
    const QString clip = testenv::makeClip(QStringLiteral("long.mp4"), 8.0, QStringLiteral("320x240"));
    // An encoder that never reads: the frames' pipe fills and stays full.
    const QString hung = faketools::ffmpegThat(QStringLiteral("hung-tools"), QStringLiteral("pipe:0"),
                                               QStringLiteral("while :; do sleep 1; done"));
    struct Case {
        const char *name;
        QString ffmpeg;
        bool stopTheEncoder;
        int signal;
    } cases[] = {
        {"encoder stopped (SIGSTOP), SIGINT", testenv::ffmpeg(), true, SIGINT},
        {"encoder stopped (SIGSTOP), SIGTERM", testenv::ffmpeg(), true, SIGTERM},
        {"encoder that never reads, SIGINT", hung, false, SIGINT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = testenv::freshFolder(QStringLiteral("stop-out"));
        QProcess p;
        p.setProcessEnvironment(faketools::pathFirst(c.ffmpeg));
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(MIRLONDA_BINARY_DIR "/mirlonda-render"), {"--jobs", "1", "--out-dir", out, clip});
        ASSERT_TRUE(p.waitForStarted());
        const QString encoder = childWith(p, "pipe:0");
        const QString decoder = childWith(p, "pipe:1");
        ASSERT_FALSE(encoder.isEmpty());
        ASSERT_FALSE(decoder.isEmpty());
        if (c.stopTheEncoder)
            ::kill(encoder.toInt(), SIGSTOP);
        // Long enough for the frames' pipe to fill behind the encoder.
        QThread::msleep(500);
        ASSERT_EQ(p.state(), QProcess::Running) << "it ended before it could be stopped";

        const Stopped s = stopAndWait(p, c.signal);
        EXPECT_LT(s.ms, kStopBoundMs);
        EXPECT_EQ(s.status, 128 + c.signal) << qPrintable(s.err); // as a shell reports a death by that signal
        EXPECT_TRUE(s.err.contains(QStringLiteral("interrupted"))) << qPrintable(s.err);
        EXPECT_EQ(entriesOf(out), QStringList());
        for (const QString &pid : {encoder, decoder})
            EXPECT_FALSE(QFileInfo::exists("/proc/" + pid)) << "ffmpeg " << qPrintable(pid) << " still there";
    }
}

// The conversion stops as fast while a step waits for a tool that hangs
// (frame extraction that never ends) or was stopped.
TEST(Stops, AConversionStopsWithinItsBoundWhateverItsToolDoes)
{
    const QString clip = testenv::makeClip(QStringLiteral("long.mp4"), 8.0, QStringLiteral("320x240"));
    const QString hung = faketools::ffmpegThat(QStringLiteral("hung-tools"), QStringLiteral("image2"),
                                               QStringLiteral("while :; do sleep 1; done"));
    const QString slow = faketools::ffmpegThat(QStringLiteral("slow-tools"), QStringLiteral("image2"),
                                               QStringLiteral("exec \"$REAL\" -re \"$@\""));
    struct Case {
        const char *name;
        QString ffmpeg;
        bool stopTheTool;
    } cases[] = {
        {"a tool that hangs", hung, false},
        {"a tool stopped by SIGSTOP", slow, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = testenv::freshFolder(QStringLiteral("stop-convert-out"));
        QProcess p;
        QProcessEnvironment env = faketools::pathFirst(c.ffmpeg);
        env.insert(QStringLiteral("TMPDIR"), testenv::freshFolder(QStringLiteral("stop-convert-tmp")));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(MIRLONDA_BINARY_DIR "/tools/mirlonda-convert/mirlonda-convert"), {clip, out});
        ASSERT_TRUE(p.waitForStarted());
        const QString tool = childWith(p, "image2");
        ASSERT_FALSE(tool.isEmpty());
        if (c.stopTheTool)
            ::kill(tool.toInt(), SIGSTOP);
        QThread::msleep(300);
        ASSERT_EQ(p.state(), QProcess::Running);

        const Stopped s = stopAndWait(p, SIGTERM);
        EXPECT_LT(s.ms, kStopBoundMs);
        EXPECT_EQ(s.status, 128 + SIGTERM) << qPrintable(s.err);
        EXPECT_EQ(entriesOf(out), QStringList());
        EXPECT_EQ(entriesOf(env.value(QStringLiteral("TMPDIR"))), QStringList());
        EXPECT_FALSE(QFileInfo::exists("/proc/" + tool)) << "ffmpeg " << qPrintable(tool) << " still there";
    }
}
