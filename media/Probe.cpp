#include "media/Probe.h"

#include "media/TimeText.h"
#include "media/ToolRun.h"
#include "settings/NodeImageInformation.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The part of the tool's text that describes the input: everything before
// the first output is described.
QStringView inputSection(const QString &toolText)
{
    const qsizetype output = toolText.indexOf(QLatin1String("\nOutput #"));
    return output < 0 ? QStringView(toolText) : QStringView(toolText).left(output);
}

bool isStreamLine(QStringView line) { return line.trimmed().startsWith(QLatin1String("Stream #")); }

// Why the tool could not open the input, from its last complaint
// ("/path/clip.mp4: Invalid data found when processing input").
QString toolReason(QStringView section)
{
    const QList<QStringView> lines = section.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QStringView line = it->trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1String("At least one output file")))
            continue;
        const qsizetype colon = line.lastIndexOf(QLatin1String(": "));
        return (colon >= 0 ? line.mid(colon + 2) : line).toString();
    }
    return {};
}

double exactDuration(QStringView section)
{
    static const QRegularExpression re(QStringLiteral(R"(Duration: (\d+):(\d{2}):(\d{2}(?:\.\d+)?))"));
    const QRegularExpressionMatch m = re.match(section.toString());
    if (!m.hasMatch())
        return 0.0;
    return m.capturedView(1).toDouble() * 3600.0 + m.capturedView(2).toDouble() * 60.0 + m.capturedView(3).toDouble();
}

void readVideoLine(QStringView line, MediaDescription &d)
{
    // "…, 29.97 fps, 29.97 tbr, 30k tbn" — the rate the file declares; large
    // rates are written with a "k" ("1k fps").
    static const QRegularExpression fps(QStringLiteral(R"((?:^|[ ,])(\d+(?:\.\d+)?)(k?) fps(?:,|$| ))"));
    const QRegularExpressionMatch f = fps.match(line.toString());
    if (f.hasMatch()) {
        const float rate = f.capturedView(1).toFloat() * (f.capturedView(2).isEmpty() ? 1.0f : 1000.0f);
        if (std::isfinite(rate) && rate > 0.0f)
            d.declaredFps = rate;
    }
    // The picture size: the first WxH that is not a codec tag ("0x31637661").
    static const QRegularExpression size(QStringLiteral(R"((?<![\w.])([1-9]\d{0,5})x([1-9]\d{0,5})(?![\w.]))"));
    const QRegularExpressionMatch s = size.match(line.toString());
    if (s.hasMatch()) {
        d.width = s.capturedView(1).toInt();
        d.height = s.capturedView(2).toInt();
    }
}

} // namespace

MediaDescription parseMediaDescription(const QString &toolText)
{
    MediaDescription d;
    // The eleven characters after "Duration:" are taken as they stand, as the
    // whole-second reader expects them (" 00:12:03.4").
    const qsizetype at = toolText.indexOf(QLatin1String("Duration:"));
    if (at >= 0) {
        d.sDuration = toolText.mid(at + 9, 11);
        d.wholeSeconds = Return_Seconds_From_Duration_Str(d.sDuration);
    }

    const QStringView section = inputSection(toolText);
    d.exactSeconds = exactDuration(section);
    const bool opened = section.contains(QLatin1String("Input #0"));
    bool hasVideo = false;
    for (QStringView line : section.split(QLatin1Char('\n'))) {
        if (!isStreamLine(line))
            continue;
        if (line.contains(QLatin1String(": Audio:")))
            d.hasAudio = true;
        // A cover picture of a sound file is listed as a video stream too.
        if (!hasVideo && line.contains(QLatin1String(": Video:")) && !line.contains(QLatin1String("(attached pic)"))) {
            hasVideo = true;
            readVideoLine(line, d);
        }
    }

    if (!opened) {
        const QString reason = toolReason(section);
        if (reason.contains(QLatin1String("No such file or directory")))
            d.problem = Problem{ProblemCode::VideoNotFound, {}};
        else
            d.problem = Problem{ProblemCode::VideoUnreadable, {reason}};
    } else if (!hasVideo) {
        d.problem = Problem{ProblemCode::NoVideoPicture, {}};
    }
    d.readable = !d.problem;
    if (d.problem)
        d.error = describe(*d.problem);
    if (!d.readable) {
        // Nothing of an unreadable file is passed on as if it were a video.
        d.sDuration.clear();
        d.wholeSeconds = 0;
        d.exactSeconds = 0.0;
        d.declaredFps = 0.0f;
        d.width = d.height = 0;
    }
    return d;
}

