/*
 * Turns ffprobe's JSON report on a video into a description and a usable frame rate. A full probe
 * runs ffprobe once, separates failed runs from finished ones, and reads the chosen picture stream
 * out of the parsed report. Only a readable file goes on to the frame rate, which may cost a
 * second ffprobe run that counts packets. Failures travel inside the description, as a problem
 * code and its wording set together. The storing functions at the end copy duration and rate into
 * the record.
 */
#include "media/Probe.h"

#include "media/ToolLocator.h"
#include "media/ToolRun.h"
#include "settings/NodeImageInformation.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// " HH:MM:SS.t": the form the whole-second reader expects (" 00:12:03.4").
QString durationText(double seconds)
{
    // Tenths are cut, not rounded: 723.46 s gives 7234 tenths, so 723 whole seconds and "
    // 00:12:03.4", while 59.97 s stays at 59.9 instead of moving into the next minute.
    const std::int64_t tenths = std::int64_t(std::floor(seconds * 10.0));
    const std::int64_t whole = tenths / 10;
    return QStringLiteral(" %1:%2:%3.%4")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// Unreadable in ffprobe's words: a missing file is named as such.
Problem unreadable(const MediaInfo &info)
{
    // ffmpeg's error codes are negated errno values, hence the minus sign; the message text is the
    // second way to recognise a missing file.
    if (info.errorCode == -ENOENT || info.error.contains(QLatin1String("No such file or directory")))
        return Problem{ProblemCode::VideoNotFound, {}};
    return Problem{ProblemCode::VideoUnreadable, {info.error}};
}

} // namespace

MediaDescription describeMedia(const MediaInfo &info)
{
    MediaDescription d;
    d.info = info;
    const int chosen = info.opened ? chooseVideoStream(info) : -1;
    if (!info.opened)
        d.problem = unreadable(info);
    else if (chosen < 0)
        d.problem = Problem{ProblemCode::NoVideoPicture, {}};
    d.readable = !d.problem;
    // The report itself was already copied into info and survives this return; duration, size and
    // stream number keep their defaults.
    if (d.problem) {
        d.error = describe(*d.problem);
        return d; // nothing of an unreadable file is passed on as if it were a video
    }
    // The dereference relies on the return above: only an opened file with a chosen stream gets
    // here.
    const StreamInfo &video = *info.stream(chosen);
    d.exactSeconds = info.durationSeconds;
    d.wholeSeconds = std::int64_t(std::floor(d.exactSeconds));
    d.sDuration = durationText(d.exactSeconds);
    d.declaredFps = float(video.averageFrameRate);
    d.hasAudio = !info.streamsOf(StreamInfo::Kind::Audio).isEmpty();
    d.width = video.width;
    d.height = video.height;
    d.sarNum = video.sarNum;
    d.sarDen = video.sarDen;
    d.rotationDegrees = video.rotationDegrees;
    d.videoStream = chosen;
    d.videoSeconds = streamSeconds(info, video);
    d.videoFrames = video.frames;
    return d;
}

MediaDescription describedRun(const ToolRunResult &run)
{
    if (!run.started)
        return unstartedDescription(run.startError);
    // Within this branch a stop takes precedence, so a run marked both stopped and crashed is not
    // reported as a crash.
    if (run.crashed() || run.stopped) {
        MediaDescription d;
        // A run that took too long says so in its last line.
        d.problem = run.stopped ? Problem{ProblemCode::VideoUnreadable, {run.lastLines(1)}}
                                : Problem{ProblemCode::ToolCrashed, {QStringLiteral("ffprobe"), run.endText()}};
        d.error = describe(*d.problem);
        return d;
    }
    return describeMedia(parseMediaInfo(run.output.toUtf8()));
}

MediaDescription describeFile(const QString &ffmpegPath, const QString &videoPath, const std::atomic<bool> *stop)
{
    return describeWithReport(ffmpegPath, videoPath, stop).description;
}

MediaProbe describeWithReport(const QString &ffmpegPath, const QString &videoPath, const std::atomic<bool> *stop)
{
    MediaProbe probe;
    // Set before anything can fail, so each early return still carries a usable rate.
    probe.fps = kFallbackFrameRate;
    const QString ffprobe = ffprobeBeside(ffmpegPath);
    if (ffprobe.isEmpty()) {
        MediaDescription &d = probe.description;
        if (!QFileInfo(ffmpegPath).isFile()) {
            // No tools at all: the runner says why in its own words.
            d = unstartedDescription(runToolAndReadOutput(ffmpegPath, {}, 1000).startError);
            return probe;
        }
        // The problem carries the full path at which ffprobe was expected, next to ffmpeg.
        d.problem = Problem{ProblemCode::FfprobeMissing,
                            {QFileInfo(ffmpegPath).absoluteDir().filePath(QStringLiteral("ffprobe"))}};
        d.error = describe(*d.problem);
        return probe;
    }
    const ToolRunResult described = runToolAndReadOutput(ffprobe, mediaInfoArguments(videoPath), kToolReadTimeLimitMs,
                                                         stop, ToolOutput::OutputOnly);
    // Kept before the run is judged, so the log has the output of a failed run too.
    probe.toolText = described.output;
    probe.description = describedRun(described);
    return probe;
}

