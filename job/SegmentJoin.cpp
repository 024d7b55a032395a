/*
 * Checks a set of rendered segments against each other and has ffmpeg copy their picture into one
 * file, adding the tracks kept from the source. joinSegments() runs its checks from cheap to
 * costly: names and format first, then probeSegment() for each segment, then
 * segments::joinProblem() over all the facts. Only then does it settle the frame rate and range,
 * write the concat list and start ffmpeg. A second thread watches the cancel flag while the tool
 * runs. The output name is touched only by the commit at the end, so a return before it leaves an
 * existing output as it was.
 */
#include "job/SegmentJoin.h"

#include "job/OutputFiles.h"
#include "job/StreamRender.h"
#include "media/MediaStreams.h"
#include "media/Probe.h"
#include "media/SourceFile.h"
#include "media/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <thread>

// Runs ffprobe twice and gathers the facts joinProblem() judges. An early return leaves the facts
// unreadable but with the path filled in, so the error can name the file.
segments::SegmentFacts probeSegment(const QString &ffprobePath, const QString &path)
{
    segments::SegmentFacts facts;
    facts.path = path;
    if (!QFileInfo(path).isFile())
        return facts;
    const QStringList common = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json")};
    // The video packets counted (demuxing only), and the container's tag.
    const ToolRunResult counted = runToolAndReadOutput(
        ffprobePath, common + QStringList{QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-count_packets"),
                                          QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets:format_tags=comment"),
                                          toolPathArgument(path)});
    if (!counted.ok())
        return facts;
    const QJsonObject info = QJsonDocument::fromJson(counted.output.toUtf8()).object();
    const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty())
        return facts;
    // ffprobe writes this count as a JSON string, hence the detour through toString(). A missing
    // or odd value becomes 0, which joinProblem() refuses for a segment that should hold frames.
    facts.frames = streams.first().toObject().value(QStringLiteral("nb_read_packets")).toString().toLongLong();
    facts.tag = segments::parseSegmentTag(
        info.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("comment")).toString());
    // The first packet's flags: "K" for a keyframe.
    const ToolRunResult first = runToolAndReadOutput(
        ffprobePath, common + QStringList{QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-read_intervals"),
                                          QStringLiteral("%+#1"), QStringLiteral("-show_entries"), QStringLiteral("packet=flags"),
                                          toolPathArgument(path)});
    const QJsonArray packets = QJsonDocument::fromJson(first.output.toUtf8()).object().value(QStringLiteral("packets")).toArray();
    // A failed second run counts as "no keyframe", so doubt leads to a refusal and not to a joint
    // that cannot be decoded.
    facts.startsWithKeyframe = first.ok() && !packets.isEmpty()
                               && packets.first().toObject().value(QStringLiteral("flags")).toString().startsWith(QLatin1Char('K'));
    // Set last, once a video stream was found and its packets counted.
    facts.readable = true;
    return facts;
}

