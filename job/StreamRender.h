#pragma once

#include "base/Problem.h"
#include "base/SystemMemory.h"
#include "job/Encoding.h"
#include "media/ColourSpace.h"
#include "media/MediaStreams.h"
#include "settings/NodeImageInformation.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// One video rendered as a stream: one media tool decodes the source to raw
// frames on a pipe, a small pool of workers puts every frame through the
// frame effect chain, and a second media tool encodes the frames, in order,
// from a pipe to H.264 with the source's sound. No frame files or
// intermediate videos are written; at most a few frames are held in memory.
struct StreamRenderJob {
    QString ffmpegPath;
    QString inputPath;
    QString outputPath;          // the final name; written under a temporary name first, except where it
                                 // cannot be (standard output "-", a fifo, a device): written there directly
    int width = 0, height = 0;   // the frame size as decoded (turned upright)
    int sarNum = 1, sarDen = 1;  // the shape of its pixels, kept in the result
    float fps = 0.0f;            // the source's frame rate
    int videoStream = -1;        // the picture stream to read (chooseVideoStream), -1: the first
    double videoSeconds = 0.0;   // its own length, what the frames are counted against
    bool hasAudio = false;
    // What the source carries besides its picture (its tracks, chapters and
    // metadata are kept as far as the format allows), and how its colours
    // are read and written.
    MediaStreams streams;
    ColourPlan colour = colourPlan({});
    encoding::OutputFormat format;
    double startSeconds = 0.0;   // the kept range; duration <= 0 keeps all to the end
    double durationSeconds = 0.0;
    NodeImageInformation settings;
    encoding::EncoderSettings encoder;
    int jobs = 0;                // workers, 0: as streamBudget() gives them
    int threads = 0;             // CPUs shared out among the workers, 0: effects::availableCpus()
    bool overwrite = false;      // replace an existing file at outputPath
    std::int64_t expectedFrames = 0; // what the range should give; fewer (by more than a frame or so) fails
    std::int64_t memoryBudget = 0; // bytes the job may use; 0: memoryBudget() (the control group's limit, else the memory)
    std::int64_t frameLimit = 0; // at most this many frames from the start (0: the whole range)
    bool videoOnly = false;      // the picture alone (a segment, whose sound the join adds)
    bool decoderMakesRgb = false; // the decoder converts to RGB even where the workers could (see DecodedFrames)
    QString comment;             // the result's "comment" tag, when not empty
    const std::atomic<bool> *cancel = nullptr;
    // Called now and then from the calling thread with the frames written.
    std::function<void(std::int64_t framesDone)> onProgress;
};

struct StreamRenderResult {
    bool ok = false;
    bool cancelled = false;
    QString error;               // why it failed, with the tool's last lines
    std::int64_t frames = 0;
};

// Renders the job; blocks until done, failed or cancelled. On anything but
// success no file is left under either name and no child process remains.
StreamRenderResult streamRender(const StreamRenderJob &job);

// How a stream shares out the CPUs the process may use and the memory of
// the frames in flight. Filtering whole frames side by side is faster than
// splitting each frame's rows over threads (no hand-over between the
// stages), but every frame in flight holds the effect's working images: so
// as many workers as the CPUs and a fixed byte budget allow, and the CPUs
// left over split each frame's rows. The queue between the tools holds a
// few raw frames more on either side.
struct StreamBudget {
    int workers = 1;         // frames filtered at once
    int threadsPerFrame = 1; // threads each frame's effect may use
    int queueFrames = 1;     // raw frames the decoder may be ahead of the encoder
};
// The bytes the frames in flight may hold: the workers' working images and
// the raw frames queued.
inline constexpr std::int64_t kFramesInFlightBytes = std::int64_t(768) << 20;
// What the effect holds for one frame in flight, per pixel (measured: about
// 70 MB at 1080p).
inline constexpr std::int64_t kEffectBytesPerPixel = 36;
// `workers` > 0 is asked for and kept; `cpus` is what the process may use.
// With `memoryBytes` > 0 (the memory budget), no more workers than the
// frames in flight and the two tools fit in it (at least one: whether one
// fits is memoryNeeded's question).
StreamBudget streamBudget(int width, int height, int cpus, int workers = 0, std::int64_t memoryBytes = 0);

