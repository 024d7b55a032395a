/*
 * Holds the arithmetic and the text formats that let separate runs render shares of one video and
 * be joined later. segmentFrames() is the one rule for the split: a tag is believed only if its
 * range equals what that rule gives, and joinProblem() measures segments against the same range. A
 * plan travels as JSON through planJson() and readPlan(), so the runs can agree on frame rate,
 * range and count. No state is kept between calls. Parsers return nothing on bad input and, apart
 * from parseSegmentTag(), explain why through their error pointer, which must not be null.
 */
#include "job/Segments.h"

#include "job/StreamRender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace segments {

namespace {

// Both bounds are allowed values, and spaces around the number are ignored. On failure *out keeps
// its old value.
bool parseBoundedInt(const QString &text, int low, int high, int *out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

} // namespace

// N is read before K because it sets K's upper bound. "2/8" gives index 2 of 8, while "8/8" is
// refused, the last segment being 7.
std::optional<SegmentSpec> parseSegmentSpec(const QString &text, QString *error)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    SegmentSpec share;
    // The size test comes first so that parts[1] is read only when it exists.
    if (parts.size() != 2 || !parseBoundedInt(parts[1], 1, kMaxSegments, &share.count)) {
        *error = QStringLiteral("--segment expects K/N or auto/N with N from 1 to %1, like 2/8, not \"%2\"")
                     .arg(kMaxSegments)
                     .arg(text);
        return std::nullopt;
    }
    // The index keeps its default here; indexFromEnvironment() is the function that finds it for a
    // given count.
    if (parts[0] == QLatin1String("auto"))
        return share;
    if (!parseBoundedInt(parts[0], 0, share.count - 1, &share.index)) {
        *error = QStringLiteral("--segment %1: K must be from 0 to %2 (segments count from 0)").arg(text).arg(share.count - 1);
        return std::nullopt;
    }
    return share;
}

