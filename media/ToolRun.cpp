#include "media/ToolRun.h"

#include "base/PrivateFolder.h"
#include "base/SystemMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const QString kNoStdin = QStringLiteral("-nostdin");

// The media tool is told not to read its standard input, so it can never
// wait on a question ("overwrite?"); a list that already starts with it is
// left alone. Other programs (ffprobe, Slurm's tools, our own) have no such
// option: they are given none.
QStringList withNoStdin(const QString &program, const QStringList &arguments)
{
    if ((!arguments.isEmpty() && arguments.first() == kNoStdin) || !QFileInfo(program).fileName().startsWith(QLatin1String("ffmpeg")))
        return arguments;
    return QStringList{kNoStdin} + arguments;
}

QString startErrorText(const QString &program, int error)
{
    if (program.isEmpty())
        return QCoreApplication::translate(
            "media", "No media tool is set, so it could not be started. Install ffmpeg and try again.");
    return QCoreApplication::translate(
               "media",
               "The media tool \"%1\" could not be started: %2. Check that ffmpeg is installed and can be run.")
        .arg(program, QString::fromLocal8Bit(std::strerror(error)));
}

// Whether a child that died by SIGKILL was ended by the kernel for lack
// of memory: the out-of-memory kills counted while it ran went up.
void noteSignal(ToolRunResult &result, int signal, std::int64_t oomKillsBefore)
{
    result.signal = signal;
    if (signal == SIGKILL && !result.stopped && oomKillsBefore >= 0) {
        const std::int64_t after = outOfMemoryKills();
        result.outOfMemory = after > oomKillsBefore;
    }
}

