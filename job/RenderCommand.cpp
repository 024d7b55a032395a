#include "job/RenderCommand.h"

#include "base/PrivateFolder.h"
#include "job/ConversionJob.h"
#include "job/Encoding.h"
#include "job/OutputFiles.h"

#include "job/StreamRender.h"
#include "media/ColourSpace.h"
#include "media/MediaStreams.h"
#include "media/Probe.h"
#include "media/SourceFile.h"
#include "media/TimeText.h"
#include "media/ToolLocator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace {

// Checks that can refuse an input before anything runs; empty when fine.
QString refusal(const QString &input, const QString &output, const RenderOptions &options, const QStringList &earlierOutputs)
{
    if (const std::optional<Problem> problem = checkSourceFile(input))
        return describe(*problem);
    for (const QString &other : options.inputs)
        if (isSameFile(other, output))
            return QStringLiteral("the output %1 is an input; choose another name with -o or a folder with --out-dir")
                .arg(output);
    const QFileInfo out(output);
    for (const QString &earlier : earlierOutputs)
        if (isSameFile(earlier, output) || QFileInfo(earlier).absoluteFilePath() == out.absoluteFilePath())
            return QStringLiteral("another input is already written to %1; convert this one on its own with -o NAME.mp4")
                .arg(output);
    if (output == QLatin1String("-")) // standard output
        return {};
    // A device or named pipe is written into, a file replaced only when
    // asked; anything else is never written over.
    if (const QString refused = encoding::outputRefusal(output, encoding::OutputTargets::DevicesToo); !refused.isEmpty())
        return QStringLiteral("the output %1 %2").arg(output, refused);
    if (files::entryKindAt(output) == files::EntryKind::Regular && !options.overwrite)
        return QStringLiteral("the output %1 already exists; pass --overwrite to replace it").arg(output);
    return {};
}

// Why `folder` could not be made, as the end of a sentence: the file that
// stands where one of its folders should be, else a hint.
QString folderBlocker(const QString &folder)
{
    for (QString path = folder; !path.isEmpty() && path != QFileInfo(path).path(); path = QFileInfo(path).path()) {
        const QFileInfo at(path);
        if (at.exists())
            return at.isDir() ? QStringLiteral("; check that you may write into %1").arg(path)
                              : QStringLiteral(": %1 is a file, not a folder").arg(path);
    }
    return {};
}

} // namespace

DecodedPicture decodedPicture(const QString &toolText, int width, int height)
{
    DecodedPicture picture{QSize(width, height)};
    // Only the input's description counts, up to its first output.
    const QString input = toolText.left(toolText.indexOf(QLatin1String("\nOutput #")));
    static const QRegularExpression videoLine(QStringLiteral(R"(Stream #[^\n]*: Video:(?![^\n]*\(attached pic\))[^\n]*)"));
    static const QRegularExpression sar(QStringLiteral(R"(\[SAR (\d+):(\d+) DAR )"));
    const QRegularExpressionMatch s = sar.match(videoLine.match(input).captured(0));
    if (s.hasMatch() && s.captured(1).toInt() > 0 && s.captured(2).toInt() > 0) {
        picture.sarNum = s.captured(1).toInt();
        picture.sarDen = s.captured(2).toInt();
    }
    static const QRegularExpression rotation(QStringLiteral(R"(displaymatrix: rotation of (-?\d+(?:\.\d+)?) degrees)"));
    const QRegularExpressionMatch m = rotation.match(input);
    if (m.hasMatch() && std::lround(m.captured(1).toDouble() / 90.0) % 2 != 0) {
        picture.size.transpose();
        std::swap(picture.sarNum, picture.sarDen);
    }
    return picture;
}

QString plannedOutputPath(const QString &input, const RenderOptions &options)
{
    if (!options.outputFile.isEmpty())
        return writablePath(options.outputFile);
    return conversion::outputPath({options.outDir.isEmpty() ? folderBesideSource(input) : options.outDir, input});
}

QString progressBarText(const QString &name, std::int64_t done, std::int64_t total, double elapsedSeconds, int width)
{
    const double speed = elapsedSeconds > 0 ? double(done) / elapsedSeconds : 0.0;
    const bool known = total > 0;
    const double fraction = known ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    QString tail = known ? QStringLiteral(" %1% %2/%3 frames").arg(int(fraction * 100), 3).arg(done).arg(total)
                         : QStringLiteral(" %1 frames").arg(done);
    tail += QStringLiteral(" %1 fps").arg(speed, 0, 'f', 1);
    if (known && speed > 0)
        tail += QStringLiteral(" %1 left").arg(clockText(double(std::max<std::int64_t>(0, total - done)) / speed));
    const QString label = name.size() > 24 ? name.left(21) + QStringLiteral("...") : name;
    const int barWidth = std::max(10, width - int(label.size()) - int(tail.size()) - 3);
    const int filled = int(fraction * barWidth);
    return QStringLiteral("%1 [%2%3]%4").arg(label, QString(filled, QLatin1Char('#')), QString(barWidth - filled, QLatin1Char('.')), tail);
}

