// mirlonda-convert VIDEO OUTPUT_FOLDER [START_PERCENT END_PERCENT]
//
// Converts VIDEO with the default look through the application's own
// conversion engine (the same steps, working files and checks as Save)
// without a window; what the application would show in an alert is printed.
// The working folder is a private temporary folder (mirlonda-convert-XXXXXX
// in TMPDIR, reached through its descriptor, see files::PrivateFolder),
// removed at the end, so a running application's folders are never touched;
// those that runs killed earlier left behind are swept first. A source that
// is not a regular file (a named pipe) is refused before any tool runs.
// Prints the time of the checks before starting, of every tool run, of the
// filtering, and the total (from the first step).
// SIGINT, SIGTERM and SIGHUP (unless ignored when it starts, as under
// nohup) stop the conversion at once: the running tool
// is ended, the unfinished result and the private working folder removed,
// and the status is 128 + the signal's number.
#include "base/PrivateFolder.h"
#include "base/SystemMemory.h"
#include "job/ConversionEngine.h"
#include "job/StepTexts.h"
#include "job/StopSignals.h"
#include "media/Probe.h"
#include "media/SourceFile.h"
#include "media/ToolLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

const char *runName(WatchedRun run) { return conversion::stepShortName(conversion::stepOfRun(run)); }

// The signal handler only writes the signal's number into a pipe; the
// event loop reads it, also while a step waits for a tool.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t caughtSignal = 0;
// Seen by the runs before the conversion starts (probing, the checks).
std::atomic<bool> stopRequested{false};

void onSignal(int number)
{
    caughtSignal = number;
    stopRequested = true;
    const char byte = char(number);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void watchStopSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        catchStopSignals(onSignal);
}

void alert(const char *message, const QString &informative)
{
    std::fprintf(stderr, "%s: %s\n", message, files::pathBytes(informative).constData());
}