// The status of a child as waitpid gave it (-1: none could be had).
void finish(ToolRunResult &result, int status, std::int64_t oomKillsBefore)
{
    result.started = true;
    result.normalExit = status >= 0 && WIFEXITED(status);
    result.exitCode = result.normalExit ? WEXITSTATUS(status) : -1;
    if (status >= 0 && WIFSIGNALED(status))
        noteSignal(result, WTERMSIG(status), oomKillsBefore);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Waits for the child `pid` to end and returns its status.
int reap(pid_t pid)
{
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r == pid ? status : -1;
}

// A descriptor that becomes readable when the child `pid` has ended.
int pidfdOf(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits up to `ms` (-1: for ever) for a pidfd to say that its process has
// ended; true when it has.
bool waitForEnd(int pidfd, int ms)
{
    pollfd p{pidfd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    return r > 0;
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

QString ToolRunResult::reportedErrors(int count) const
{
    if (!started)
        return {};
    QStringList errors;
    for (const QString &line : shownLines(output))
        if (isErrorLine(line))
            errors << line;
    return lastOf(errors, count);
}

QString signalText(int signal)
{
    const char *name = signal > 0 ? ::sigabbrev_np(signal) : nullptr;
    const char *what = signal > 0 ? ::sigdescr_np(signal) : nullptr;
    if (!name)
        return QCoreApplication::translate("media", "signal %1").arg(signal);
    return QStringLiteral("SIG%1: %2").arg(QString::fromLatin1(name), QString::fromLocal8Bit(what ? what : ""));
}

QString ToolRunResult::endText() const
{
    if (!started)
        return QCoreApplication::translate("media", "could not be started: %1").arg(startError);
    if (normalExit)
        return exitCode == 0 ? QString()
                             : QCoreApplication::translate("media", "ended with status %1").arg(exitCode);
    if (stopped)
        return QCoreApplication::translate("media", "was stopped");
    if (outOfMemory)
        return QCoreApplication::translate(
            "media", "was killed by the system because memory ran out (the kernel's out-of-memory killer sent SIGKILL)");
    if (signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP)
        return QCoreApplication::translate("media", "was killed by a signal from outside (%1)").arg(signalText(signal));
    if (signal > 0)
        return QCoreApplication::translate("media", "crashed (%1)").arg(signalText(signal));
    return QCoreApplication::translate("media", "crashed");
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

// ---- Starting children ----
//
// No child is forked from this process. Every child is started with
// posix_spawn, always from one long-lived thread (the kernel's parent-death
// signal fires when the *thread* that started a child ends, and pool threads
// end when idle), as this program itself run again with kExecHelperFlag: the
// helper asks the kernel to kill it when this process dies, gives up when
// that has happened already, closes every descriptor it was not told to
// keep, and then executes the tool, which keeps the parent-death signal.

namespace {

constexpr const char *kExecHelperFlag = "--mirlonda-exec-helper";
constexpr const char *kSelf = "/proc/self/exe";

// What a child gets: its program and arguments,
// its standard streams (-1: /dev/null) and the descriptors it keeps as 3, 4, …
struct ChildSpec {
    QByteArray program;
    QStringList arguments;
    int stdinFd = -1, stdoutFd = -1, stderrFd = -1;
    KeptDescriptors keep;
    bool ownProcessGroup = false;
    std::vector<int> defaultSignals{SIGPIPE};
};

struct Spawned {
    pid_t pid = -1;
    int error = 0; // errno of the start, or of the tool's exec
};

// The one thread that starts children. It lives as long as the process.
class Spawner {
public:
    static Spawner &instance()
    {
        static Spawner *spawner = new Spawner; // never destroyed: its thread must outlive every child
        return *spawner;
    }

    // Runs `start` on the spawner thread and returns its result.
    int run(const std::function<int()> &start)
    {
        if (std::this_thread::get_id() == m_id)
            return start();
        Task task{&start};
        std::unique_lock<std::mutex> lock(m_mutex);
        m_tasks.push_back(&task);
        m_wake.notify_all();
        m_wake.wait(lock, [&] { return task.done; });
        return task.result;
    }

private:
    struct Task {
        const std::function<int()> *start;
        int result = 0;
        bool done = false;
    };

    Spawner()
    {
        std::thread thread([this] { serve(); });
        m_id = thread.get_id();
        thread.detach();
    }

    [[noreturn]] void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_tasks.empty(); });
            Task *task = m_tasks.front();
            m_tasks.pop_front();
            lock.unlock();
            const int result = (*task->start)();
            lock.lock();
            task->result = result;
            task->done = true;
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // a task came, or one is done
    std::deque<Task *> m_tasks;
    std::thread::id m_id;
};

// Starts `request` through the exec helper; the tool has been executed (or
// could not be, with its errno) when this returns.
Spawned spawnChild(const ChildSpec &request)
{
    int status[2] = {-1, -1};
    if (::pipe2(status, O_CLOEXEC) != 0)
        return {-1, errno};
    // Standard streams, the kept descriptors, and last the helper's status
    // pipe, each to its place: first all to free numbers above every one of
    // them, then down to 0, 1, 2, 3 …, so that no move overwrites a source.
    // The folders and devices of this process that the arguments name
    // (/proc/self/fd/N) are kept too, under their numbers in the child.
    KeptDescriptors keep = request.keep;
    const QStringList arguments = files::argumentsForChild(request.arguments, &keep);
    std::vector<int> sources = {request.stdinFd, request.stdoutFd, request.stderrFd};
    sources.insert(sources.end(), keep.begin(), keep.end());
    sources.push_back(status[1]);
    const int count = int(sources.size());
    const int high = std::max(*std::max_element(sources.begin(), sources.end()), count) + 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int j = 0; j < count; ++j)
        if (sources[std::size_t(j)] >= 0)
            posix_spawn_file_actions_adddup2(&actions, sources[std::size_t(j)], high + j);
    for (int j = 0; j < count; ++j) {
        if (sources[std::size_t(j)] >= 0)
            posix_spawn_file_actions_adddup2(&actions, high + j, j);
        else
            posix_spawn_file_actions_addopen(&actions, j, "/dev/null", j == 0 ? O_RDONLY : O_WRONLY, 0);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : request.defaultSignals)
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    // self FLAG parent status-fd kept-count program arguments…, where the
    // program is executed by its path and gets it as its name.
    std::vector<std::string> words = {kSelf, kExecHelperFlag, std::to_string(::getpid()), std::to_string(count - 1),
                                      std::to_string(keep.size()), request.program.toStdString()};
    words.reserve(words.size() + std::size_t(arguments.size()));
    // Names that are not UTF-8 reach the tool with their own bytes.
    for (const QString &a : arguments)
        words.push_back(files::pathBytes(a).toStdString());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = Spawner::instance().run(
        [&] { return ::posix_spawn(&pid, kSelf, &actions, &attributes, argv.data(), environ); });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(status[1]);
    if (rc != 0) {
        closeFd(status[0]);
        return {-1, rc};
    }
    // The status pipe closes when the tool has been executed; an errno
    // arrives when it could not be.
    int e = 0;
    ssize_t n;
    do
        n = ::read(status[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    closeFd(status[0]);
    if (n == ssize_t(sizeof e)) {
        reap(pid);
        return {-1, e};
    }
    if (n != 0) { // the helper died before it could tell
        reap(pid);
        return {-1, ECHILD};
    }
    return {pid, 0};
}

void closeDescriptorsFrom(int first)
{
    if (::close_range(unsigned(first), ~0U, 0) == 0)
        return;
    const long last = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (last > 0 ? last : 65536); ++fd)
        ::close(int(fd));
}

// The exec helper: this program started again by spawnChild.
[[noreturn]] void execHelper(int argc, char **argv)
{
    if (argc < 6)
        ::_exit(127);
    const pid_t parent = pid_t(std::strtol(argv[2], nullptr, 10));
    const int statusFd = int(std::strtol(argv[3], nullptr, 10));
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent died before the request took effect: nobody would end the tool.
    if (::getppid() != parent)
        ::_exit(127);
    ::fcntl(statusFd, F_SETFD, FD_CLOEXEC);
    closeDescriptorsFrom(statusFd + 1);
    // A name without a slash is looked up on the PATH, as a shell does.
    ::execvp(argv[5], argv + 5);
    const int e = errno;
    [[maybe_unused]] const ssize_t n = ::write(statusFd, &e, sizeof e);
    ::_exit(127);
}

// Runs before main (glibc hands constructors the program's arguments), so
// the helper starts nothing of the program it is part of.
__attribute__((constructor)) void runExecHelperWhenAsked(int argc, char **argv, char **)
{
    if (argc >= 2 && argv && argv[1] && std::strcmp(argv[1], kExecHelperFlag) == 0)
        execHelper(argc, argv);
}

QByteArray programPath(const QString &program) { return files::pathBytes(program); }

// Reads what one read() gives; empty at the end or when nothing is there.
QByteArray readOnce(int fd, bool *atEnd = nullptr)
{
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    ssize_t n;
    do
        n = ::read(fd, bytes.data(), std::size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    if (atEnd)
        *atEnd = n == 0;
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

} // namespace

ToolRunResult runToolAndReadOutput(const QString &program, const QStringList &arguments, int timeLimitMs,
                                   const std::atomic<bool> *stop, ToolOutput output, const KeptDescriptors &keep)
{
    ToolRunResult result;
    if (program.isEmpty()) {
        result.startError = startErrorText(program, ENOENT);
        return result;
    }
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        result.startError = startErrorText(program, errno);
        return result;
    }
    ChildSpec request;
    request.program = programPath(program);
    request.arguments = withNoStdin(program, arguments);
    request.stdoutFd = pipe[1];
    request.stderrFd = output == ToolOutput::Merged ? pipe[1] : -1;
    request.keep = keep;
    const std::int64_t oomKills = outOfMemoryKills();
    const Spawned child = spawnChild(request);
    closeFd(pipe[1]);
    if (child.pid < 0) {
        closeFd(pipe[0]);
        result.startError = startErrorText(program, child.error);
        return result;
    }

    // Waited for in short slices when a stop may come, so that it is seen at once.
    constexpr int kSliceMs = 20;
    QByteArray bytes;
    bool timedOut = false;
    bool killed = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (!killed && stop && stop->load()) {
            result.stopped = killed = true;
            ::kill(child.pid, SIGKILL);
        }
        if (!killed && timeLimitMs >= 0 && clock.elapsed() >= timeLimitMs) {
            result.stopped = timedOut = killed = true;
            ::kill(child.pid, SIGKILL);
        }
        int wait = -1;
        if (!killed && timeLimitMs >= 0)
            wait = int(std::max<qint64>(0, timeLimitMs - clock.elapsed()));
        if (!killed && stop)
            wait = wait < 0 ? kSliceMs : std::min(wait, kSliceMs);
        pollfd p{pipe[0], POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            break;
        if (r == 0)
            continue;
        bool atEnd = false;
        const QByteArray read = readOnce(pipe[0], &atEnd);
        if (atEnd)
            break;
        bytes += read;
    }
    closeFd(pipe[0]);
    finish(result, reap(child.pid), oomKills);
    result.output = QString::fromUtf8(bytes);
    if (timedOut)
        result.output += QCoreApplication::translate(
                             "media", "\nThe media tool did not finish within %1 seconds and was stopped "
                                      "- the file may be on a drive or share that does not answer\n")
                             .arg(timeLimitMs / 1000.0);
    return result;
}

void WatchedRunStop::stop(int graceMs)
{
    if (m_pid <= 0 || m_ended)
        return;
    m_stopped = true;
    // The tool's standard input is closed, so it cannot be told "q": SIGTERM
    // makes it stop and close its files; a tool that does not is killed.
    ::kill(m_pid, SIGTERM);
    if (!waitForEnd(m_pidfd, graceMs)) {
        ::kill(m_pid, SIGKILL);
        waitForEnd(m_pidfd, -1);
    }
    m_ended = true;
}

void WatchedRunStop::kill()
{
    if (m_pid <= 0 || m_ended)
        return;
    m_stopped = true;
    // Still the run's child: it is reaped only after the run's wait returns.
    ::kill(m_pid, SIGKILL);
}

ToolRunResult runToolAndWait(const QString &program, const QStringList &arguments,
                             const std::function<void(const QByteArray &)> &onErrorRead,
                             const std::function<void(const QByteArray &)> &onOutputRead, WatchedRunStop *stop,
                             const KeptDescriptors &keep)
{
    ToolRunResult result;
    if (program.isEmpty()) {
        result.startError = startErrorText(program, ENOENT);
        return result;
    }
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        result.startError = startErrorText(program, errno);
        for (int *p : {out, err}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
        return result;
    }
    ChildSpec request;
    request.program = programPath(program);
    request.arguments = withNoStdin(program, arguments);
    request.stdoutFd = out[1];
    request.stderrFd = err[1];
    request.keep = keep;
    const std::int64_t oomKills = outOfMemoryKills();
    const Spawned child = spawnChild(request);
    closeFd(out[1]);
    closeFd(err[1]);
    const int pidfd = child.pid > 0 ? pidfdOf(child.pid) : -1;
    if (child.pid < 0 || pidfd < 0) {
        const int why = child.pid < 0 ? child.error : errno;
        if (child.pid > 0) {
            ::kill(child.pid, SIGKILL);
            reap(child.pid);
        }
        closeFd(out[0]);
        closeFd(err[0]);
        result.startError = startErrorText(program, why);
        return result;
    }
    for (int fd : {out[0], err[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    QEventLoop loop;
    QByteArray errorTail;
    bool ended = false;
    // Every read is handed on as it came (reads are never joined).
    auto readError = [&] {
        const QByteArray bytes = readOnce(err[0]);
        if (bytes.isEmpty())
            return false;
        appendTail(errorTail, bytes);
        if (onErrorRead)
            onErrorRead(bytes);
        return true;
    };
    auto readOutput = [&] {
        const QByteArray bytes = readOnce(out[0]);
        if (bytes.isEmpty())
            return false;
        if (onOutputRead)
            onOutputRead(bytes);
        return true;
    };
    QSocketNotifier errorReady(err[0], QSocketNotifier::Read), outputReady(out[0], QSocketNotifier::Read),
        childEnded(pidfd, QSocketNotifier::Read);
    // A stream at its end stays readable: it is no longer watched then.
    QObject::connect(&errorReady, &QSocketNotifier::activated, &loop, [&] {
        if (!readError())
            errorReady.setEnabled(false);
    });
    QObject::connect(&outputReady, &QSocketNotifier::activated, &loop, [&] {
        if (!readOutput())
            outputReady.setEnabled(false);
    });
    QObject::connect(&childEnded, &QSocketNotifier::activated, &loop, [&] {
        ended = true;
        childEnded.setEnabled(false);
        loop.quit();
    });

    if (stop) {
        stop->m_pid = child.pid;
        stop->m_pidfd = pidfd;
        stop->m_stopped = false;
        stop->m_ended = false;
    }
    loop.exec();
    if (stop) {
        stop->m_pid = -1;
        stop->m_pidfd = -1;
    }
    bool killedHere = false;
    if (!ended && !(stop && stop->m_ended)) {
        // The loop was ended from outside (the application quitting): do
        // not leave the tool running behind the caller's back.
        killedHere = true;
        ::kill(child.pid, SIGKILL);
        waitForEnd(pidfd, -1);
    }
    // What the tool wrote before it ended is handed over too.
    while (readError()) {
    }
    while (readOutput()) {
    }
    result.stopped = killedHere || (stop && stop->m_stopped);
    finish(result, reap(child.pid), oomKills);
    ::close(pidfd);
    closeFd(out[0]);
    closeFd(err[0]);
    result.output = QString::fromUtf8(errorTail);
    return result;
}

// ---- Piped runs ----

namespace {

constexpr int kPipeBytes = 1024 * 1024;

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

bool PipedTool::start(const QString &program, const QStringList &arguments, int pipes, const KeptDescriptors &keep)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *p : {in, out, err}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    const bool pipesOk = (!(pipes & PipeStdin) || ::pipe2(in, O_CLOEXEC) == 0)
                         && (!(pipes & PipeStdout) || ::pipe2(out, O_CLOEXEC) == 0) && ::pipe2(err, O_CLOEXEC) == 0;
    if (!pipesOk) {
        m_startError = QCoreApplication::translate("media", "could not create pipes: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
        closeAll();
        return false;
    }
    // Frames are megabytes each: a larger pipe means far fewer switches
    // between the processes. Best effort; the default size works too.
    if (pipes & PipeStdin)
        ::fcntl(in[1], F_SETPIPE_SZ, kPipeBytes);
    if (pipes & PipeStdout)
        ::fcntl(out[0], F_SETPIPE_SZ, kPipeBytes);

    // Its own process group and default signal handling, so that a Ctrl-C
    // at the terminal reaches only this process.
    ChildSpec request;
    request.program = programPath(program);
    request.arguments = withNoStdin(program, arguments);
    request.stdinFd = in[0];
    request.stdoutFd = (pipes & InheritStdout) ? STDOUT_FILENO : out[1];
    request.stderrFd = err[1];
    request.keep = keep;
    request.ownProcessGroup = true;
    request.defaultSignals = {SIGPIPE, SIGINT, SIGTERM};
    m_oomKillsAtStart = outOfMemoryKills();
    const Spawned child = program.isEmpty() ? Spawned{-1, ENOENT} : spawnChild(request);
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (child.pid < 0) {
        m_startError = QCoreApplication::translate("media", "could not start %1: %2")
                           .arg(program, QString::fromLocal8Bit(std::strerror(child.error)));
        closeAll();
        m_waited = true;
        m_result.started = false;
        m_result.startError = m_startError;
        return false;
    }
    m_pid = child.pid;
    m_stdin = in[1];
    m_stdout = out[0];
    in[1] = out[0] = -1;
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

bool PipedTool::hasEnded() const
{
    if (m_pid <= 0 || m_waited)
        return true;
    siginfo_t info{};
    // WNOWAIT: the child stays to be reaped by wait().
    return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
}

bool PipedTool::endsWithin(int milliseconds) const
{
    for (int waited = 0;; waited += 5) {
        if (hasEnded())
            return true;
        if (waited >= milliseconds)
            return false;
        ::usleep(5000);
    }
}

void PipedTool::kill()
{
    // A child that already ended on its own keeps its own cause of death.
    if (m_pid > 0 && !m_waited && !hasEnded()) {
        m_killed = true;
        ::kill(m_pid, SIGKILL);
    }
}

ToolRunResult PipedTool::wait(const std::atomic<bool> *stop)
{
    if (m_waited)
        return m_result;
    if (m_pid <= 0) {
        m_result.startError = m_startError;
        return m_result;
    }
    while (stop && !hasEnded()) {
        if (stop->load()) {
            kill();
            break;
        }
        ::usleep(10 * 1000);
    }
    const int status = reap(m_pid);
    if (m_errorReader.joinable())
        m_errorReader.join();
    m_waited = true;
    // Only SIGKILL is ever sent from here: another signal is the child's own.
    m_result.stopped = m_killed && status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    finish(m_result, status, m_oomKillsAtStart);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result.output = QString::fromUtf8(m_errorTail);
    return m_result;
}
