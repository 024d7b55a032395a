#pragma once

#include "media/ToolRun.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <sys/types.h>
#include <thread>

// A media tool run as a child process whose standard input and/or output is
// a pipe this process reads or writes itself, for streaming frames. Follows
// the runner conventions of ToolRun.h: no shell, each argument separate,
// standard input closed unless piped, the tail of the diagnostic text (its
// standard error) kept for the result. The child runs in its own process
// group, so a Ctrl-C at the terminal reaches only this process, which then
// ends the child itself; it is killed too if this process dies.
class PipedTool {
public:
    enum Pipes { NoPipes = 0, PipeStdin = 1, PipeStdout = 2 };

    PipedTool() = default;
    PipedTool(const PipedTool &) = delete;
    PipedTool &operator=(const PipedTool &) = delete;
    // Kills and reaps a child that is still running.
    ~PipedTool();

    // Starts the program; false when it could not be started (see wait()).
    bool start(const QString &program, const QStringList &arguments, int pipes);

    int stdinFd() const { return m_stdin; }
    int stdoutFd() const { return m_stdout; }
    pid_t pid() const { return m_pid; }
    void closeStdin();
    void closeStdout();

    // Ends the child at once (SIGKILL); wait() still has to reap it.
    void kill();
    // Waits for the child to end and returns its status and diagnostic tail.
    ToolRunResult wait();

private:
    void readErrors(int fd);

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::thread m_errorReader;
    std::mutex m_mutex;
    QByteArray m_errorTail;
    QString m_startError;
    bool m_waited = false;
    ToolRunResult m_result;
};
