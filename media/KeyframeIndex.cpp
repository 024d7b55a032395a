/*
 * Finds a video's keyframe times by having ffmpeg copy one picture stream into a text listing of
 * its packets. keyframeTimes builds the arguments, runs the tool and hands the text to the parser,
 * which returns sorted seconds without duplicates. keyframeAtOrBefore relies on that order for its
 * binary search.
 */
#include "media/KeyframeIndex.h"

#include "media/MediaInfo.h"
#include "media/ToolRun.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

QStringList keyframeListingArguments(const QString &videoPath, int videoStream)
{
    // An explicit map leaves a single output stream, numbered 0, the number the parser looks for.
    const QStringList map = videoStream >= 0 ? videoStreamMap(videoStream)
                                             : QStringList{QStringLiteral("-map"), QStringLiteral("0:v:0")};
    return QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), toolPathArgument(videoPath)}
           + map
           + QStringList{QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("framecrc"),
                         QStringLiteral("-")};
}

std::vector<double> parseKeyframeTimes(const QString &listing)
{
    static const QRegularExpression timeBase(QStringLiteral(R"(^#tb 0: (\d+)/(\d+)\s*$)"));
    double unit = 0.0;
    std::vector<double> pts;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const QString &raw : listing.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            const QRegularExpressionMatch m = timeBase.match(line);
            if (m.hasMatch() && m.captured(2).toDouble() > 0)
                unit = m.captured(1).toDouble() / m.captured(2).toDouble();
            continue;
        }
        // stream, dts, pts, duration, size, crc[, F=flags]
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < 6 || fields[0].trimmed() != QLatin1String("0"))
            continue;
        bool ok = false;
        const std::int64_t at = fields[2].trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        // Taken over every packet, not only keyframes, so a frame presented before the first
        // keyframe still sets zero. With a time base of 1/15360, a keyframe at 1024 and another
        // packet at 0, the keyframe is at 0.067 s.
        earliest = std::min(earliest, at);
        if (fields.size() == 6)
            pts.push_back(double(at));
    }
    std::vector<double> times;
    // Without a time base the ticks cannot become seconds, so the result is empty.
    if (unit <= 0.0)
        return times;
    for (double at : pts)
        times.push_back((at - double(earliest)) * unit);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::vector<double> keyframeTimes(const QString &ffmpegPath, const QString &videoPath)
{
    const ToolRunResult run = runToolAndReadOutput(ffmpegPath, keyframeListingArguments(videoPath));
    return run.ok() ? parseKeyframeTimes(run.output) : std::vector<double>();
}

double keyframeAtOrBefore(const std::vector<double> &keyframes, double seconds)
{
    if (keyframes.empty())
        return 0.0;
    // The margin lets 1.9999999 still find a keyframe at 2.0. For keyframes 0, 2, 4 and 3.5
    // seconds, the search stops at 4 and the one before it, 2, is returned.
    auto after = std::upper_bound(keyframes.begin(), keyframes.end(), seconds + 1e-6);
    return after == keyframes.begin() ? keyframes.front() : *(after - 1);
}