// The memory a stream of width x height frames needs, all in: the two
// tools as they are run for that size on `cpus` CPUs (their frame threads
// and the encoder's lookahead bounded for big frames), `workers` frames in
// flight with their share of the queue, and the program itself. Measured at
// 4K and 8K (tree peaks of 2.5 and 4.0 GB with one worker) and kept a
// little above them.
std::int64_t memoryNeeded(int width, int height, int cpus, int workers = 1);
// The memory of the decoder and of the encoder alone.
std::int64_t toolsMemoryNeeded(int width, int height, int cpus);
// What one frame in flight holds in this program, with its share of the queue.
std::int64_t frameInFlightBytes(int width, int height);
// ProblemCode::TooLittleMemory when not even one frame in flight fits in
// `budget`; none otherwise.
std::optional<Problem> memoryProblem(int width, int height, int cpus, const MemoryBudget &budget);
// Frames filtered at once for a 1080p frame on the CPUs this process may use.
int defaultWorkerCount();

using encoding::frameRateText;
// Keeps startPercent to endPercent of a source of `sourceSeconds` in `job`
// (its fps set): the frames at or after the start and before the end. Both
// are put just before a frame: the start before the first kept frame, so it
// is not doubled onto the constant-rate grid (a frame more than a tenth of a
// frame after the seek point would be), and the end before the first frame
// not kept, so no frame sits on it to be kept or not by rounding.
void keepRange(StreamRenderJob &job, double sourceSeconds, double startPercent, double endPercent);
// How far before the first kept frame a seek lands, in frames.
inline constexpr double kSeekLeadFrames = 0.05;
// The frames the decoder gives before a job's first frame, only for the
// frames after them to be steadied by (effects/TemporalSteadying.h): a job
// that starts inside the video (a trim, a segment) sees its first frame as
// a whole render would. As many as the steadying reads, or the frames
// before the start where there are fewer.
int leadFrameCount(const StreamRenderJob &job);

// How the decoder's raw frames become the RGB32 pictures the look works on.
// Where the source is 8-bit planar YUV in BT.601 or BT.709 (colourPlan's
// sourceYuv) of a size the conversion takes, the decoder hands over its own
// pictures and the worker that takes a frame converts it: the decoder's
// single filter thread then no longer holds up the stream, and fewer bytes
// cross the pipe. Otherwise the decoder makes the RGB itself (bgra), with
// the plan's decodeFilter.
struct DecodedFrames {
    int width = 0, height = 0;
    std::optional<YuvFormat> yuv; // none: bgra from the decoder
    QString pixelFormat;          // the decoder's -pix_fmt
    std::size_t frameBytes() const;
    // The picture of `frame` (frameBytes() bytes): for bgra the frame's own
    // bytes, borrowed; for YUV converted into *buffer (kept from frame to
    // frame), on up to `threads` threads.
    QImage picture(const QByteArray &frame, QImage *buffer, int threads) const;
};
DecodedFrames decodedFrames(const StreamRenderJob &job);

// The frames a job yields, estimated from its range and rate: the part of
// the range that the picture stream (of `videoSeconds`, 0 when unknown)
// covers, so a picture that ends before its sound is complete.
std::int64_t expectedFrameCount(const StreamRenderJob &job, double videoSeconds);
// The argument lists of the two tools.
QStringList decodeArguments(const StreamRenderJob &job);
// `seekable`: false for a device or pipe, which gets its MP4 or MOV written without seeking back.
QStringList encodeArguments(const StreamRenderJob &job, const QString &temporaryPath, bool seekable = true);
// The source as the encoder reads it for everything but the picture: the
// job's range of it. Whatever writes a job's other tracks (the stream, or
// the join of its segments) reads them from here.
QStringList sourceInputArguments(const StreamRenderJob &job);