MediaDescription unstartedDescription(const QString &startError)
{
    MediaDescription d;
    d.problem = Problem{ProblemCode::ToolNotStarted, {startError}};
    d.error = describe(*d.problem);
    return d;
}

std::optional<std::int64_t> lastFrameCount(const QString &toolText)
{
    const qsizetype at = toolText.lastIndexOf(QLatin1String("frame="));
    if (at < 0)
        return std::nullopt;
    // Reading starts just past the six characters of "frame=".
    return parseBoundedCount(toolText, at + 6);
}

float chooseFrameRate(const MediaDescription &description, std::int64_t countedFrames)
{
    // Infinity would pass the comparison alone, so finiteness is tested as well; zero and NaN fall
    // through to the count.
    if (std::isfinite(description.declaredFps) && description.declaredFps > 0.0f)
        return description.declaredFps;
    if (countedFrames > 0 && description.exactSeconds > 0.0) {
        const float rate = static_cast<float>(static_cast<double>(countedFrames) / description.exactSeconds);
        // A tiny duration can push the quotient beyond float's range, and a huge one can shrink it
        // to zero; both end at the fallback.
        if (std::isfinite(rate) && rate > 0.0f)
            return rate;
    }
    // Nothing to go by: the rate the tool itself assumes for a picture
    // sequence, so that later steps still get a usable number.
    return kFallbackFrameRate;
}

QStringList frameCountingArguments(const QString &videoPath, int stream)
{
    // Packets are counted without decoding them, which is cheaper than counting frames. A stream
    // number of -1, the description's default, becomes 0.
    return {QStringLiteral("-v"),
            QStringLiteral("quiet"),
            QStringLiteral("-select_streams"),
            QString::number(std::max(0, stream)),
            QStringLiteral("-count_packets"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=nb_read_packets"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            toolPathArgument(videoPath)};
}

MediaProbe probeMedia(const QString &ffmpegPath, const QString &videoPath, const std::atomic<bool> *stop)
{
    MediaProbe probe = describeWithReport(ffmpegPath, videoPath, stop);
    if (probe.description.readable)
        probe.fps = frameRateOf(ffmpegPath, videoPath, probe.description, stop);
    return probe;
}

float frameRateOf(const QString &ffmpegPath, const QString &videoPath, const MediaDescription &description,
                  const std::atomic<bool> *stop)
{
    std::int64_t counted = description.videoFrames;
    // Written as a negated comparison so that a NaN rate counts as undeclared. A declared frame
    // count makes the second run unnecessary.
    if (description.readable && !(description.declaredFps > 0.0f) && counted <= 0) {
        // The file declares neither a rate nor its frames: ffprobe counts
        // the packets of the picture stream. That reads the whole file, so
        // it gets more time than a description.
        const QString ffprobe = ffprobeBeside(ffmpegPath);
        if (!ffprobe.isEmpty()) {
            const ToolRunResult counting = runToolAndReadOutput(
                ffprobe, frameCountingArguments(videoPath, description.videoStream), 5 * kToolReadTimeLimitMs, stop,
                ToolOutput::OutputOnly);
            // Output that is not valid JSON yields an empty array here, so a failed count leaves
            // the count unset and the rate falls back.
            const QJsonArray streams = QJsonDocument::fromJson(counting.output.toUtf8()).object()
                                           .value(QLatin1String("streams")).toArray();
            if (!streams.isEmpty()) {
                // ffprobe writes this count as a JSON string, such as "360", so it is read as text
                // and then parsed.
                const QString packets = streams.first().toObject().value(QLatin1String("nb_read_packets")).toString();
                counted = parseBoundedCount(packets, 0).value_or(0);
            }
        }
    }
    MediaDescription timed = description;
    // The frames belong to the picture stream, so its own length is the right divisor: 250 frames
    // over 10 s give 25, where a container stretched to 12 s by its sound would give about 20.8.
    // The change is made on a copy, leaving the caller's description alone.
    timed.exactSeconds = description.videoSeconds > 0 ? description.videoSeconds : description.exactSeconds;
    return chooseFrameRate(timed, counted);
}

void storeDuration(NodeImageInformation &record, const MediaDescription &description)
{
    record.setSDuration(description.sDuration);
    record.setI_Duration_In_Seconds(description.wholeSeconds);
}

void storeProbe(NodeImageInformation &record, const MediaProbe &probe)
{
    // Nothing here checks readability: an unreadable file's probe writes an empty duration text
    // and zero seconds over what the record held.
    storeDuration(record, probe.description);
    record.setF_FPS(probe.fps);
}
