#pragma once

#include "job/RenderOptions.h"
#include "media/Probe.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QFile;

// Where the batch renderer writes its text: results on standard output,
// progress and errors on standard error.
struct RenderConsole {
    std::function<void(const QString &)> out;
    std::function<void(const QString &)> err;
    bool errIsTerminal = false;  // draw a progress bar with \r updates
    int terminalColumns = 80;
};

// The process's own standard output and error (written at once, in the
// locale's encoding), with the terminal's width when standard error is one.
RenderConsole standardConsole();

// The exit statuses of the batch renderer.
// Interrupted: 128 + the signal, as shells report it (130 for SIGINT).
enum RenderExit { RenderAllConverted = 0, RenderSomeFailed = 1, RenderUsageError = 2, RenderInterrupted = 130 };

// Runs the whole command line (the arguments after the program name):
// parses it, converts every input in turn and returns the exit status.
// `cancel` is polled; when it becomes true the conversion in progress is
// stopped and nothing of it is left.
int runRenderCommand(const QStringList &arguments, const RenderConsole &console, const std::atomic<bool> *cancel,
                     const QString &applicationDir);

// The output file for `input`: -o ("-" is standard output), else NAME.EXT
// in --out-dir or beside the input (NAME being the input's name without
// its last extension, EXT the format's), or NAME-LOOK.EXT when that would
// be the input itself.
QString plannedOutputPath(const QString &input, const RenderOptions &options);

// The frames as the media tool decodes them, from the description of the
// input: the picture stream's size, turned a quarter when the file asks for
// the picture to be shown rotated (the display matrix), and the shape of its
// pixels, turned with it.
struct DecodedPicture {
    QSize size;
    int sarNum = 1, sarDen = 1;
};
DecodedPicture decodedPicture(const MediaDescription &description);

// --progress: key=value lines for scripts and front-ends, in the form of
// the media tool's own -progress (frame, fps, out_time_us, total_frames,
// percent, eta in seconds, speed), each report ending in "progress=continue",
// the last in "progress=end".
QByteArray progressLines(std::int64_t done, std::int64_t total, double fps, double elapsedSeconds, bool end);
class ProgressReport {
public:
    explicit ProgressReport(const QString &path); // "" for none, "-" for standard output
    ~ProgressReport();
    const QString &error() const { return m_error; }
    void report(std::int64_t done, std::int64_t total, double fps, double elapsedSeconds, bool end = false);

private:
    std::unique_ptr<QFile> m_file;
    QString m_error;
};

// One progress bar line: name, bar, frames done of total, speed, time left.
QString progressBarText(const QString &name, std::int64_t done, std::int64_t total, double elapsedSeconds, int width = 80);
