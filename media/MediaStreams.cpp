/*
 * Asks ffprobe what a file holds and hands the answer back as MediaStreams. Both the arguments and
 * the reading of the JSON are passed on to the MediaInfo functions, so the two descriptions of a
 * file cannot drift apart.
 */
#include "media/MediaStreams.h"

#include "media/MediaInfo.h"
#include "media/ToolRun.h"

QList<StreamEntry> MediaStreams::ofType(const QString &type) const
{
    QList<StreamEntry> found;
    for (const StreamEntry &s : streams)
        if (s.type == type)
            found << s;
    return found;
}

bool MediaStreams::isImageSubtitle(const QString &codec)
{
    static const QStringList pictures = {QStringLiteral("dvd_subtitle"), QStringLiteral("hdmv_pgs_subtitle"),
                                         QStringLiteral("dvb_subtitle"), QStringLiteral("xsub"),
                                         QStringLiteral("dvb_teletext")};
    return pictures.contains(codec);
}

QStringList mediaStreamsArguments(const QString &path) { return mediaInfoArguments(path); }

// One reading of ffprobe's report for every use: the description's.
MediaStreams parseMediaStreams(const QByteArray &json) { return mediaStreamsOf(parseMediaInfo(json)); }

MediaStreams probeMediaStreams(const QString &ffprobePath, const QString &path)
{
    if (ffprobePath.isEmpty()) {
        MediaStreams m;
        m.error = QStringLiteral("ffprobe was not found");
        return m;
    }
    const ToolRunResult run =
        runToolAndReadOutput(ffprobePath, mediaStreamsArguments(path), kToolReadTimeLimitMs, nullptr, ToolOutput::OutputOnly);
    MediaStreams m = parseMediaStreams(run.output.toUtf8());
    // The output is parsed before the run is judged, so a report's own error text comes first. The
    // run's words fill in when it gave none, and a failed run clears ok even if its output parsed.
    if (!run.ok()) {
        m.ok = false;
        if (m.error.isEmpty())
            m.error = run.started ? run.endText() : run.startError;
    }
    return m;
}