SegmentJoinResult joinSegments(const QString &ffmpegPath, const QString &ffprobePath, const RenderOptions &options,
                               const std::atomic<bool> *cancel)
{
    SegmentJoinResult result;
    // The caller must pass at least the source: first() on an empty list is undefined. An absence
    // of segments is allowed here and reported by joinProblem().
    const QString source = options.inputs.first();
    const QString output = writablePath(options.outputFile);
    if (const std::optional<Problem> problem = checkSourceFile(source)) {
        result.error = QStringLiteral("%1: %2").arg(source, describe(*problem));
        return result;
    }
    // Stands before the overwrite check so that --overwrite cannot replace the source or a segment
    // with the result.
    for (const QString &input : options.inputs)
        if (isSameFile(input, output)) {
            result.error = QStringLiteral("the output %1 is one of the inputs; choose another name with -o").arg(output);
            return result;
        }
    // An early refusal that spares the probing and copying. The commit tests again, since the file
    // may appear while ffmpeg runs.
    if (QFileInfo::exists(output) && !options.overwrite) {
        result.error = QStringLiteral("the output %1 already exists; pass --overwrite to replace it").arg(output);
        return result;
    }
    QString formatProblem;
    const std::optional<encoding::OutputFormat> chosen = encoding::chooseOutputFormat(options.format, output, &formatProblem);
    if (!chosen) {
        result.error = formatProblem;
        return result;
    }
    if (chosen->container != encoding::Container::Mp4 && chosen->container != encoding::Container::Mov
        && chosen->container != encoding::Container::Mkv) {
        result.error = QStringLiteral("the join copies the segments' H.264 picture: write MP4, MOV or MKV, not %1").arg(output);
        return result;
    }
    const QString &prober = ffprobePath;
    if (prober.isEmpty()) {
        result.error = QStringLiteral("ffprobe, which checks the segments, is missing; install it with ffmpeg");
        return result;
    }
    QList<segments::SegmentFacts> parts;
    for (const QString &path : options.inputs.mid(1)) {
        // The concat list holds one directive a line and concatList() escapes only the single
        // quote, so a line break in a name has to be refused here.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            result.error = QStringLiteral("the segment name %1 holds a line break; rename it").arg(path);
            return result;
        }
        parts << probeSegment(prober, path);
    }
    // Past this point parts is not empty and each entry has a tag, which the plan check below
    // relies on when it dereferences parts.first().tag.
    if (const QString problem = segments::joinProblem(parts); !problem.isEmpty()) {
        result.error = problem;
        return result;
    }

    // The sound's range: the plan's, else the render's own from --trim.
    const MediaProbe probe = probeMedia(ffmpegPath, source);
    if (!probe.description.readable) {
        result.error = QStringLiteral("%1: %2").arg(source, probe.description.error);
        return result;
    }
    StreamRenderJob job;
    job.ffmpegPath = ffmpegPath;
    job.inputPath = source;
    job.hasAudio = probe.description.hasAudio;
    job.streams = probeMediaStreams(ffprobePath, source);
    job.fps = probe.fps;
    // A plan replaces both the probed frame rate and any --trim range, so the sound is cut to the
    // range the segments were split from.
    if (!options.planPath.isEmpty()) {
        QString why;
        const std::optional<segments::Plan> plan = segments::readPlan(options.planPath, &why);
        if (!plan) {
            result.error = why;
            return result;
        }
        // The first tag speaks for all, because joinProblem() has made sure they agree on the
        // total. A plan of 1000 frames is refused for segments tagged "of 900".
        if (!isSameFile(plan->source, source) || plan->frames != parts.first().tag->frames) {
            result.error = QStringLiteral("the plan %1 is not the plan of these segments of %2").arg(options.planPath, source);
            return result;
        }
        job.fps = float(plan->fps);
        job.startSeconds = plan->startSeconds;
        job.durationSeconds = plan->durationSeconds;
    } else if (options.trimmed()) {
        keepRange(job, probe.description.exactSeconds, options.trimStart, options.trimEnd);
    }
    // Written as a negation so that NaN is caught along with 0 and negative rates. concatList()
    // divides by this value.
    if (!(job.fps > 0)) {
        result.error = QStringLiteral("the frame rate of %1 is unknown").arg(source);
        return result;
    }

    // ffmpeg writes to a private path, and commit() gives the finished file its real name.
    encoding::PrivateResult written;
    QString why;
    if (!QFileInfo(QFileInfo(output).absolutePath()).isDir()) {
        result.error = QStringLiteral("the folder of %1 does not exist").arg(output);
        return result;
    }
    if (!written.create(output, &why)) {
        result.error = QStringLiteral("cannot write beside %1: %2").arg(output, why);
        return result;
    }
    const QString list = written.pathOf("segments.ffconcat");
    {
        // The block closes the file before ffmpeg opens it. The flush brings out a write error,
        // such as a full disk, while it can still be reported.
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly) || file.write(segments::concatList(parts, job.fps)) < 0 || !file.flush()) {
            result.error = QStringLiteral("cannot write the list of segments: %1").arg(file.errorString());
            return result;
        }
    }
    // "-safe 0" is needed because concatList() writes absolute paths, which the concat demuxer
    // refuses in its default safe mode.
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                        QStringLiteral("-i"), toolPathArgument(list)};
    // Every other track of the source, as a single run keeps them.
    const encoding::OutputFormat format = *chosen;
    // The list is input 0 and gives the picture; the source comes after it as input 1, the number
    // passed to keptStreamArguments(). Changing the order of the inputs means changing both
    // numbers.
    args << sourceInputArguments(job) << QStringLiteral("-map") << QStringLiteral("0:v:0")
         << encoding::keptStreamArguments(job.streams, 1, format).arguments << QStringLiteral("-c:v") << QStringLiteral("copy")
         << encoding::muxerArguments(format) << toolPathArgument(written.path());
    PipedTool tool;
    if (!tool.start(ffmpegPath, args, PipedTool::NoPipes)) {
        result.error = QStringLiteral("could not start ffmpeg: %1").arg(tool.wait().startError);
        return result;
    }
    // A stop ends the tool; copying the picture takes seconds per hour of film.
    std::atomic<bool> done{false};
    // The thread holds references to done, tool and cancel, so it must be joined before this
    // function returns. It looks every 50 ms, which bounds the delay of a stop and the wait in
    // join().
    std::thread watcher([&] {
        while (!done.load()) {
            if (cancel && cancel->load()) {
                tool.kill();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const ToolRunResult r = tool.wait();
    // Must come before the join: without it the watcher would loop on when nobody cancels.
    done = true;
    watcher.join();
    // Tested before the exit status, because a killed ffmpeg would otherwise be reported as a
    // failed join. A stop that arrives just after ffmpeg succeeds also counts, and nothing is
    // committed.
    if (cancel && cancel->load()) {
        result.cancelled = true;
        return result;
    }
    if (!r.ok()) {
        result.error = QStringLiteral("joining the segments failed (ffmpeg %1):\n%2")
                           .arg(r.normalExit ? QStringLiteral("exit status %1").arg(r.exitCode) : QStringLiteral("was killed"),
                                r.errorLines(6).trimmed());
        return result;
    }
    QFile::remove(list);
    // Moved is the one outcome that goes on to success; the other two leave ok false with a
    // message.
    switch (written.commit(options.overwrite, &why)) {
    case MoveResult::Moved:
        break;
    case MoveResult::AlreadyExists:
        result.error = QStringLiteral("%1 already exists; pass --overwrite to replace it").arg(output);
        return result;
    case MoveResult::Failed:
        result.error = QStringLiteral("could not write %1: %2").arg(output, why);
        return result;
    }
    result.ok = true;
    // Adds up the packets counted, not the total in the tags. The last segment may differ from its
    // share: with shares of 50 and 50 and a last segment of 49 frames, the result says 99.
    for (const segments::SegmentFacts &s : parts)
        result.frames += s.frames;
    result.fps = job.fps;
    return result;
}
