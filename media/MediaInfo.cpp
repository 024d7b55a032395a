/*
 * Turns ffprobe's JSON report on a media file into checked stream, chapter and tag data, and picks
 * the picture stream to work on. parseMediaInfo reads the report, with readStream handling each
 * stream; numbers pass through small readers that turn missing, malformed or out-of-range values
 * into 0, which then means unknown. chooseVideoStream selects from the parsed streams,
 * videoStreamMap makes an ffmpeg option of that choice, and mediaStreamsOf condenses the result,
 * including the chosen picture's colours. Nothing here runs a tool; mediaInfoArguments only lists
 * the arguments that produce such a report.
 */
#include "media/MediaInfo.h"

#include "media/ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// A count within [0, limit], from a JSON number or a decimal text; 0 otherwise.
std::int64_t boundedInteger(const QJsonValue &v, std::int64_t limit)
{
    // NaN stands for "no number found": every JSON type not handled below falls through to the
    // finite check and gives 0.
    double d = std::numeric_limits<double>::quiet_NaN();
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        const std::optional<std::int64_t> n = parseBoundedCount(v.toString(), 0);
        // parseBoundedCount stops at the first character that is not a digit, so the lengths are
        // compared: "300" passes, while "300x" and "0300" do not.
        if (n && v.toString().trimmed().size() == QString::number(*n).size())
            d = double(*n);
    }
    // Checked before the cast, since converting a double outside the integer's range is undefined.
    if (!std::isfinite(d) || d < 0 || d > double(limit))
        return 0;
    return std::int64_t(d);
}

// Seconds within [0, kMaxMediaSeconds] from a decimal text ("2.000000") or a
// JSON number; 0 otherwise. "N/A" and the like read as unknown.
double boundedSeconds(const QJsonValue &v)
{
    double d = std::numeric_limits<double>::quiet_NaN();
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0.0;
    }
    return std::isfinite(d) && d >= 0 && d <= kMaxMediaSeconds ? d : 0.0;
}

// A start time may be negative (an edit list that drops priming samples).
double boundedStart(const QJsonValue &v)
{
    bool ok = false;
    const double d = v.isDouble() ? v.toDouble() : v.toString().trimmed().toDouble(&ok);
    if (!v.isDouble() && !ok)
        return 0.0;
    return std::isfinite(d) && std::abs(d) <= kMaxMediaSeconds ? d : 0.0;
}

// "HH:MM:SS.fraction", as Matroska's DURATION tag; 0 when it is not that.
double clockSeconds(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return 0.0;
    const std::optional<std::int64_t> h = parseBoundedCount(parts[0], 0, 6);
    const std::optional<std::int64_t> m = parseBoundedCount(parts[1], 0, 2);
    bool ok = false;
    const double s = parts[2].toDouble(&ok);
    if (!h || !m || parts[0].trimmed().size() > 6 || !ok || !std::isfinite(s) || s < 0 || s >= 60 || *m >= 60)
        return 0.0;
    // "00:01:30.500000000" gives 0 + 60 + 30.5 = 90.5 seconds.
    const double total = double(*h) * 3600.0 + double(*m) * 60.0 + s;
    return total <= kMaxMediaSeconds ? total : 0.0;
}

double rateOf(const QJsonValue &v)
{
    // "30000/1001" gives about 29.97. "0/0", which ffprobe writes for a rate it does not know, is
    // no ratio to parseRatio and gives 0.
    const auto r = parseRatio(v.toString(), QLatin1Char('/'));
    if (!r)
        return 0.0;
    const double rate = double(r->first) / double(r->second);
    return std::isfinite(rate) && rate > 0 && rate <= kMaxFrameRate ? rate : 0.0;
}

QString tagOf(const QJsonObject &tags, const char *name)
{
    // Tag names differ in case between containers ("DURATION", "duration").
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value().toString();
    return {};
}

StreamInfo::Kind kindOf(const QString &type)
{
    if (type == QLatin1String("video"))
        return StreamInfo::Kind::Video;
    if (type == QLatin1String("audio"))
        return StreamInfo::Kind::Audio;
    if (type == QLatin1String("subtitle"))
        return StreamInfo::Kind::Subtitle;
    if (type == QLatin1String("data"))
        return StreamInfo::Kind::Data;
    if (type == QLatin1String("attachment"))
        return StreamInfo::Kind::Attachment;
    return StreamInfo::Kind::Other;
}

