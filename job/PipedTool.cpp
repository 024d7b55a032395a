#include "job/PipedTool.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// How much of the diagnostic text is kept.
constexpr qsizetype kErrorTailBytes = 16 * 1024;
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
    for (const QString &a : arguments)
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
        m_startError = QStringLiteral("could not create pipes: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        closeAll();
        return false;
    }
    // Frames are megabytes each: a larger pipe means far fewer switches
    // between the processes. Best effort; the default size works too.
    for (int fd : {in[1], out[0]})
        if (fd >= 0 && (pipes & (fd == in[1] ? PipeStdin : PipeStdout)))
            ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    const int nullOut = (pipes & PipeStdout) ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        m_startError = QStringLiteral("could not start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
        closeAll();
        if (nullOut >= 0)
            ::close(nullOut);
        return false;
    }
    if (pid == 0) {
        // The child: its own process group, killed if the parent dies,
        // default signal handling, the pipes on 0, 1 and 2.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(in[0], 0);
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
        m_startError = QStringLiteral("could not start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(e)));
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
        m_errorTail.append(buffer, n);
        if (m_errorTail.size() > 2 * kErrorTailBytes)
            m_errorTail = m_errorTail.right(kErrorTailBytes);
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
    m_result.output = QString::fromUtf8(m_errorTail.right(kErrorTailBytes));
    return m_result;
}
