#include "media/ToolRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The rule every child of a run follows, in the child between fork and
// exec (async-signal-safe calls only): the kernel kills it when the process
// that started it (`parent`) dies, and it gives up at once if that happened
// already, before the request took effect.
void dieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
}

const QString kNoStdin = QStringLiteral("-nostdin");

// The tool is told not to read its standard input, so it can never wait on a
// question ("overwrite?"); a list that already starts with it is left alone.
// ffprobe has no such option (and asks nothing): it is given none.
QStringList withNoStdin(const QString &program, const QStringList &arguments)
{
    if ((!arguments.isEmpty() && arguments.first() == kNoStdin) || QFileInfo(program).fileName().startsWith(QLatin1String("ffprobe")))
        return arguments;
    return QStringList{kNoStdin} + arguments;
}

// Common set-up of every run: the program and each argument passed
// separately (no shell), standard input empty and closed, and the child
// ended by the kernel when the application goes away.
void prepare(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(withNoStdin(program, arguments));
    process.setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] { dieWithParent(parent); });
}

QString startErrorText(const QString &program, const QProcess &process)
{
    if (program.isEmpty())
        return QCoreApplication::translate(
            "media", "No media tool is set, so it could not be started. Install ffmpeg and try again.");
    return QCoreApplication::translate(
               "media",
               "The media tool \"%1\" could not be started: %2. Check that ffmpeg is installed and can be run.")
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

namespace {

// The lines of the tool's text as they ended: a progress line is rewritten
// in place with carriage returns, and only what it ended as is kept.
QStringList shownLines(const QString &output)
{
    QStringList lines;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QStringList shown = line.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        const QString last = shown.isEmpty() ? QString() : shown.last().trimmed();
        if (!last.isEmpty())
            lines << last;
    }
    return lines;
}

QString lastOf(QStringList lines, int count)
{
    if (count >= 0 && lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

// A line in which the tool reports a fault. The encoder's statistics at the
// end of a run ("[libx264 @ …] frame I:12 Avg QP:…", "kb/s:…") never match.
bool isErrorLine(const QString &line)
{
    static const QRegularExpression words(QStringLiteral(
        "error|no space left|invalid|failed|no such file|permission denied|cannot|could not|not found|"
        "unable to|does not|unknown|unsupported|too large|truncat|corrupt|partial file|broken pipe|killed|interrupted"),
        QRegularExpression::CaseInsensitiveOption);
    // The closing size summary ("video:6kB audio:0kB … muxing overhead:
    // unknown") is no error either.
    static const QRegularExpression summary(QStringLiteral(R"(^video:\S*kB audio:)"));
    return words.match(line).hasMatch() && !summary.match(line).hasMatch();
}

} // namespace

QString ToolRunResult::lastLines(int count) const
{
    if (!started)
        return startError;
    return lastOf(shownLines(output), count);
}

QString ToolRunResult::errorLines(int count) const
{
    if (!started)
        return startError;
    const QStringList lines = shownLines(output);
    QStringList errors;
    for (const QString &line : lines)
        if (isErrorLine(line))
            errors << line;
    return lastOf(errors.isEmpty() ? lines : errors, count);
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
        result.output += QCoreApplication::translate(
                             "media", "\nThe media tool did not finish within %1 seconds and was stopped "
                                      "- the file may be on a drive or share that does not answer\n")
                             .arg(timeLimitMs / 1000.0);
    return result;
}

void WatchedRunStop::stop(int graceMs)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_stopped = true;
    // The tool's standard input is closed, so it cannot be told "q": SIGTERM
    // makes it stop and close its files; a tool that does not is killed.
    m_process->terminate();
    if (!m_process->waitForFinished(graceMs)) {
        m_process->kill();
        m_process->waitForFinished(-1);
    }
}

ToolRunResult runToolAndWait(const QString &program, const QStringList &arguments,
                             const std::function<void(const QByteArray &)> &onErrorRead,
                             const std::function<void(const QByteArray &)> &onOutputRead, WatchedRunStop *stop)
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

    if (stop) {
        stop->m_process = &process;
        stop->m_stopped = false;
    }
    process.start();
    if (!ended && !(process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart))
        loop.exec();
    if (stop)
        stop->m_process = nullptr;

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

// ---- Piped runs ----

namespace {

constexpr int kPipeBytes = 1024 * 1024;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PipedTool::~PipedTool()
{
    if (m_pid > 0 && !m_waited) {
        kill();
        wait();
    }
    closeFd(m_stdin);
    closeFd(m_stdout);
}

bool PipedTool::start(const QString &program, const QStringList &arguments, int pipes)
{
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed in a threaded process.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argStore;
    argStore.push_back(path);
    for (const QString &a : withNoStdin(program, arguments))
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, status[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *p : {in, out, err, status}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    const bool pipesOk = ((pipes & PipeStdin) ? ::pipe2(in, O_CLOEXEC) == 0 : (in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
                         && (!(pipes & PipeStdout) || ::pipe2(out, O_CLOEXEC) == 0) && ::pipe2(err, O_CLOEXEC) == 0
                         && ::pipe2(status, O_CLOEXEC) == 0;
    if (!pipesOk) {
        m_startError = QCoreApplication::translate("media", "could not create pipes: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
        closeAll();
        return false;
    }
    // Frames are megabytes each: a larger pipe means far fewer switches
    // between the processes. Best effort; the default size works too.
    for (int fd : {in[1], out[0]})
        if (fd >= 0 && (pipes & (fd == in[1] ? PipeStdin : PipeStdout)))
            ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    const int nullOut = (pipes & (PipeStdout | InheritStdout)) ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        m_startError = QCoreApplication::translate("media", "could not start %1: %2")
                           .arg(program, QString::fromLocal8Bit(std::strerror(errno)));
        closeAll();
        if (nullOut >= 0)
            ::close(nullOut);
        return false;
    }
    if (pid == 0) {
        // The child: its own process group, default signal handling, the
        // pipes on 0, 1 and 2.
        ::setpgid(0, 0);
        dieWithParent(parent);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(in[0], 0);
        if (!(pipes & InheritStdout))
            ::dup2((pipes & PipeStdout) ? out[1] : nullOut, 1);
        ::dup2(err[1], 2);
        ::execv(argv[0], argv.data());
        const int e = errno;
        [[maybe_unused]] ssize_t n = ::write(status[1], &e, sizeof e);
        ::_exit(127);
    }

    m_pid = pid;
    if (nullOut >= 0)
        ::close(nullOut);
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    closeFd(status[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    in[1] = out[0] = -1;

    // The status pipe closes on a successful exec; an errno arrives otherwise.
    int e = 0;
    ssize_t n;
    do
        n = ::read(status[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    closeFd(status[0]);
    if (n == ssize_t(sizeof e)) {
        m_startError = QCoreApplication::translate("media", "could not start %1: %2")
                           .arg(program, QString::fromLocal8Bit(std::strerror(e)));
        closeFd(err[0]);
        closeFd(m_stdin);
        closeFd(m_stdout);
        int st = 0;
        ::waitpid(m_pid, &st, 0);
        m_waited = true;
        m_result.started = false;
        m_result.startError = m_startError;
        return false;
    }
    const int errFd = err[0];
    err[0] = -1;
    m_errorReader = std::thread([this, errFd] { readErrors(errFd); });
    return true;
}

void PipedTool::readErrors(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(m_mutex);
        appendTail(m_errorTail, QByteArray::fromRawData(buffer, n));
    }
    ::close(fd);
}

void PipedTool::closeStdin() { closeFd(m_stdin); }
void PipedTool::closeStdout() { closeFd(m_stdout); }

void PipedTool::kill()
{
    if (m_pid > 0 && !m_waited)
        ::kill(m_pid, SIGKILL);
}

ToolRunResult PipedTool::wait()
{
    if (m_waited)
        return m_result;
    if (m_pid <= 0) {
        m_result.startError = m_startError;
        return m_result;
    }
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(m_pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (m_errorReader.joinable())
        m_errorReader.join();
    m_waited = true;
    m_result.started = true;
    m_result.normalExit = r == m_pid && WIFEXITED(status);
    m_result.exitCode = m_result.normalExit ? WEXITSTATUS(status) : -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result.output = QString::fromUtf8(m_errorTail);
    return m_result;
}