// A turn to the nearest quarter, as -90, 0, 90 or 180.
int quarterTurn(double degrees)
{
    // The second remainder is needed because % keeps the sign in C++: -90 gives -1, then 3, and
    // comes back as -90. 270 also gives 3 and so -90; -180 and 180 both give 180.
    const long quarters = ((std::lround(degrees / 90.0) % 4) + 4) % 4;
    return quarters == 3 ? -90 : int(quarters) * 90;
}

// The turn of the display matrix, to the nearest quarter.
int rotationOf(const QJsonObject &stream)
{
    for (const QJsonValue &side : stream.value(QLatin1String("side_data_list")).toArray()) {
        const QJsonValue r = side.toObject().value(QLatin1String("rotation"));
        // Side data of other kinds has no rotation and is passed over; the first usable entry
        // decides, and the "rotate" tag is not looked at then.
        if (!r.isDouble() || !std::isfinite(r.toDouble()) || std::abs(r.toDouble()) > 360.0)
            continue;
        return quarterTurn(r.toDouble());
    }
    // Older files keep the turn in a "rotate" tag.
    const QString tag = tagOf(stream.value(QLatin1String("tags")).toObject(), "rotate");
    bool ok = false;
    const int degrees = tag.toInt(&ok);
    return ok && std::abs(degrees) <= 360 ? quarterTurn(degrees) : 0;
}

StreamInfo readStream(const QJsonObject &s)
{
    StreamInfo info;
    info.index = int(boundedInteger(s.value(QLatin1String("index")), 1 << 20));
    // boundedInteger gives 0 for a missing index, but 0 is a real stream. -1 marks it instead, and
    // chooseVideoStream leaves such a stream out.
    if (!s.value(QLatin1String("index")).isDouble())
        info.index = -1;
    info.kind = kindOf(s.value(QLatin1String("codec_type")).toString());
    info.codec = s.value(QLatin1String("codec_name")).toString();
    const QJsonObject tags = s.value(QLatin1String("tags")).toObject();
    info.language = tagOf(tags, "language");
    info.title = tagOf(tags, "title");
    const QJsonObject disposition = s.value(QLatin1String("disposition")).toObject();
    const auto flag = [&](const char *name) { return disposition.value(QLatin1String(name)).toInt() != 0; };
    info.isDefault = flag("default");
    info.attachedPicture = flag("attached_pic");
    info.stillImage = flag("still_image");
    info.forced = flag("forced");
    info.startSeconds = boundedStart(s.value(QLatin1String("start_time")));
    info.durationSeconds = boundedSeconds(s.value(QLatin1String("duration")));
    // Matroska often has no duration field for a stream and keeps it in a DURATION tag, written as
    // a clock time.
    if (info.durationSeconds <= 0)
        info.durationSeconds = clockSeconds(tagOf(tags, "DURATION"));
    info.frames = boundedInteger(s.value(QLatin1String("nb_frames")), kMaxMediaFrames);

    if (info.kind == StreamInfo::Kind::Video) {
        info.width = int(boundedInteger(s.value(QLatin1String("width")), kMaxPictureEdge));
        info.height = int(boundedInteger(s.value(QLatin1String("height")), kMaxPictureEdge));
        // An unknown ratio such as "0:1" fails parseRatio and leaves the fields at their defaults.
        // The bound of 65536 on each side also keeps the casts to int in range.
        if (const auto sar = parseRatio(s.value(QLatin1String("sample_aspect_ratio")).toString(), QLatin1Char(':'));
            sar && sar->first <= 1 << 16 && sar->second <= 1 << 16) {
            info.sarNum = int(sar->first);
            info.sarDen = int(sar->second);
        }
        info.rotationDegrees = rotationOf(s);
        info.averageFrameRate = rateOf(s.value(QLatin1String("avg_frame_rate")));
        info.baseFrameRate = rateOf(s.value(QLatin1String("r_frame_rate")));
        info.pixelFormat = s.value(QLatin1String("pix_fmt")).toString();
        // ffprobe's words for "not told" become empty, which colourPlan treats as untagged;
        // "unknown" kept as a range would stop a yuvj format from being read as full range.
        auto tag = [&](const char *key) {
            const QString v = s.value(QLatin1String(key)).toString();
            return v == QLatin1String("unknown") || v == QLatin1String("reserved") ? QString() : v;
        };
        info.colour.space = tag("color_space");
        info.colour.primaries = tag("color_primaries");
        info.colour.transfer = tag("color_transfer");
        info.colour.range = tag("color_range");
        // The pixel format and height are copied in because colourPlan gets only the colour tags
        // and needs both for its defaults.
        info.colour.pixelFormat = info.pixelFormat;
        info.colour.height = info.height;
        // ffprobe gives the bit depth as text, and not for every codec.
        const int bits = int(boundedInteger(s.value(QLatin1String("bits_per_raw_sample")), 64));
        const bool deep = info.pixelFormat.contains(QLatin1String("10")) || info.pixelFormat.contains(QLatin1String("12"))
                          || info.pixelFormat.contains(QLatin1String("16"));
        // A reported depth is taken as it is. Without one, a deep format counts as 10 whatever its
        // name says, so yuv420p12le gives 10 too; colourPlan only asks whether the depth is above
        // 8.
        info.colour.bitsPerSample = bits > 0 ? bits : deep ? 10 : 8;
    } else if (info.kind == StreamInfo::Kind::Audio) {
        info.channels = int(boundedInteger(s.value(QLatin1String("channels")), 1024));
        info.sampleRate = int(boundedInteger(s.value(QLatin1String("sample_rate")), 10'000'000));
        info.channelLayout = s.value(QLatin1String("channel_layout")).toString();
    }
    return info;
}

} // namespace