const QByteArray kWorkPrefix = QByteArrayLiteral("mirlonda-convert-");

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    watchStopSignals();
    // Big frames are loaded whole: Qt's image limit follows the memory budget.
    applyImageAllocationLimit();
    // -h, -V, -q and -v as every Mirlonda tool spells them; the rest is positional.
    QStringList args;
    bool quietRun = false, verbose = false;
    const char *usage = "usage: mirlonda-convert [-q|-v] VIDEO OUTPUT_FOLDER [START_PERCENT END_PERCENT]\n"
                        "Runs the window's conversion job without a window and prints the time of each step.\n"
                        "  -q, --quiet    print nothing but errors\n"
                        "  -v, --verbose  also name each step as it begins\n"
                        "  -h, --help     show this help and exit\n"
                        "  -V, --version  show the version and exit\n";
    for (int i = 0; i < argc; ++i) {
        // From argv itself: a name that is not UTF-8 is given a link that
        // opens (and the result is named from the source's own bytes).
        const QString a = i == 0 ? QCoreApplication::applicationFilePath() : openablePath(QByteArray(argv[i]));
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (a == QLatin1String("-V") || a == QLatin1String("--version")) {
            std::printf("mirlonda-convert %s\n", MIRLONDA_VERSION);
            return 0;
        }
        if (a == QLatin1String("-q") || a == QLatin1String("--quiet"))
            quietRun = true;
        else if (a == QLatin1String("-v") || a == QLatin1String("--verbose"))
            verbose = true;
        else
            args << a;
    }
    if ((args.size() != 3 && args.size() != 5) || (quietRun && verbose)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // A source the tool would wait on for good (a named pipe) is refused now.
    const QString source = QFileInfo(args[1]).absoluteFilePath();
    if (const QString refused = sourceFileProblem(source); !refused.isEmpty()) {
        alert("Error", messageCannotOpenSource(source, refused));
        return 1;
    }
    files::sweepStaleFolders(QDir::tempPath(), kWorkPrefix);
    files::PrivateFolder work;
    QString why;
    if (!work.create(QDir::tempPath(), kWorkPrefix, &why)) {
        std::fprintf(stderr, "mirlonda-convert: no temporary folder could be made in %s: %s\n",
                     files::pathBytes(QDir::tempPath()).constData(), qPrintable(why));
        return 1;
    }

    conversion::Job job;
    job.ffmpegPath = locateFfmpeg(QCoreApplication::applicationDirPath());
    if (job.ffmpegPath.isEmpty()) {
        alert("Error", describe({ProblemCode::FfmpegMissing, {}}));
        return 1;
    }
    if (ffprobeBeside(job.ffmpegPath).isEmpty()) {
        alert("Error", describe({ProblemCode::FfprobeMissing,
                                 {QFileInfo(job.ffmpegPath).absoluteDir().filePath(QStringLiteral("ffprobe"))}}));
        return 1;
    }
    job.stop = &stopRequested;
    auto record = std::make_shared<NodeImageInformation>();
    record->setSPath(source);
    const MediaProbe probe = probeMedia(job.ffmpegPath, record->sPath(), &stopRequested);
    storeProbe(*record, probe);
    job.sourceDescription = probe.description;
    if (caughtSignal)
        return 128 + int(caughtSignal);
    job.record = record;
    job.cutStartPercent = args.size() == 5 ? args[3].toFloat() : 0.0f;
    job.cutEndPercent = args.size() == 5 ? args[4].toFloat() : 100.0f;
    job.outputFolder = QDir::cleanPath(QFileInfo(args[2]).absoluteFilePath());
    job.workFolder = work.path("Mirlonda");
    const auto quiet = [](const QString &) {};
    QElapsedTimer checking;
    checking.start();
    const QString problem = conversion::problemBeforeStarting(job, quiet);
    const double checkSeconds = checking.nsecsElapsed() / 1e9;
    if (caughtSignal)
        return 128 + int(caughtSignal);
    if (!problem.isEmpty()) {
        alert("Error", problem);
        return 1;
    }

    ConversionEngine engine;
    engine.setLog(quiet);
    QElapsedTimer clock;
    std::map<WatchedRun, double> runStart, runSeconds;
    double framesExtractedAt = -1, encodeStartedAt = -1;
    const auto now = [&] { return clock.nsecsElapsed() / 1e9; };
    QObject::connect(&engine, &ConversionEngine::toolRunStarted, [&](WatchedRun run, double) {
        runStart[run] = now();
        if (run == RunEncodeFrames)
            encodeStartedAt = now();
    });
    QObject::connect(&engine, &ConversionEngine::toolRunEnded, [&](WatchedRun run) {
        runSeconds[run] = now() - runStart[run];
        if (run == RunExtractFrames)
            framesExtractedAt = now();
    });
    bool success = false;
    QObject::connect(&engine, &ConversionEngine::finished, [&](conversion::Outcome outcome, const QString &message) {
        success = outcome == conversion::Outcome::Completed;
        if (success && !quietRun)
            alert("Success", QStringLiteral("Video was converted successfully."));
        else if (outcome == conversion::Outcome::Failed)
            alert("Error", message);
        application.quit();
    });
    QSocketNotifier stopSignals(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopSignals, &QSocketNotifier::activated, [&] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        std::fprintf(stderr, "mirlonda-convert: stopped by signal %d\n", int(caughtSignal));
        engine.requestCancel(conversion::CancelRequest::AtOnce);
        application.quit();
    });
    if (verbose)
        QObject::connect(&engine, &ConversionEngine::stepStarted, [](int step, const QString &what) {
            std::fprintf(stderr, "mirlonda-convert: step %d: %s\n", step, qPrintable(what));
        });
    clock.start();
    engine.start(job);
    application.exec();
    if (caughtSignal)
        return 128 + int(caughtSignal); // the working folder goes with `work`
    const double total = now();
    if (quietRun)
        return success ? 0 : 1;

    std::printf("checks before starting: %.3f s\n", checkSeconds);
    for (const auto &[run, seconds] : runSeconds) {
        std::printf("%s: %.3f s\n", runName(run), seconds);
        if (run == RunExtractFrames && encodeStartedAt >= 0)
            std::printf("filter %lld frames: %.3f s\n", static_cast<long long>(engine.state().frameNames.size()),
                        encodeStartedAt - framesExtractedAt);
    }
    std::printf("total: %.3f s\n", total);
    return success ? 0 : 1;
}
