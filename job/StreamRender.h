#pragma once

#include "job/Encoding.h"
#include "settings/NodeImageInformation.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

// One video rendered as a stream: one media tool decodes the source to raw
// frames on a pipe, a small pool of workers puts every frame through the
// frame effect chain, and a second media tool encodes the frames, in order,
// from a pipe to H.264 with the source's sound. No frame files or
// intermediate videos are written; at most a few frames are held in memory.
struct StreamRenderJob {
    QString ffmpegPath;
    QString inputPath;
    QString outputPath;          // the final name; written under a temporary name first
    int width = 0, height = 0;   // the frame size as decoded (turned upright)
    int sarNum = 1, sarDen = 1;  // the shape of its pixels, kept in the result
    float fps = 0.0f;            // the source's frame rate
    bool hasAudio = false;
    double startSeconds = 0.0;   // the kept range; duration <= 0 keeps all to the end
    double durationSeconds = 0.0;
    NodeImageInformation settings;
    encoding::EncoderSettings encoder;
    int jobs = 0;                // workers, 0: defaultWorkerCount()
    int threads = 0;             // CPUs shared out among the workers, 0: effects::availableCpus()
    bool overwrite = false;      // replace an existing file at outputPath
    std::int64_t expectedFrames = 0; // what the range should give; fewer (by more than a frame or so) fails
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

// Frames filtered at once by default: one per CPU the process may use, at
// most 8. Each frame in flight holds the effect's working images (about
// 70 MB for 1080p), and past 8 the CPUs are better shared out within each
// frame.
int defaultWorkerCount();

using encoding::frameRateText;
// The frames a job yields, estimated from its range and rate.
std::int64_t expectedFrameCount(const StreamRenderJob &job, double sourceSeconds);
// The argument lists of the two tools.
QStringList decodeArguments(const StreamRenderJob &job);
QStringList encodeArguments(const StreamRenderJob &job, const QString &temporaryPath);
