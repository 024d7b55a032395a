#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

// The outcome of one run of a media tool. Every run keeps its exit status and
// the tail of its diagnostic text, so callers can tell success from failure
// and show the reason.
struct ToolRunResult {
    bool started = false;   // false: the program could not be started at all
    bool normalExit = false; // false: crashed or was killed
    int exitCode = -1;
    int signal = 0;          // the signal that ended it, when !normalExit (0: unknown)
    bool outOfMemory = false; // ended by SIGKILL while the kernel killed for lack of memory
    bool stopped = false;    // ended by this process: a stop was asked for, or it took too long
    QString output;          // the text the tool wrote (see each runner)
    QString startError;      // why it could not be started, when !started

    bool ok() const { return started && normalExit && exitCode == 0; }
    // The last `count` non-empty lines of `output` (progress lines collapsed),
    // or the start error.
    QString lastLines(int count = 8) const;
    // What went wrong in the tool's words: the last `count` lines of
    // `output` that report an error ("Invalid data found…", "No space left
    // on device", "… failed"), not the encoder's closing statistics; the
    // last lines when none does; the start error when it never ran. What an
    // error message shows.
    QString errorLines(int count = 6) const;
    // Only the lines that report an error, empty when none does: what a
    // tool that ended with success still complained of.
    QString reportedErrors(int count = 6) const;
    // True when the tool died of a signal it did not get from us: a crash,
    // or a kill by the system (the out-of-memory killer, an administrator).
    bool crashed() const { return started && !normalExit && !stopped; }
    // How the tool ended, as the end of a sentence that begins with its
    // name: "crashed (SIGSEGV: Segmentation fault)", "was killed by the
    // system because memory ran out", "ended with status 1", "could not be
    // started: …". Empty when it succeeded.
    QString endText() const;
};

// The signal's name and the system's description ("SIGSEGV: Segmentation fault").
QString signalText(int signal);

// Every run of the media tool, in all three ways below: `program` gets
// "-nostdin" first (unless the list already starts with it) and then
// `arguments`, each passed on its own with no shell between; its standard
// input is empty and closed (unless piped), so no run can wait on a
// question; the kernel ends it if the application dies. A program that
// cannot be started gives started = false and a startError that says so.
//
// The tool gets no other descriptor of this process than its standard
// streams and those in `keep`, which it finds as 3, 4, … in their order
// (for example "/dev/fd/3" as an argument). No run forks this process:
// children are spawned by one long-lived thread, so any thread may run the
// tool.
using KeptDescriptors = std::vector<int>;

// A file path as the tool must get it: absolute, so that no name can be
// taken for an option ("-", "-y") or an address ("file:", "concat:a|b",
// "pipe:0", "subfile,…", "tcp:…"). Every path handed to the tool goes
// through here.
QString toolPathArgument(const QString &path);

// How long a blocking run may take before the tool is killed: nothing the
// window waits for should take longer, and a tool stuck on a file that never
// delivers data must not freeze the application for good.
constexpr int kToolReadTimeLimitMs = 120 * 1000;

// Runs `program` with standard output and error merged into one text and
// blocks until the tool's output has ended, or until `timeLimitMs` has
// passed (-1: no limit): the tool is then killed, normalExit is false, and
// the last line of `output` says that it took too long.
// With `stop`, the tool is killed as soon as it becomes true (looked at
// every few milliseconds), and stopped is true. With OutputOnly, `output`
// is the standard output alone and the error text is dropped (a tool whose
// standard output is a report, like ffprobe's JSON).
enum class ToolOutput { Merged, OutputOnly };
ToolRunResult runToolAndReadOutput(const QString &program, const QStringList &arguments,
                                   int timeLimitMs = kToolReadTimeLimitMs, const std::atomic<bool> *stop = nullptr,
                                   ToolOutput output = ToolOutput::Merged, const KeptDescriptors &keep = {});

// A handle on a watched run while it waits, so that code called meanwhile
// (a second Cancel, a signal, Quit) can end the tool early.
class WatchedRunStop {
public:
    // How long the tool may take to quit when asked, before it is killed.
    static constexpr int kGraceMs = 500;

    bool running() const { return m_pid > 0; }
    bool stopped() const { return m_stopped; }
    // Asks the tool to quit (SIGTERM), kills it when it has not ended after
    // `graceMs`, and returns once it has ended. Nothing when no run waits.
    void stop(int graceMs = kGraceMs);
    // Kills the tool (SIGKILL) and returns at once; the run that waits for
    // it returns when it has ended. For a caller that must not wait for a
    // large process to be torn down.
    void kill();

private:
    friend ToolRunResult runToolAndWait(const QString &, const QStringList &,
                                        const std::function<void(const QByteArray &)> &,
                                        const std::function<void(const QByteArray &)> &, WatchedRunStop *,
                                        const KeptDescriptors &);
    pid_t m_pid = -1;
    int m_pidfd = -1;     // readable once the tool has ended
    bool m_stopped = false;
    bool m_ended = false; // stop() saw it end
};

// Runs `program` with separate pipes for output and error and waits in a
// local event loop that serves timers, redraws, the pipes and user input
// (so a Cancel or Quit is seen while the tool runs; whoever shows the run
// keeps the rest of the window from being used meanwhile). `onErrorRead`
// gets the bytes of every single read of standard error (reads are never
// joined), `onOutputRead` those of standard output. `output` of the result
// keeps the tail of the error text. With `stop`, the run can be ended early
// through it while it waits.
ToolRunResult runToolAndWait(const QString &program, const QStringList &arguments,
                             const std::function<void(const QByteArray &)> &onErrorRead,
                             const std::function<void(const QByteArray &)> &onOutputRead = {},
                             WatchedRunStop *stop = nullptr, const KeptDescriptors &keep = {});

// A media tool run as a child process whose standard input and/or output is
// a pipe this process reads or writes itself, for streaming frames. The
// child runs in its own process group, so a Ctrl-C at the terminal reaches
// only this process, which then ends the child itself. The tail of its
// standard error is kept for the result, read by a thread of its own so the
// child never blocks on it.
class PipedTool {
public:
    // InheritStdout: the child writes to this process's own standard output.
    enum Pipes { NoPipes = 0, PipeStdin = 1, PipeStdout = 2, InheritStdout = 4 };

    PipedTool() = default;
    PipedTool(const PipedTool &) = delete;
    PipedTool &operator=(const PipedTool &) = delete;
    // Kills and reaps a child that is still running.
    ~PipedTool();

    // Starts the program; false when it could not be started (see wait()).
    bool start(const QString &program, const QStringList &arguments, int pipes, const KeptDescriptors &keep = {});

    int stdinFd() const { return m_stdin; }
    int stdoutFd() const { return m_stdout; }
    pid_t pid() const { return m_pid; }
    void closeStdin();
    void closeStdout();

    // Ends the child at once (SIGKILL) unless it has ended already; wait()
    // still has to reap it.
    void kill();
    // Whether the child has ended (it is not reaped: wait() still tells how).
    bool hasEnded() const;
    // Waits up to `milliseconds` for the child to end on its own.
    bool endsWithin(int milliseconds) const;
    // Waits for the child to end and returns its status and diagnostic tail.
    // With `stop`, the child is killed as soon as it becomes true (looked at
    // every few milliseconds), whatever the child does meanwhile.
    ToolRunResult wait(const std::atomic<bool> *stop = nullptr);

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
    bool m_killed = false;
    std::int64_t m_oomKillsAtStart = -1;
    ToolRunResult m_result;
};
