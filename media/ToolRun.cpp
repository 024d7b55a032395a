#include "media/ToolRun.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kNoStdin = QStringLiteral("-nostdin");

// The tool is told not to read its standard input, so it can never wait on a
// question ("overwrite?"); a list that already starts with it is left alone.
QStringList withNoStdin(const QStringList &arguments)
{
    if (!arguments.isEmpty() && arguments.first() == kNoStdin)
        return arguments;
    return QStringList{kNoStdin} + arguments;
}

// Common set-up of every run: the program and each argument passed
// separately (no shell), standard input empty and closed, and the child
// ended by the kernel when the application goes away.
void prepare(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(withNoStdin(arguments));
    process.setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the request took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

QString startErrorText(const QString &program, const QProcess &process)
{
    if (program.isEmpty())
        return QStringLiteral("No media tool is set, so it could not be started. Install ffmpeg and try again.");
    return QStringLiteral("The media tool \"%1\" could not be started: %2. Check that ffmpeg is installed and can be run.")
        .arg(program, process.errorString());
}

void finish(ToolRunResult &result, const QProcess &process)
{
    result.started = true;
    result.normalExit = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = result.normalExit ? process.exitCode() : -1;
}

// How much of the error text a watched run keeps for its result.
constexpr qsizetype kErrorTailBytes = 64 * 1024;

void appendTail(QByteArray &tail, const QByteArray &bytes)
{
    tail.append(bytes);
    if (tail.size() > kErrorTailBytes)
        tail.remove(0, tail.size() - kErrorTailBytes);
}

} // namespace

QString toolPathArgument(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

QString ToolRunResult::lastLines(int count) const
{
    if (!started)
        return startError;
    // A progress line is rewritten in place with carriage returns: only what
    // it ended as is kept.
    QStringList lines;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QStringList shown = line.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        const QString last = shown.isEmpty() ? QString() : shown.last().trimmed();
        if (!last.isEmpty())
            lines << last;
    }
    if (count >= 0 && lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

ToolRunResult runToolAndReadOutput(const QString &program, const QStringList &arguments, int timeLimitMs)
{
    ToolRunResult result;
    QProcess process;
    prepare(process, program, arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.startError = startErrorText(program, process);
        return result;
    }
    const bool timedOut = !process.waitForFinished(timeLimitMs) && process.state() != QProcess::NotRunning;
    if (timedOut) {
        process.kill();
        process.waitForFinished(-1);
    }
    result.output = QString::fromUtf8(process.readAll());
    finish(result, process);
    if (timedOut)
        result.output += QStringLiteral("\nThe media tool did not finish within %1 seconds and was stopped "
                                        "- the file may be on a drive or share that does not answer\n")
                             .arg(timeLimitMs / 1000.0);
    return result;
}

ToolRunResult runToolAndWait(const QString &program, const QStringList &arguments,
                             const std::function<void(const QByteArray &)> &onErrorRead,
                             const std::function<void(const QByteArray &)> &onOutputRead)
{
    ToolRunResult result;
    QProcess process;
    prepare(process, program, arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    QEventLoop loop;
    bool ended = false;
    QByteArray errorTail;
    auto end = [&] {
        ended = true;
        loop.quit();
    };
    auto readError = [&] {
        const QByteArray bytes = process.readAllStandardError();
        if (bytes.isEmpty())
            return;
        appendTail(errorTail, bytes);
        if (onErrorRead)
            onErrorRead(bytes);
    };
    auto readOutput = [&] {
        const QByteArray bytes = process.readAllStandardOutput();
        if (!bytes.isEmpty() && onOutputRead)
            onOutputRead(bytes);
    };
    // Everything is connected before the start, and signals are only
    // delivered while the loop below runs, so nothing between the start and
    // the wait is lost; `ended` covers an end reported before the loop runs.
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, readError);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, readOutput);
    QObject::connect(&process, &QProcess::finished, &loop, end);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end();
    });

    process.start();
    if (!ended && !(process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart))
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (process.state() != QProcess::NotRunning) {
        // The loop was ended from outside (the application quitting): do
        // not leave the tool running behind the caller's back.
        process.kill();
        process.waitForFinished(-1);
    }
    QObject::disconnect(&process, nullptr, &loop, nullptr);
    if (process.error() == QProcess::FailedToStart) {
        result.startError = startErrorText(program, process);
        return result;
    }
    // Whatever is still buffered after the end is handed over too.
    readError();
    readOutput();
    finish(result, process);
    result.output = QString::fromUtf8(errorTail);
    return result;
}