int runRenderCommand(const QStringList &arguments, const RenderConsole &console, const std::atomic<bool> *cancel,
                     const QString &applicationDir)
{
    const QString me = QStringLiteral("mirlonda-render");
    const RenderOptionsParse parsed = parseRenderOptions(arguments);
    if (!parsed.options) {
        console.err(QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(me, parsed.error));
        return RenderUsageError;
    }
    const RenderOptions &options = *parsed.options;
    if (options.help) {
        console.out(renderUsage());
        return RenderAllConverted;
    }
    if (options.version) {
        console.out(renderVersion());
        return RenderAllConverted;
    }
    if (options.listPresets) {
        console.out(presetListing());
        return RenderAllConverted;
    }

    const QString ffmpeg = locateFfmpeg(applicationDir);
    if (ffmpeg.isEmpty()) {
        console.err(QStringLiteral("%1: %2\n").arg(me, describe({ProblemCode::FfmpegMissing, {}})));
        return RenderSomeFailed;
    }

    const QString ffprobe = locateFfprobe(applicationDir);
    int failures = 0;
    QStringList earlierOutputs;
    auto interrupted = [&] {
        if (!cancel || !cancel->load())
            return false;
        console.err(QStringLiteral("%1: interrupted\n").arg(me));
        return true;
    };
    for (const QString &input : options.inputs) {
        if (interrupted())
            return RenderInterrupted;
        const QString output = plannedOutputPath(input, options);
        auto fail = [&](const QString &why) {
            console.err(QStringLiteral("%1: %2: %3\n").arg(me, input, why));
            ++failures;
        };
        QString refused = refusal(input, output, options, earlierOutputs);
        QString formatProblem;
        const std::optional<encoding::OutputFormat> chosen = encoding::chooseOutputFormat(options.format, output, &formatProblem);
        if (refused.isEmpty() && !chosen)
            refused = formatProblem;
        const encoding::OutputFormat format = chosen.value_or(encoding::OutputFormat{});
        earlierOutputs << output;
        if (!refused.isEmpty()) {
            fail(refused);
            continue;
        }
        const MediaProbe probe = probeMedia(ffmpeg, input);
        if (interrupted()) // a Ctrl-C also ends the probing tool
            return RenderInterrupted;
        const MediaDescription &d = probe.description;
        if (!d.readable) {
            fail(d.problem ? describe(*d.problem) : QStringLiteral("not a video ffmpeg can read"));
            continue;
        }
        StreamRenderJob job;
        job.ffmpegPath = ffmpeg;
        job.inputPath = input;
        job.outputPath = output;
        const DecodedPicture picture = decodedPicture(probe.toolText, d.width, d.height);
        job.width = picture.size.width();
        job.height = picture.size.height();
        job.sarNum = picture.sarNum;
        job.sarDen = picture.sarDen;
        job.fps = probe.fps;
        job.hasAudio = d.hasAudio;
        job.streams = probeMediaStreams(ffprobe, input);
        if (!job.streams.ok)
            job.streams.colour.height = d.height;
        job.colour = colourPlan(job.streams.colour);
        if (const QString why = colourRefusal(job.colour, ffmpeg); !why.isEmpty()) {
            fail(why);
            continue;
        }
        job.format = format;
        if (!options.quiet)
            for (const QString &warning : encoding::keptStreamArguments(job.streams, 1, job.format).warnings)
                console.err(QStringLiteral("%1: %2: warning: %3\n").arg(me, input, warning));
        job.settings = options.settings;
        job.encoder.crf = options.crf;
        job.encoder.preset = options.encoderPreset;
        job.jobs = options.jobs;
        job.overwrite = options.overwrite;
        job.cancel = cancel;
        if (options.trimmed()) {
            if (!(d.exactSeconds > 0)) {
                fail(QStringLiteral("the video's duration is unknown, so it cannot be trimmed"));
                continue;
            }
            job.startSeconds = d.exactSeconds * options.trimStart / 100.0;
            job.durationSeconds = d.exactSeconds * (options.trimEnd - options.trimStart) / 100.0;
        }
        const QString folder = files::folderPart(files::absolutePath(output));
        if (!files::makeFolders(folder)) {
            fail(QStringLiteral("cannot create the output folder %1%2").arg(folder, folderBlocker(folder)));
            continue;
        }
        const std::int64_t total = expectedFrameCount(job, d.exactSeconds);
        job.expectedFrames = total;
        const bool bar = console.errIsTerminal && !options.quiet;
        const QString name = QFileInfo(input).fileName();
        QElapsedTimer clock;
        clock.start();
        if (bar)
            job.onProgress = [&](std::int64_t done) {
                console.err(QStringLiteral("\r") + progressBarText(name, done, total, clock.elapsed() / 1000.0, console.terminalColumns - 1) + QStringLiteral("\033[K"));
            };

        const StreamRenderResult r = streamRender(job);
        if (bar)
            console.err(QStringLiteral("\r\033[K"));
        if (r.cancelled) {
            console.err(QStringLiteral("%1: %2: interrupted; nothing was written\n").arg(me, input));
            return RenderInterrupted;
        }
        if (!r.ok) {
            fail(r.error);
            continue;
        }
        if (!options.quiet) {
            const double seconds = clock.elapsed() / 1000.0;
            console.out(QStringLiteral("%1 -> %2: %3 %4 in %5 s (%6 fps)\n")
                            .arg(input, output)
                            .arg(r.frames)
                            .arg(r.frames == 1 ? QStringLiteral("frame") : QStringLiteral("frames"))
                            .arg(seconds, 0, 'f', 1)
                            .arg(seconds > 0 ? double(r.frames) / seconds : 0.0, 0, 'f', 1));
        }
    }
    return failures ? RenderSomeFailed : RenderAllConverted;
}