// Searches by the index ffprobe reported, not by position in the list. The pointer goes into this
// object's own list and must not outlive it or a change to it.
const StreamInfo *MediaInfo::stream(int index) const
{
    for (const StreamInfo &s : streams)
        if (s.index == index)
            return &s;
    return nullptr;
}

// The pointers are into `streams`, in file order, and hold only while that list is left alone.
QList<const StreamInfo *> MediaInfo::streamsOf(StreamInfo::Kind kind) const
{
    QList<const StreamInfo *> found;
    for (const StreamInfo &s : streams)
        if (s.kind == kind)
            found << &s;
    return found;
}

// Reads digits after optional spaces and stops at the first other character, so "12abc" gives 12;
// callers that want the whole text to be a number compare lengths themselves. Leading zeros count
// towards maxDigits.
std::optional<std::int64_t> parseBoundedCount(QStringView text, qsizetype from, int maxDigits)
{
    qsizetype i = std::max<qsizetype>(0, from);
    while (i < text.size() && text[i] == u' ')
        ++i;
    std::int64_t n = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Too many digits is a failure, not a cut-off value. Up to 18 digits always fit in 64
        // bits; a larger limit could let n overflow.
        if (++digits > maxDigits)
            return std::nullopt;
        n = n * 10 + (text[i].unicode() - u'0');
    }
    // No digits at all is told apart from a real "0".
    if (digits == 0)
        return std::nullopt;
    return n;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseRatio(const QString &text, QChar separator)
{
    const QStringList parts = text.trimmed().split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<std::int64_t> num = parseBoundedCount(parts[0], 0, 12);
    const std::optional<std::int64_t> den = parseBoundedCount(parts[1], 0, 12);
    // Both sides must be above zero, so callers can divide by the second. Comparing lengths
    // refuses trailing text and leading zeros: "25/1" passes, "25x/1" and "025/1" do not.
    if (!num || !den || *num <= 0 || *den <= 0 || parts[0].trimmed().size() != QString::number(*num).size()
        || parts[1].trimmed().size() != QString::number(*den).size())
        return std::nullopt;
    return std::make_pair(*num, *den);
}

MediaInfo parseMediaInfo(const QByteArray &json)
{
    MediaInfo info;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) {
        info.error = QStringLiteral("ffprobe gave no report it could be understood by (%1)").arg(parseError.errorString());
        return info;
    }
    const QJsonObject root = document.object();
    // Looked at before the format, so a file ffprobe could not open is reported with ffprobe's own
    // message and code rather than as a missing description.
    if (root.contains(QLatin1String("error"))) {
        const QJsonObject error = root.value(QLatin1String("error")).toObject();
        info.error = error.value(QLatin1String("string")).toString();
        info.errorCode = error.value(QLatin1String("code")).toInt();
        if (info.error.isEmpty())
            info.error = QStringLiteral("ffprobe could not read it");
        return info;
    }
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    if (format.isEmpty()) {
        info.error = QStringLiteral("ffprobe gave no description of the file");
        return info;
    }
    // Set only once a format description is found; the returns above all leave an error text
    // instead.
    info.opened = true;
    info.formatName = format.value(QLatin1String("format_name")).toString();
    info.durationSeconds = boundedSeconds(format.value(QLatin1String("duration")));
    info.startSeconds = boundedStart(format.value(QLatin1String("start_time")));
    const QJsonObject tags = format.value(QLatin1String("tags")).toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it)
        info.tags.insert(it.key(), it.value().toString());
    // A report without streams or chapters gives empty arrays here, so the file still counts as
    // opened.
    for (const QJsonValue &s : root.value(QLatin1String("streams")).toArray())
        info.streams << readStream(s.toObject());
    for (const QJsonValue &c : root.value(QLatin1String("chapters")).toArray()) {
        const QJsonObject chapter = c.toObject();
        ChapterInfo ch;
        // Chapter times use the reader that allows negative values, and an unreadable time becomes
        // 0.
        ch.startSeconds = boundedStart(chapter.value(QLatin1String("start_time")));
        ch.endSeconds = boundedStart(chapter.value(QLatin1String("end_time")));
        ch.title = tagOf(chapter.value(QLatin1String("tags")).toObject(), "title");
        info.chapters << ch;
    }
    return info;
}

