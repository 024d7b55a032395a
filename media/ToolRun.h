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

// Runs `program` with `arguments` (no shell, each argument separate), standard
// input closed, standard output and error merged into one text, and blocks
// until the tool's output has ended.
ToolRunResult runToolAndReadOutput(const QString &program, const QStringList &arguments);

// Runs `program` with separate pipes for output and error and waits in a
// local event loop that serves timers, redraws and the pipes but holds back
// user input. `onErrorRead` gets the bytes of every single read of standard
// error (reads are never joined), `onOutputRead` those of standard output.
// `output` of the result keeps the tail of the error text.
ToolRunResult runToolAndWait(const QString &program, const QStringList &arguments,
                             const std::function<void(const QByteArray &)> &onErrorRead,
                             const std::function<void(const QByteArray &)> &onOutputRead = {});
