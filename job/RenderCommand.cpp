#include "job/RenderCommand.h"

#include "base/PrivateFolder.h"
#include "job/ConversionJob.h"
#include "job/Encoding.h"
#include "job/OutputFiles.h"

#include "job/SegmentJoin.h"
#include "job/Segments.h"
#include "job/StreamRender.h"
#include "media/ColourSpace.h"
#include "settings/EffectTypes.h"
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
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Checks that can refuse an input before anything runs; empty when fine.
QString refusal(const QString &input, const QString &output, const RenderOptions &options, const QStringList &earlierOutputs)
{
    if (const std::optional<Problem> problem = checkSourceFile(input))
        return describe(*problem);
    if (output == QLatin1String("-"))
        return {};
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

// The plan a segment, or --write-plan, works from: the one --plan names,
// else one made here. Its frame count is the render's own estimate from the
// range and the rate (no task decodes the film for it): it only places the
// segments' boundaries, which every task takes from the same plan, and the
// last segment renders to the end of the range, however many frames that is.
std::optional<segments::Plan> planFor(const StreamRenderJob &job, const RenderOptions &options, int count,
                                      std::int64_t estimatedFrames, QString *why)
{
    if (!options.planPath.isEmpty() && options.writePlanSegments == 0) {
        std::optional<segments::Plan> plan = segments::readPlan(options.planPath, why);
        if (!plan)
            return plan;
        if (!isSameFile(plan->source, job.inputPath)) {
            *why = QStringLiteral("the plan %1 was made for %2, not for this video").arg(options.planPath, plan->source);
            return std::nullopt;
        }
        if (plan->segments != count) {
            *why = QStringLiteral("the plan %1 is for %2 segments, not %3").arg(options.planPath).arg(plan->segments).arg(count);
            return std::nullopt;
        }
        return plan;
    }
    if (estimatedFrames < count) {
        *why = QStringLiteral("the video has about %1 frames, fewer than the %2 segments asked for").arg(estimatedFrames).arg(count);
        return std::nullopt;
    }
    segments::Plan plan;
    plan.source = QFileInfo(job.inputPath).absoluteFilePath();
    plan.fps = job.fps;
    plan.startSeconds = job.startSeconds;
    plan.durationSeconds = job.durationSeconds;
    plan.frames = estimatedFrames;
    plan.segments = count;
    return plan;
}

bool writePlanFile(const QString &path, const segments::Plan &plan, bool overwrite, QString *why)
{
    if (QFileInfo::exists(path) && !overwrite) {
        *why = QStringLiteral("the plan %1 already exists; pass --overwrite to replace it").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(segments::planJson(plan)) < 0 || !file.commit()) {
        *why = QStringLiteral("cannot write the plan %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

ProgressReport::ProgressReport(const QString &path)
{
    if (path.isEmpty())
        return;
    m_file = std::make_unique<QFile>();
    const bool opened = path == QLatin1String("-") ? m_file->open(stdout, QIODevice::WriteOnly)
                                                   : (m_file->setFileName(path), m_file->open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!opened) {
        m_error = QStringLiteral("cannot write the progress to %1: %2").arg(path, m_file->errorString());
        m_file.reset();
    }
}

ProgressReport::~ProgressReport() = default;

QByteArray progressLines(std::int64_t done, std::int64_t total, double fps, double elapsedSeconds, bool end)
{
    const double rate = elapsedSeconds > 0 ? double(done) / elapsedSeconds : 0.0;
    const double percent = total > 0 ? std::clamp(100.0 * double(done) / double(total), 0.0, 100.0) : 0.0;
    const std::int64_t outTimeUs = fps > 0 ? std::int64_t(std::llround(double(done) * 1e6 / fps)) : 0;
    QByteArray text;
    text += "frame=" + QByteArray::number(done) + "\n";
    text += "fps=" + QByteArray::number(rate, 'f', 2) + "\n";
    text += "out_time_us=" + QByteArray::number(outTimeUs) + "\n";
    text += "total_frames=" + QByteArray::number(std::max<std::int64_t>(0, total)) + "\n";
    text += "percent=" + QByteArray::number(end ? 100.0 : percent, 'f', 1) + "\n";
    const double left = rate > 0 && total > done ? double(total - done) / rate : 0.0;
    text += "eta=" + QByteArray::number(end ? 0.0 : left, 'f', 1) + "\n";
    text += "speed=" + QByteArray::number(fps > 0 ? rate / fps : 0.0, 'f', 3) + "x\n";
    text += end ? "progress=end\n" : "progress=continue\n";
    return text;
}

void ProgressReport::report(std::int64_t done, std::int64_t total, double fps, double elapsedSeconds, bool end)
{
    if (!m_file)
        return;
    m_file->write(progressLines(done, total, fps, elapsedSeconds, end));
    m_file->flush();
}

DecodedPicture decodedPicture(const MediaDescription &description)
{
    DecodedPicture picture{QSize(description.width, description.height), description.sarNum, description.sarDen};
    if (picture.sarNum <= 0 || picture.sarDen <= 0)
        picture.sarNum = picture.sarDen = 1;
    if ((description.rotationDegrees / 90) % 2 != 0) {
        picture.size.transpose();
        std::swap(picture.sarNum, picture.sarDen);
    }
    return picture;
}

QString plannedOutputPath(const QString &input, const RenderOptions &options)
{
    if (options.outputFile == QLatin1String("-"))
        return options.outputFile;
    if (!options.outputFile.isEmpty())
        return writablePath(options.outputFile);
    const std::optional<encoding::Container> named = encoding::containerNamed(options.format);
    conversion::OutputNaming naming{options.outDir.isEmpty() ? folderBesideSource(input) : options.outDir, input};
    naming.extension = encoding::OutputFormat{named.value_or(encoding::Container::Mp4)}.extension();
    naming.look = effectTypeName(options.settings.u_Type());
    return conversion::outputPath(naming);
}

RenderConsole standardConsole()
{
    RenderConsole console;
    // Names that are not UTF-8 are printed with their own bytes.
    console.out = [](const QString &text) {
        std::fputs(files::pathBytes(text).constData(), stdout);
        std::fflush(stdout);
    };
    console.err = [](const QString &text) {
        std::fputs(files::pathBytes(text).constData(), stderr);
        std::fflush(stderr);
    };
    console.errIsTerminal = ::isatty(STDERR_FILENO);
    struct winsize size {};
    if (console.errIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40)
        console.terminalColumns = size.ws_col;
    return console;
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
    if (ffprobeBeside(ffmpeg).isEmpty()) {
        console.err(QStringLiteral("%1: %2\n").arg(me, describe({ProblemCode::FfprobeMissing,
                                                                {QFileInfo(ffmpeg).absoluteDir().filePath(
                                                                    QStringLiteral("ffprobe"))}})));
        return RenderSomeFailed;
    }

    const QString ffprobe = locateFfprobe(applicationDir);
    ProgressReport progress(options.progressPath);
    if (!progress.error().isEmpty()) {
        console.err(QStringLiteral("%1: %2\n").arg(me, progress.error()));
        return RenderSomeFailed;
    }
    if (options.join) {
        const SegmentJoinResult joined = joinSegments(ffmpeg, ffprobe, options, cancel);
        if (joined.cancelled) {
            console.err(QStringLiteral("%1: interrupted; nothing was written\n").arg(me));
            return RenderInterrupted;
        }
        if (!joined.ok) {
            console.err(QStringLiteral("%1: %2\n").arg(me, joined.error));
            return RenderSomeFailed;
        }
        progress.report(joined.frames, joined.frames, joined.fps, 0.0, true);
        if (!options.quiet)
            console.out(QStringLiteral("%1 segments -> %2: %3 frames\n").arg(options.inputs.size() - 1).arg(options.outputFile).arg(joined.frames));
        return RenderAllConverted;
    }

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
        const bool toStdout = output == QLatin1String("-");
        auto fail = [&](const QString &why) {
            console.err(QStringLiteral("%1: %2: %3\n").arg(me, input, why));
            ++failures;
        };
        // A plan writes no video, so only the input is checked.
        const std::optional<Problem> sourceProblem = checkSourceFile(input);
        QString refused = options.writePlanSegments > 0 ? (sourceProblem ? describe(*sourceProblem) : QString())
                                                        : refusal(input, output, options, earlierOutputs);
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
        const MediaProbe probe = probeMedia(ffmpeg, input, cancel);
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
        const DecodedPicture picture = decodedPicture(d);
        job.width = picture.size.width();
        job.height = picture.size.height();
        job.sarNum = picture.sarNum;
        job.sarDen = picture.sarDen;
        job.fps = probe.fps;
        job.videoStream = d.videoStream;
        job.videoSeconds = d.videoSeconds;
        job.hasAudio = d.hasAudio;
        // From the same report as the description.
        job.streams = mediaStreamsOf(d.info);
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
            keepRange(job, d.exactSeconds, options.trimStart, options.trimEnd);
        }
        job.threads = options.threads;
        std::int64_t segmentFrames = 0;
        if (options.writePlanSegments > 0 || !options.segment.isEmpty()) {
            QString why;
            std::optional<segments::SegmentSpec> share;
            if (!options.segment.isEmpty())
                share = segments::parseSegmentSpec(options.segment, &why);
            const int count = share ? share->count : options.writePlanSegments;
            const std::optional<segments::Plan> plan = planFor(job, options, count, expectedFrameCount(job, d.videoSeconds), &why);
            if (!plan) {
                fail(why);
                continue;
            }
            if (options.writePlanSegments > 0) {
                if (!writePlanFile(options.planPath, *plan, options.overwrite, &why)) {
                    fail(why);
                    continue;
                }
                if (!options.quiet)
                    console.out(QStringLiteral("%1: %2 frames in %3 segments, planned in %4\n")
                                    .arg(input)
                                    .arg(plan->frames)
                                    .arg(plan->segments)
                                    .arg(options.planPath));
                continue;
            }
            if (share->index < 0) {
                const std::optional<int> k = segments::indexFromEnvironment(QProcessEnvironment::systemEnvironment(), count, &why);
                if (!k) {
                    fail(why);
                    continue;
                }
                share->index = *k;
            }
            const segments::FrameRange range = segments::segmentFrames(share->index, count, plan->frames);
            job.startSeconds = segments::segmentSeekSeconds(*plan, range.first);
            // Frame counts end the segments; the last one ends where the
            // whole range does (the video's end, or the frame a single run
            // stops before).
            job.durationSeconds = 0;
            if (share->index < count - 1)
                job.frameLimit = range.count();
            else if (const std::optional<std::int64_t> all = segments::rangeFrameCount(*plan))
                job.frameLimit = std::max<std::int64_t>(1, *all - range.first);
            job.videoOnly = true;
            job.comment = segments::segmentTagText({share->index, count, range, plan->frames});
            segmentFrames = range.count();
        }
        const QString folder = files::folderPart(files::absolutePath(output));
        // --out-dir makes its folder; -o only with --parents.
        const bool mayMakeFolder = options.outputFile.isEmpty() || options.parents;
        if (!toStdout && files::targetKindAt(folder) != files::EntryKind::Folder && !mayMakeFolder) {
            fail(QStringLiteral("the folder %1 does not exist; create it, or pass --parents").arg(folder));
            continue;
        }
        if (!toStdout && !files::makeFolders(folder)) {
            fail(QStringLiteral("cannot create the output folder %1%2").arg(folder, folderBlocker(folder)));
            continue;
        }
        if (job.format.isPicture() && !options.quiet) {
            const double kept = job.durationSeconds > 0 ? job.durationSeconds : d.exactSeconds - job.startSeconds;
            if (kept > encoding::kLongAnimationSeconds)
                console.err(QStringLiteral("%1: %2: warning: %3 s make a large and slow %4; --trim keeps a part\n")
                                .arg(me, input)
                                .arg(kept, 0, 'f', 0)
                                .arg(job.format.name().toUpper()));
        }
        if (options.verbose)
            console.err(QStringLiteral("%1: %2: %3x%4 at %5 fps, colours %6/%7/%8 -> %9 (%10)\n")
                            .arg(me, input)
                            .arg(job.width)
                            .arg(job.height)
                            .arg(frameRateText(job.fps))
                            .arg(job.streams.colour.space.isEmpty() ? QStringLiteral("untagged") : job.streams.colour.space,
                                 job.streams.colour.primaries.isEmpty() ? QStringLiteral("-") : job.streams.colour.primaries,
                                 job.streams.colour.transfer.isEmpty() ? QStringLiteral("-") : job.streams.colour.transfer)
                            .arg(job.format.name(), job.colour.space));
        const std::int64_t total = segmentFrames > 0 ? segmentFrames : expectedFrameCount(job, d.videoSeconds);
        job.expectedFrames = total;
        const bool bar = console.errIsTerminal && !options.quiet && options.progressPath.isEmpty();
        const QString name = QFileInfo(input).fileName();
        QElapsedTimer clock;
        clock.start();
        job.onProgress = [&](std::int64_t done) {
            if (bar)
                console.err(QStringLiteral("\r") + progressBarText(name, done, total, clock.elapsed() / 1000.0, console.terminalColumns - 1) + QStringLiteral("\033[K"));
            progress.report(done, total, job.fps, clock.elapsed() / 1000.0);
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
        progress.report(r.frames, total, job.fps, clock.elapsed() / 1000.0, true);
        if (!options.quiet) {
            const double seconds = clock.elapsed() / 1000.0;
            // Standard output may be the video itself.
            (toStdout || options.progressPath == QLatin1String("-") ? console.err : console.out)(QStringLiteral("%1 -> %2: %3 %4 in %5 s (%6 fps)\n")
                            .arg(input, output)
                            .arg(r.frames)
                            .arg(r.frames == 1 ? QStringLiteral("frame") : QStringLiteral("frames"))
                            .arg(seconds, 0, 'f', 1)
                            .arg(seconds > 0 ? double(r.frames) / seconds : 0.0, 0, 'f', 1));
        }
    }
    return failures ? RenderSomeFailed : RenderAllConverted;
}