// The first variable that is set decides, in the order listed. If its value is out of range the
// call fails and does not try the next one, since a wrong guess would render the wrong share.
std::optional<int> indexFromEnvironment(const QProcessEnvironment &environment, int count, QString *error)
{
    for (const char *name : {"SLURM_ARRAY_TASK_ID", "JOB_COMPLETION_INDEX"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (value.isEmpty())
            continue;
        int k = 0;
        if (!parseBoundedInt(value, 0, count - 1, &k)) {
            *error = QStringLiteral("--segment auto/%1: %2 is \"%3\", not a segment from 0 to %4")
                         .arg(count)
                         .arg(QString::fromLatin1(name), value)
                         .arg(count - 1);
            return std::nullopt;
        }
        return k;
    }
    *error = QStringLiteral("--segment auto/%1 takes the segment from SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX, "
                            "and neither is set; give the segment as K/%1")
                 .arg(count);
    return std::nullopt;
}

// Each share ends where the next begins, as both use the same formula, so there are no gaps or
// overlaps. 10 frames in 3 segments give 0-3, 3-6 and 6-10, the end not included. Multiplying
// before dividing spreads the remainder. With fewer frames than segments some shares are empty: 2
// frames in 3 give 0-0, 0-1 and 1-2.
FrameRange segmentFrames(int k, int n, std::int64_t frames)
{
    if (n <= 0 || k < 0 || k >= n || frames <= 0)
        return {};
    // F stays far below 2^63 / N for any film (N <= 10000).
    return {std::int64_t(k) * frames / n, std::int64_t(k + 1) * frames / n};
}

// The key names here must match those in parsePlan().
QByteArray planJson(const Plan &plan)
{
    QJsonObject o;
    o[QStringLiteral("source")] = plan.source;
    o[QStringLiteral("fps")] = plan.fps;
    o[QStringLiteral("start_seconds")] = plan.startSeconds;
    o[QStringLiteral("duration_seconds")] = plan.durationSeconds;
    o[QStringLiteral("frames")] = double(plan.frames);
    o[QStringLiteral("segments")] = plan.segments;
    return QJsonDocument(o).toJson();
}

// A missing key reads as an empty string or 0, and the checks below turn that into an error for
// the source, rate, frames and segments. A missing start or duration passes as 0. Comparisons such
// as !(fps > 0) are negated so that NaN fails too.
std::optional<Plan> parsePlan(const QByteArray &json, QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("the plan is not a JSON object (%1)").arg(parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    Plan plan;
    plan.source = o.value(QStringLiteral("source")).toString();
    plan.fps = o.value(QStringLiteral("fps")).toDouble();
    plan.startSeconds = o.value(QStringLiteral("start_seconds")).toDouble();
    plan.durationSeconds = o.value(QStringLiteral("duration_seconds")).toDouble();
    const double frames = o.value(QStringLiteral("frames")).toDouble();
    plan.segments = o.value(QStringLiteral("segments")).toInt();
    // Doubles hold whole numbers exactly up to 2^53 frames.
    if (plan.source.isEmpty() || !(plan.fps > 0) || !std::isfinite(plan.fps) || !(plan.startSeconds >= 0)
        || !std::isfinite(plan.durationSeconds) || !(frames >= 1) || frames > 9.0e15 || frames != std::floor(frames)
        || plan.segments < 1 || plan.segments > kMaxSegments) {
        *error = QStringLiteral("the plan lacks a source, a frame rate, a frame count or a number of segments");
        return std::nullopt;
    }
    // The conversion is exact: the value has been shown to be whole and within the range of the
    // type.
    plan.frames = std::int64_t(frames);
    return plan;
}

std::optional<Plan> readPlan(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the plan %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString why;
    // Reads at most 1 MiB, so a huge file given by mistake is not loaded whole.
    std::optional<Plan> plan = parsePlan(file.read(1 << 20), &why);
    if (!plan)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return plan;
}

// Turns a frame number within the range into a seek time in the source. At 25 fps with a start of
// 2 s, frame 100 is source frame 50 + 100 = 150, so the seek goes to 6 s less kSeekLeadFrames /
// 25. The 1e-6 absorbs rounding: a product of 50.0000000001 stays frame 50 and does not become 51.
double segmentSeekSeconds(const Plan &plan, std::int64_t first)
{
    // The very start of the source needs no lead.
    if (first <= 0 && plan.startSeconds <= 0)
        return 0.0;
    // The first frame kept is the first at or after the seek point, and its
    // time from there is where the constant-rate grid puts it: a frame that
    // falls more than a tenth of a frame after a grid point is doubled. So
    // the seek lands just before the frame, by less than that.
    const double firstSourceFrame = std::ceil(plan.startSeconds * plan.fps - 1e-6);
    return std::max(0.0, (firstSourceFrame + double(first) - kSeekLeadFrames) / plan.fps);
}

// Counts the grid points from the start up to, but not including, the end of the range. At 25 fps
// a start of 1.01 s and a duration of 2 s give ceil(25.25) = 26 and ceil(75.25) = 76, so 50
// frames. Nothing is returned when the plan has no positive duration to count from.
std::optional<std::int64_t> rangeFrameCount(const Plan &plan)
{
    if (plan.durationSeconds <= 0)
        return std::nullopt;
    // Rounded the same way as in segmentSeekSeconds(), so that the count and the seek agree on the
    // first frame.
    const double first = std::ceil(plan.startSeconds * plan.fps - 1e-6);
    const double end = std::ceil((plan.startSeconds + plan.durationSeconds) * plan.fps - 1e-6);
    return std::max<std::int64_t>(0, std::int64_t(end - first));
}

// parseSegmentTag() matches this wording exactly, so the two must change together.
QString segmentTagText(const SegmentTag &tag)
{
    return QStringLiteral("mirlonda segment %1/%2 frames %3-%4 of %5")
        .arg(tag.index)
        .arg(tag.count)
        .arg(tag.range.first)
        .arg(tag.range.end)
        .arg(tag.frames);
}

// Accepts a tag only if its numbers agree with each other: "1/3 frames 3-6 of 10" passes, "1/3
// frames 3-7 of 10" does not. The digit limits in the pattern keep each captured number within its
// type.
std::optional<SegmentTag> parseSegmentTag(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^mirlonda segment (\d{1,5})/(\d{1,5}) frames (\d{1,16})-(\d{1,16}) of (\d{1,16})$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    SegmentTag tag;
    tag.index = m.captured(1).toInt();
    tag.count = m.captured(2).toInt();
    tag.range = {m.captured(3).toLongLong(), m.captured(4).toLongLong()};
    tag.frames = m.captured(5).toLongLong();
    if (tag.count < 1 || tag.count > kMaxSegments || tag.index >= tag.count
        || !(tag.range == segmentFrames(tag.index, tag.count, tag.frames)))
        return std::nullopt;
    return tag;
}

// Returns the first problem found, or an empty string when the segments can be joined. The first
// loop checks that each tag is present, so the second may dereference them freely.
QString joinProblem(const QList<SegmentFacts> &segments)
{
    if (segments.isEmpty())
        return QStringLiteral("no segments given");
    for (const SegmentFacts &s : segments) {
        if (!s.readable)
            return QStringLiteral("the segment %1 is missing or cannot be read").arg(s.path);
        if (!s.tag)
            return QStringLiteral("%1 is not a segment made by mirlonda-render --segment").arg(s.path);
    }
    // The first segment sets the split that the others must belong to.
    const SegmentTag &first = *segments.first().tag;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const SegmentFacts &s = segments[i];
        const SegmentTag &tag = *s.tag;
        if (tag.count != first.count || tag.frames != first.frames)
            return QStringLiteral("%1 belongs to another split (segment %2/%3 of %4 frames, not of %5/%6 frames)")
                .arg(s.path)
                .arg(tag.index)
                .arg(tag.count)
                .arg(tag.frames)
                .arg(first.count)
                .arg(first.frames);
        // The place in the list must equal the index. Given 0, 1, 3, place 2 holds index 3, so
        // segment 2 is missing; given 0, 1, 1, place 2 holds a lower index, so one is repeated or
        // misplaced.
        if (tag.index != int(i)) {
            if (tag.index < int(i))
                return QStringLiteral("%1 is segment %2, given again or out of order at place %3").arg(s.path).arg(tag.index).arg(i);
            return QStringLiteral("segment %1 of %2 is missing (%3, given in its place, is segment %4)")
                .arg(i)
                .arg(first.count)
                .arg(s.path)
                .arg(tag.index);
        }
        // The last one runs to the end of the range: at least its share's
        // first frame, however many after it.
        const bool last = tag.index == tag.count - 1;
        // Other segments must match their share exactly, since a missing or extra frame would
        // shift the picture after the joint.
        if (last ? s.frames < 1 : s.frames != tag.range.count())
            return QStringLiteral("the segment %1 has %2 frames where it should have %3 (frames %4 to %5): "
                                  "it is incomplete; render it again")
                .arg(s.path)
                .arg(s.frames)
                .arg(tag.range.count())
                .arg(tag.range.first)
                .arg(tag.range.end - 1);
        if (!s.startsWithKeyframe)
            return QStringLiteral("the segment %1 does not start on a keyframe, so it cannot be joined without re-encoding")
                .arg(s.path);
    }
    // The loop has proved that the indexes run 0, 1, 2 and so on, so only the tail can be absent
    // and the size is the first missing index. With 0, 1 and 2 of 4 given, segment 3 is named.
    if (segments.size() != first.count)
        return QStringLiteral("segment %1 of %2 is missing: %3 were given")
            .arg(segments.size())
            .arg(first.count)
            .arg(segments.size());
    return {};
}

// Expects fps above 0 and paths without line breaks. Paths are made absolute because the demuxer
// resolves relative ones against the list's folder, not the working directory.
QByteArray concatList(const QList<SegmentFacts> &segments, double fps)
{
    QByteArray list("ffconcat version 1.0\n");
    for (const SegmentFacts &s : segments) {
        // Quoted for the demuxer: a ' closes, \' gives one, then reopens.
        QByteArray path = QFile::encodeName(QFileInfo(s.path).absoluteFilePath());
        // A file named it's.mp4 ends as it'\''s.mp4 inside the outer quotes.
        path.replace('\'', "'\\''");
        list += "file '" + path + "'\n";
        // The stated duration places the start of the next segment: 100 frames at 25 fps give
        // 4.000000000. Nine decimals keep the rounding far below one frame.
        list += "duration " + QByteArray::number(double(s.frames) / fps, 'f', 9) + "\n";
    }
    return list;
}

} // namespace segments