MediaDescription unstartedDescription(const QString &startError)
{
    MediaDescription d;
    d.problem = Problem{ProblemCode::ToolNotStarted, {startError}};
    d.error = describe(*d.problem);
    return d;
}

std::int64_t lastFrameCount(const QString &toolText)
{
    const qsizetype at = toolText.lastIndexOf(QLatin1String("frame="));
    if (at < 0)
        return 0;
    qsizetype i = at + 6;
    while (i < toolText.size() && toolText[i] == u' ')
        ++i;
    std::int64_t n = 0;
    for (; i < toolText.size() && toolText[i].isDigit() && toolText[i].unicode() < 128; ++i)
        n = n * 10 + (toolText[i].unicode() - u'0');
    return n;
}

float chooseFrameRate(const MediaDescription &description, std::int64_t countedFrames)
{
    if (std::isfinite(description.declaredFps) && description.declaredFps > 0.0f)
        return description.declaredFps;
    if (countedFrames > 0 && description.exactSeconds > 0.0) {
        const float rate = static_cast<float>(static_cast<double>(countedFrames) / description.exactSeconds);
        if (std::isfinite(rate) && rate > 0.0f)
            return rate;
    }
    // Nothing to go by: the rate the tool itself assumes for a picture
    // sequence, so that later steps still get a usable number.
    return kFallbackFrameRate;
}

QStringList describeArguments(const QString &videoPath) { return {QStringLiteral("-i"), toolPathArgument(videoPath)}; }

QStringList frameCountingArguments(const QString &videoPath)
{
    return {QStringLiteral("-i"),     toolPathArgument(videoPath), QStringLiteral("-vcodec"), QStringLiteral("copy"),
            QStringLiteral("-acodec"), QStringLiteral("copy"), QStringLiteral("-f"),      QStringLiteral("null"),
            QStringLiteral("/dev/null")};
}

MediaProbe probeMedia(const QString &ffmpegPath, const QString &videoPath)
{
    MediaProbe probe;
    const ToolRunResult described = runToolAndReadOutput(ffmpegPath, describeArguments(videoPath));
    if (!described.started) {
        probe.description = unstartedDescription(described.startError);
        probe.fps = kFallbackFrameRate;
        return probe;
    }
    probe.toolText = described.output;
    probe.description = parseMediaDescription(described.output);
    probe.fps = frameRateOf(ffmpegPath, videoPath, probe.description);
    return probe;
}

float frameRateOf(const QString &ffmpegPath, const QString &videoPath, const MediaDescription &description)
{
    std::int64_t counted = 0;
    if (description.readable && !(description.declaredFps > 0.0f)) {
        // The file declares no rate: count the frames by copying the streams
        // to the null output.
        // That reads the whole file, so it gets more time than a description.
        const ToolRunResult counting = runToolAndReadOutput(ffmpegPath, frameCountingArguments(videoPath),
                                                            5 * kToolReadTimeLimitMs);
        counted = lastFrameCount(counting.output);
    }
    return chooseFrameRate(description, counted);
}

void storeDuration(NodeImageInformation &record, const MediaDescription &description)
{
    record.setSDuration(description.sDuration);
    record.setI_Duration_In_Seconds(description.wholeSeconds);
}

void storeProbe(NodeImageInformation &record, const MediaProbe &probe)
{
    storeDuration(record, probe.description);
    record.setF_FPS(probe.fps);
}
