#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <optional>

// One video rendered as N segments, each a separate task on any machine,
// and joined without re-encoding the picture: how the frames are shared
// out, the plan every task reads, the tag every segment carries, and the
// join's checks.
namespace segments {

// "K/N" (K from 0 to N-1), or "auto/N" where K comes from the task's
// environment (a Slurm array task, a Kubernetes indexed job).
struct SegmentSpec {
    int index = -1; // -1: from the environment
    int count = 0;
};
inline constexpr int kMaxSegments = 10000;
std::optional<SegmentSpec> parseSegmentSpec(const QString &text, QString *error);
// K of "auto/N": SLURM_ARRAY_TASK_ID, else JOB_COMPLETION_INDEX.
std::optional<int> indexFromEnvironment(const QProcessEnvironment &environment, int count, QString *error);

// Frames [first, end) of a video.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t count() const { return end - first; }
    bool operator==(const FrameRange &) const = default;
};
// Segment k of n of `frames` frames: floor(k*F/n) to floor((k+1)*F/n) - 1.
FrameRange segmentFrames(int k, int n, std::int64_t frames);

// What the launcher works out once and every task reads: the range the
// render keeps, and the count of frames on its constant-rate grid that the
// boundaries are placed by. The count is the render's estimate from the
// range's length and the rate, made without reading the film: every task
// takes the boundaries from the same plan, so they meet exactly, and the
// last segment renders to the end of the range, however many frames that
// turns out to be.
struct Plan {
    QString source;               // absolute
    double fps = 0.0;             // the rate the render decodes at
    double startSeconds = 0.0;    // the kept range, as the render seeks it
    double durationSeconds = 0.0; // <= 0: to the end
    std::int64_t frames = 0;      // F
    int segments = 0;             // N
    bool operator==(const Plan &) const = default;
};
QByteArray planJson(const Plan &plan);
std::optional<Plan> parsePlan(const QByteArray &json, QString *error);
std::optional<Plan> readPlan(const QString &path, QString *error);
// The plan's file name in a work folder.
inline constexpr const char *kPlanFileName = "plan.json";

// Where a segment's decoder seeks so that its first frame is frame `first`
// of the plan's range: kSeekLeadFrames (StreamRender.h) before that frame of
// the source (a constant-rate source; the range starts at the first frame at
// or after its start, as keepRange puts it). The first segment of a range
// that starts at 0 seeks nowhere, as a single run does.
double segmentSeekSeconds(const Plan &plan, std::int64_t first);
// The frames of the plan's range, counted from its first, as a single run
// keeps them: those before the range's end; nothing when it runs to the end
// of the video.
std::optional<std::int64_t> rangeFrameCount(const Plan &plan);

// The tag each segment carries in its container ("comment"), so that the
// join can check what it is given without the plan.
struct SegmentTag {
    int index = 0, count = 0;
    FrameRange range;
    std::int64_t frames = 0; // F
    bool operator==(const SegmentTag &) const = default;
};
QString segmentTagText(const SegmentTag &tag);
std::optional<SegmentTag> parseSegmentTag(const QString &text);

// What the join learns of one segment file.
struct SegmentFacts {
    QString path;
    bool readable = false;
    std::int64_t frames = 0; // video packets
    bool startsWithKeyframe = false;
    std::optional<SegmentTag> tag;
};
// Why the segments, in the order given, cannot be joined into one whole
// video; empty when they can: every one readable and tagged, all of one
// split of the same frame count, each exactly once and in order, each but
// the last as long as its range (the last has at least one frame), each
// starting on a keyframe. The message names the segment at fault.
QString joinProblem(const QList<SegmentFacts> &segments);

// The concat demuxer's list: every segment with its exact duration, so the
// joined picture's timestamps are those of one run.
QByteArray concatList(const QList<SegmentFacts> &segments, double fps);

} // namespace segments
