#pragma once

#include "job/RenderOptions.h"
#include "job/Segments.h"

#include <QString>

#include <atomic>
#include <cstdint>

// mirlonda-render --join: the segments of one video, rendered by separate
// tasks, made into one result. The picture is copied as it is, every
// segment with its exact duration, so the frames and their timestamps are
// those of a single run; the source's sound, of the same range as the
// render's, is encoded once under the whole (segments carry none, so no
// encoder priming shifts the picture at a joint). The result takes its
// name only when it is complete, as a render's does.
struct SegmentJoinResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    std::int64_t frames = 0;
    double fps = 0.0;
};
// `options.inputs` are the source, then the segments in order.
SegmentJoinResult joinSegments(const QString &ffmpegPath, const QString &ffprobePath, const RenderOptions &options,
                               const std::atomic<bool> *cancel);

// What the media prober (ffprobe, beside ffmpeg) says of one segment file.
segments::SegmentFacts probeSegment(const QString &ffprobePath, const QString &path);
