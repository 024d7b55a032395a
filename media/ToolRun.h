#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The outcome of one run of a media tool. Every run keeps its exit status and
// the tail of its diagnostic text, so callers can tell success from failure
// and show the reason.
struct ToolRunResult {
    bool started = false;   // false: the program could not be started at all
    bool normalExit = false; // false: crashed or was killed
    int exitCode = -1;
    QString output;          // the text the tool wrote (see each runner)
    QString startError;      // why it could not be started, when !started

    bool ok() const { return started && normalExit && exitCode == 0; }
    // The last `count` non-empty lines of `output` (progress lines collapsed),
    // or the start error; what an error alert shows.
    QString lastLines(int count = 8) const;
};

// Every run of the media tool: `program` gets "-nostdin" first (unless the
// list already starts with it) and then `arguments`, each passed on its own
// with no shell between; its standard input is empty and closed, so no run
// can wait on a question; on Linux the kernel ends it if the application
// dies. A program that cannot be started gives started = false and a
// startError that says so.

// A file path as the tool must get it: absolute, so that no name can be
// taken for an option ("-y") or a protocol ("http:").
QString toolPathArgument(const QString &path);

// How long a blocking run may take before the tool is killed: nothing the
// window waits for should take longer, and a tool stuck on a file that never
// delivers data must not freeze the application for good.
constexpr int kToolReadTimeLimitMs = 120 * 1000;

// Runs `program` with standard output and error merged into one text and
// blocks until the tool's output has ended, or until `timeLimitMs` has
// passed (-1: no limit): the tool is then killed, normalExit is false, and
// the last line of `output` says that it took too long.
ToolRunResult runToolAndReadOutput(const QString &program, const QStringList &arguments,
                                   int timeLimitMs = kToolReadTimeLimitMs);

// Runs `program` with separate pipes for output and error and waits in a
// local event loop that serves timers, redraws and the pipes but holds back
// user input. `onErrorRead` gets the bytes of every single read of standard
// error (reads are never joined), `onOutputRead` those of standard output.
// `output` of the result keeps the tail of the error text.
ToolRunResult runToolAndWait(const QString &program, const QStringList &arguments,
                             const std::function<void(const QByteArray &)> &onErrorRead,
                             const std::function<void(const QByteArray &)> &onOutputRead = {});