QStringList mediaInfoArguments(const QString &path)
{
    // "quiet" silences the log, while -show_error puts a failure into the JSON, where
    // parseMediaInfo finds it.
    return {QStringLiteral("-v"),           QStringLiteral("quiet"),        QStringLiteral("-show_error"),
            QStringLiteral("-of"),          QStringLiteral("json"),         QStringLiteral("-show_format"),
            QStringLiteral("-show_streams"), QStringLiteral("-show_chapters"), toolPathArgument(path)};
}

double streamSeconds(const MediaInfo &info, const StreamInfo &stream)
{
    // Falls back on the whole file's duration, so a stream without its own counts as being as long
    // as the file. The result is 0 when neither is known.
    return stream.durationSeconds > 0 ? stream.durationSeconds : info.durationSeconds;
}

// Narrows the streams in two steps, then takes the longest. Streams that isRealVideo refuses or
// that have no index are out from the start.
int chooseVideoStream(const MediaInfo &info)
{
    QList<const StreamInfo *> candidates;
    for (const StreamInfo &s : info.streams)
        if (s.isRealVideo() && s.index >= 0)
            candidates << &s;
    QList<const StreamInfo *> defaults;
    for (const StreamInfo *s : std::as_const(candidates))
        if (s->isDefault)
            defaults << s;
    // Default streams replace the candidates only when there are some; otherwise all real video
    // streams stay in the running, and a missing default flag rules nothing out.
    if (!defaults.isEmpty())
        candidates = defaults;
    const StreamInfo *chosen = nullptr;
    // The strict comparison keeps the earlier stream on a tie: lengths of 10, 60 and 60 seconds
    // give the second stream.
    for (const StreamInfo *s : std::as_const(candidates))
        if (!chosen || streamSeconds(info, *s) > streamSeconds(info, *chosen))
            chosen = s;
    return chosen ? chosen->index : -1;
}

QStringList videoStreamMap(int stream)
{
    if (stream < 0)
        return {};
    // The number is the stream's index among all streams of the first input, not among its video
    // streams: stream 2 gives "0:2". A negative one adds no option and leaves the choice to
    // ffmpeg.
    return {QStringLiteral("-map"), QStringLiteral("0:%1").arg(stream)};
}

MediaStreams mediaStreamsOf(const MediaInfo &info)
{
    MediaStreams m;
    m.ok = info.opened;
    m.error = info.error;
    m.formatName = info.formatName;
    m.title = info.tags.value(QStringLiteral("title"));
    m.creationTime = info.tags.value(QStringLiteral("creation_time"));
    m.chapters = int(info.chapters.size());
    // Indexed by the value of StreamInfo::Kind, so the order must follow that enum; a new kind
    // needs its entry here, or the lookup runs past the end.
    static const char *const types[] = {"video", "audio", "subtitle", "data", "attachment", ""};
    for (const StreamInfo &s : info.streams) {
        StreamEntry e;
        e.index = s.index;
        e.type = QString::fromLatin1(types[int(s.kind)]);
        e.codec = s.codec;
        e.language = s.language;
        e.title = s.title;
        e.isDefault = s.isDefault;
        e.forced = s.forced;
        e.attachedPicture = s.attachedPicture;
        m.streams << e;
    }
    // The colours come from the same stream chooseVideoStream gives the tools, so a plan made from
    // them fits the pictures that are decoded.
    if (const StreamInfo *picture = info.stream(chooseVideoStream(info)))
        m.colour = picture->colour;
    return m;
}
