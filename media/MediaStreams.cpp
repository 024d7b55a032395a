#include "media/MediaStreams.h"

#include "media/ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

QStringList mediaStreamsArguments(const QString &path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            QStringLiteral("-show_entries"),
            QStringLiteral("format=format_name:format_tags=title,creation_time"
                           ":stream=index,codec_type,codec_name,height,pix_fmt,bits_per_raw_sample,"
                           "color_space,color_primaries,color_transfer,color_range"
                           ":stream_disposition=default,forced,attached_pic:stream_tags=language,title"
                           ":chapter=id"),
            toolPathArgument(path)};
}

MediaStreams parseMediaStreams(const QByteArray &json)
{
    MediaStreams m;
    // Error lines may come before the document: it is what lies between the
    // first brace and the last.
    const qsizetype open = json.indexOf('{'), close = json.lastIndexOf('}');
    QJsonParseError problem{};
    const QJsonDocument doc =
        open >= 0 && close > open ? QJsonDocument::fromJson(json.mid(open, close - open + 1), &problem) : QJsonDocument();
    if (!doc.isObject()) {
        m.error = QString::fromUtf8(json).trimmed();
        if (m.error.isEmpty())
            m.error = QStringLiteral("ffprobe gave no description");
        return m;
    }
    const QJsonObject top = doc.object();
    const QJsonObject format = top.value(QLatin1String("format")).toObject();
    const QJsonObject formatTags = format.value(QLatin1String("tags")).toObject();
    m.formatName = format.value(QLatin1String("format_name")).toString();
    m.title = formatTags.value(QLatin1String("title")).toString();
    m.creationTime = formatTags.value(QLatin1String("creation_time")).toString();
    m.chapters = int(top.value(QLatin1String("chapters")).toArray().size());
    bool colourFound = false;
    for (const QJsonValue &value : top.value(QLatin1String("streams")).toArray()) {
        const QJsonObject s = value.toObject();
        const QJsonObject disposition = s.value(QLatin1String("disposition")).toObject();
        const QJsonObject tags = s.value(QLatin1String("tags")).toObject();
        StreamEntry e;
        e.index = s.value(QLatin1String("index")).toInt();
        e.type = s.value(QLatin1String("codec_type")).toString();
        e.codec = s.value(QLatin1String("codec_name")).toString();
        e.language = tags.value(QLatin1String("language")).toString();
        e.title = tags.value(QLatin1String("title")).toString();
        e.isDefault = disposition.value(QLatin1String("default")).toInt() != 0;
        e.forced = disposition.value(QLatin1String("forced")).toInt() != 0;
        e.attachedPicture = disposition.value(QLatin1String("attached_pic")).toInt() != 0;
        m.streams << e;
        if (!colourFound && e.type == QLatin1String("video") && !e.attachedPicture) {
            colourFound = true;
            auto tag = [&](const char *key) {
                const QString v = s.value(QLatin1String(key)).toString();
                return v == QLatin1String("unknown") || v == QLatin1String("reserved") ? QString() : v;
            };
            m.colour.space = tag("color_space");
            m.colour.primaries = tag("color_primaries");
            m.colour.transfer = tag("color_transfer");
            m.colour.range = tag("color_range");
            m.colour.pixelFormat = s.value(QLatin1String("pix_fmt")).toString();
            m.colour.height = s.value(QLatin1String("height")).toInt();
            // ffprobe gives the bit depth as text, and not for every codec.
            const int bits = s.value(QLatin1String("bits_per_raw_sample")).toString().toInt();
            const bool deep = m.colour.pixelFormat.contains(QLatin1String("10")) ||
                              m.colour.pixelFormat.contains(QLatin1String("12")) ||
                              m.colour.pixelFormat.contains(QLatin1String("16"));
            m.colour.bitsPerSample = bits > 0 ? bits : deep ? 10 : 8;
        }
    }
    m.ok = true;
    return m;
}

MediaStreams probeMediaStreams(const QString &ffprobePath, const QString &path)
{
    if (ffprobePath.isEmpty()) {
        MediaStreams m;
        m.error = QStringLiteral("ffprobe was not found");
        return m;
    }
    const ToolRunResult run = runToolAndReadOutput(ffprobePath, mediaStreamsArguments(path));
    MediaStreams m = parseMediaStreams(run.output.toUtf8());
    if (!run.ok()) {
        m.ok = false;
        m.error = run.started ? run.errorLines(4) : run.startError;
    }
    return m;
}
