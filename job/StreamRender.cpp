#include "job/StreamRender.h"

#include "effects/EffectWorkers.h"
#include "effects/FrameEffectChain.h"
#include "effects/TemporalSteadying.h"
#include "job/ConversionJob.h"
#include "job/FrameQueue.h"
#include "job/OutputFiles.h"
#include "media/MediaInfo.h"
#include "media/PixelFormats.h"
#include "media/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <thread>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

QString number(double v) { return QString::number(v, 'f', 6); }

// Reads exactly `size` bytes; returns the count read (less only at the end
// of the stream or on an error).
size_t readFully(int fd, uchar *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

// Writes all of `data` into the pipe `fd` (made non-blocking), waiting for
// room in short slices: a reader that stops reading (stopped, hung) can
// never keep a stop from being seen. False when the reader has gone, or
// when `stopped` says so (then *byStop is set).
bool writeFully(int fd, const uchar *data, size_t size, const std::function<bool()> &stopped, bool *byStop)
{
    size_t done = 0;
    while (done < size) {
        if (stopped()) {
            *byStop = true;
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0)
            continue;
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

QString toolFailure(const char *what, const ToolRunResult &r)
{
    QString text = QString::fromLatin1(what);
    if (!r.started)
        return text + QStringLiteral(": ") + r.startError;
    // A tool that crashed or was killed is named as such: the video is not
    // to blame, and the tool's last words say nothing about it.
    if (r.crashed())
        text += QStringLiteral(": ffmpeg %1").arg(r.endText());
    else
        text += r.normalExit ? QStringLiteral(" (ffmpeg exit status %1)").arg(r.exitCode)
                             : QStringLiteral(" (ffmpeg was stopped)");
    const QString tail = (r.crashed() ? r.reportedErrors(6) : r.errorLines(6)).trimmed();
    if (!tail.isEmpty())
        text += QStringLiteral(":\n") + tail;
    return text;
}

// A write to a pipe whose reader has gone must come back as an error (EPIPE)
// rather than end the process; the signal is held back for this thread only,
// while it writes, and one that came meanwhile is taken off again. The
// process's own handling of the signal is left as it is.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~PipeSignalHeld()
    {
        const timespec none{0, 0};
        while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld &) = delete;
    PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;

private:
    sigset_t m_pipe, m_previous;
};

// The workers filter at a lower priority than the encoder (and the threads
// that feed it): x264 is the slowest stage, and its frame threads wait on
// one another, so a frame thread put aside for a worker holds up the
// others. With the workers below it, the encoder gets a CPU whenever it can
// use one and the workers fill the rest. Measured on real footage: 3-6 %
// less wall time at 2 and 8 CPUs, the same CPU time.
constexpr int kWorkerNiceness = 10;
void lowerThisThreadsPriority(int niceness)
{
    // On Linux the nice value is each thread's own; threads the worker
    // starts (its rows' helpers) inherit it.
    const int current = getpriority(PRIO_PROCESS, 0);
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), std::min(19, current + niceness));
}

} // namespace

std::int64_t frameInFlightBytes(int width, int height)
{
    const std::int64_t pixels = std::max<std::int64_t>(1, std::int64_t(width) * std::int64_t(height));
    // A worker holds the effect's working images and its filtered frame as
    // yuv420p; for each worker about two decoded frames (bgra) wait in the
    // queue, or their yuv420p after filtering.
    const std::int64_t decoded = 4 * pixels;
    const std::int64_t encoded = std::int64_t(yuv420pFrameBytes(std::max(1, width), std::max(1, height)));
    return pixels * kEffectBytesPerPixel + encoded + 2 * decoded;
}

namespace {
// The program's own memory besides its frames (libraries, the look's
// tables, the tools' start-up).
constexpr std::int64_t kBaseBytes = std::int64_t(256) << 20;
// Of a budget, what the job counts on: the rest is left to what else runs
// in the same group.
constexpr double kBudgetShare = 0.9;
} // namespace

std::int64_t toolsMemoryNeeded(int width, int height, int cpus)
{
    const std::int64_t pixels = std::max<std::int64_t>(1, std::int64_t(width) * std::int64_t(height));
    cpus = std::max(1, cpus);
    // The decoder: a few frames of its own, and about twelve bytes a pixel
    // more for every frame thread (measured with H.264 at 4K and 8K).
    const int decoderThreads = encoding::boundedDecoderThreads(width, height, cpus);
    const std::int64_t decoder = pixels * (8 + 12 * std::int64_t(decoderThreads > 0 ? decoderThreads : cpus));
    // The encoder: x264's own planes, and about seven bytes a pixel for
    // every frame thread and every frame it looks ahead.
    const encoding::EncoderSettings bounded = encoding::boundedForFrame({}, width, height, cpus);
    const std::int64_t threads = bounded.threads > 0 ? bounded.threads : cpus * 3 / 2 + 1;
    const std::int64_t lookahead = bounded.lookahead > 0 ? bounded.lookahead : 30;
    const std::int64_t encoder = pixels * (37 + 7 * (threads + lookahead));
    return decoder + encoder;
}

std::int64_t memoryNeeded(int width, int height, int cpus, int workers)
{
    // The frames before the oldest in flight, kept for the steadying.
    const std::int64_t history = std::int64_t(effects::kSteadyingFrames) * 4 * std::max(1, width) * std::max(1, height);
    return kBaseBytes + toolsMemoryNeeded(width, height, cpus) + history
           + std::int64_t(std::max(1, workers)) * frameInFlightBytes(width, height);
}

std::optional<Problem> memoryProblem(int width, int height, int cpus, const MemoryBudget &budget)
{
    const std::int64_t needed = memoryNeeded(width, height, cpus, 1);
    if (double(needed) <= double(budget.bytes) * kBudgetShare)
        return std::nullopt;
    return Problem{ProblemCode::TooLittleMemory,
                   {QStringLiteral("%1 x %2").arg(width).arg(height), QString::number(needed),
                    QString::number(budget.bytes), budget.source()}};
}

StreamBudget streamBudget(int width, int height, int cpus, int workers, std::int64_t memoryBytes)
{
    cpus = std::max(1, cpus);
    const std::int64_t perWorker = frameInFlightBytes(width, height);
    StreamBudget budget;
    std::int64_t fit = std::clamp<std::int64_t>(kFramesInFlightBytes / perWorker, 1, cpus);
    if (memoryBytes > 0) {
        // Within the memory budget, with the tools and the program beside.
        const double room = double(memoryBytes) * kBudgetShare - double(kBaseBytes + toolsMemoryNeeded(width, height, cpus));
        fit = std::clamp<std::int64_t>(std::int64_t(room / double(perWorker)), 1, fit);
    }
    budget.workers = workers > 0 ? workers : int(fit);
    budget.threadsPerFrame = std::max(1, cpus / budget.workers);
    budget.queueFrames = budget.workers + std::max(2, budget.workers);
    return budget;
}

int defaultWorkerCount() { return streamBudget(1920, 1080, effects::availableCpus()).workers; }

std::int64_t expectedFrameCount(const StreamRenderJob &job, double videoSeconds)
{
    double end = job.durationSeconds > 0 ? job.startSeconds + job.durationSeconds : videoSeconds;
    if (videoSeconds > 0)
        end = std::min(end, videoSeconds);
    const double seconds = std::max(0.0, end - job.startSeconds);
    return std::int64_t(std::llround(seconds * double(job.fps)));
}

void keepRange(StreamRenderJob &job, double sourceSeconds, double startPercent, double endPercent)
{
    const double start = sourceSeconds * startPercent / 100.0;
    double end = sourceSeconds * endPercent / 100.0;
    job.startSeconds = start;
    if (job.fps > 0) {
        // Both ends just before a frame: no frame sits on either, where
        // rounding would decide whether it is kept.
        if (start > 0)
            job.startSeconds = std::max(0.0, (std::ceil(start * job.fps - 1e-6) - kSeekLeadFrames) / job.fps);
        if (endPercent < 100.0)
            end = (std::ceil(end * job.fps - 1e-6) - kSeekLeadFrames) / job.fps;
    }
    job.durationSeconds = end - job.startSeconds;
}

static QStringList rangeArguments(const StreamRenderJob &job)
{
    QStringList args;
    if (job.startSeconds > 0)
        args << QStringLiteral("-ss") << number(job.startSeconds);
    if (job.durationSeconds > 0)
        args << QStringLiteral("-t") << number(job.durationSeconds);
    return args;
}

static QStringList quietToolArguments()
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
            QStringLiteral("-loglevel"), QStringLiteral("error")};
}

int leadFrameCount(const StreamRenderJob &job)
{
    if (!(job.startSeconds > 0) || !(job.fps > 0))
        return 0;
    // The first frame kept is the first at or after the start (keepRange,
    // segmentSeekSeconds): as many frames lie before it.
    const double before = std::ceil(job.startSeconds * double(job.fps) - 1e-6);
    return int(std::clamp(before, 0.0, double(effects::kSteadyingFrames)));
}

std::size_t DecodedFrames::frameBytes() const
{
    return yuv ? yuvFrameBytes(width, height, yuv->chroma) : std::size_t(width) * std::size_t(height) * 4;
}

QImage DecodedFrames::picture(const QByteArray &frame, QImage *buffer, int threads) const
{
    if (!yuv) {
        // bgra in memory is RGB32's 0xffRRGGBB; the picture only borrows
        // the frame's bytes.
        return QImage(reinterpret_cast<const uchar *>(frame.constData()), width, height, width * 4,
                      QImage::Format_RGB32);
    }
    if (buffer->size() != QSize(width, height) || buffer->format() != QImage::Format_RGB32)
        *buffer = QImage(width, height, QImage::Format_RGB32);
    yuvToRgb32(reinterpret_cast<const uchar *>(frame.constData()), *buffer, threads, *yuv);
    return *buffer;
}

DecodedFrames decodedFrames(const StreamRenderJob &job)
{
    DecodedFrames frames;
    frames.width = job.width;
    frames.height = job.height;
    frames.pixelFormat = QStringLiteral("bgra");
    if (!job.decoderMakesRgb && job.colour.sourceYuv
        && convertsFrameSize(job.width, job.height, job.colour.sourceYuv->chroma)) {
        frames.yuv = job.colour.sourceYuv;
        frames.pixelFormat = job.colour.sourcePixelFormat;
    }
    return frames;
}

QStringList decodeArguments(const StreamRenderJob &job)
{
    // The lead frames first: the seek lands as far before them as before
    // the first frame (the same place on the constant-rate grid), and the
    // range and the frame count grow by them.
    const int lead = leadFrameCount(job);
    StreamRenderJob decoded;
    decoded.startSeconds = std::max(0.0, job.startSeconds - double(lead) / double(job.fps));
    decoded.durationSeconds = job.durationSeconds > 0 ? job.durationSeconds + (job.startSeconds - decoded.startSeconds) : 0.0;
    // The range is given before the input, so the tool seeks and decodes
    // nothing outside it; frames come at a constant rate (variable-rate
    // sources are evened out), so picture and sound stay in step. The
    // frames come as RGB (bgra) converted by the tool, or in the source's
    // own YUV for the workers to convert the same way (DecodedFrames): the
    // effect's stages amplify the rounding differences of any other
    // conversion into visible ones.
    QStringList args = quietToolArguments();
    // Big frames: fewer frame threads, each of which holds frames.
    int threads = encoding::boundedDecoderThreads(job.width, job.height,
                                                  job.threads > 0 ? job.threads : effects::availableCpus());
    if (threads <= 0 && job.threads > 0)
        threads = job.threads;
    if (threads > 0)
        args << QStringLiteral("-threads") << QString::number(threads);
    args << rangeArguments(decoded) << QStringLiteral("-i") << toolPathArgument(job.inputPath)
         << (job.videoStream >= 0 ? videoStreamMap(job.videoStream) : QStringList{QStringLiteral("-map"), QStringLiteral("0:v:0")})
         << QStringLiteral("-an") << QStringLiteral("-sn")
         << QStringLiteral("-dn") << QStringLiteral("-fps_mode") << QStringLiteral("cfr") << QStringLiteral("-r")
         << frameRateText(job.fps);
    // The source's matrix and range (or what players assume), tone mapped
    // when HDR, made RGB with exact rounding.
    const DecodedFrames frames = decodedFrames(job);
    if (!frames.yuv && !job.colour.decodeFilter.isEmpty())
        args << QStringLiteral("-vf") << job.colour.decodeFilter + QStringLiteral(",format=bgra");
    if (job.frameLimit > 0)
        args << QStringLiteral("-frames:v") << QString::number(job.frameLimit + lead);
    args << QStringLiteral("-s") << QStringLiteral("%1x%2").arg(job.width).arg(job.height)
         << QStringLiteral("-pix_fmt") << frames.pixelFormat << QStringLiteral("-f") << QStringLiteral("rawvideo")
         << QStringLiteral("pipe:1");
    return args;
}

static bool sendsRgb(const StreamRenderJob &job) { return job.format.isPicture(); }

QStringList encodeArguments(const StreamRenderJob &job, const QString &temporaryPath, bool seekable)
{
    const QString rate = frameRateText(job.fps);
    QStringList args = quietToolArguments();
    // Animations are made from RGB, everything else from the yuv420p of
    // the result's matrix, converted by the workers.
    args << QStringLiteral("-y") << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
         << (sendsRgb(job) ? QStringLiteral("bgra") : QStringLiteral("yuv420p")) << QStringLiteral("-s")
         << QStringLiteral("%1x%2").arg(job.width).arg(job.height) << QStringLiteral("-framerate") << rate
         << QStringLiteral("-i") << QStringLiteral("pipe:0");
    // The source again, for its sound, subtitles, chapters and metadata
    // (none for a segment: the join adds them once).
    if (!job.videoOnly)
        args << sourceInputArguments(job);
    args << QStringLiteral("-map") << QStringLiteral("0:v:0");
    if (!job.videoOnly)
        args << encoding::keptStreamArguments(job.streams, 1, job.format).arguments;
    // H.264 in 4:2:0 needs even dimensions: an odd edge gets one black line.
    // Pixels that are not square keep their shape.
    QStringList filters;
    const QString padding = job.format.isPicture() ? QString() : encoding::evenPaddingFilter(job.width, job.height);
    if (!padding.isEmpty())
        filters << padding;
    if (job.sarNum > 0 && job.sarDen > 0 && job.sarNum != job.sarDen)
        filters << QStringLiteral("setsar=%1/%2").arg(job.sarNum).arg(job.sarDen);
    if (const QString animation = encoding::animationFilter(job.format, job.fps); !animation.isEmpty())
        filters << animation;
    if (!filters.isEmpty())
        args << QStringLiteral("-vf") << filters.join(QLatin1Char(','));
    // The look's own encoder settings, under the asked preset and crf, for
    // the CPUs of the task.
    const encoding::EncoderSettings encoder =
        encoding::forStream(job.encoder, job.settings.u_Type(), job.width, job.height,
                            job.threads > 0 ? job.threads : effects::availableCpus());
    args << encoding::videoArgumentsFor(job.format, encoder);
    if (!job.format.isPicture())
        args << colourTagArguments(job.colour) << QStringLiteral("-disposition:v:0") << QStringLiteral("default");
    if (!job.comment.isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("comment=") + job.comment;
    // A device or pipe written into cannot seek back, however the format was chosen.
    encoding::OutputFormat format = job.format;
    if (!seekable && (format.container == encoding::Container::Mp4 || format.container == encoding::Container::Mov))
        format.fragmented = true;
    args << encoding::muxerArguments(format)
         << (job.outputPath == QLatin1String("-") ? QStringLiteral("pipe:1") : toolPathArgument(temporaryPath));
    return args;
}

QStringList sourceInputArguments(const StreamRenderJob &job)
{
    return rangeArguments(job) << QStringLiteral("-i") << toolPathArgument(job.inputPath);
}

StreamRenderResult streamRender(const StreamRenderJob &job)
{
    StreamRenderResult result;
    auto cancelled = [&] { return job.cancel && job.cancel->load(); };
    if (job.width <= 0 || job.height <= 0 || !(job.fps > 0) || !std::isfinite(job.fps)) {
        result.error = QStringLiteral("the video's frame size or frame rate is unknown");
        return result;
    }
    const int cores = job.threads > 0 ? job.threads : effects::availableCpus();
    // Decided before anything runs: a frame that cannot fit in the memory
    // budget is refused, and the frames in flight are as many as fit.
    MemoryBudget memory = memoryBudget();
    if (job.memoryBudget > 0)
        memory = MemoryBudget{job.memoryBudget, true};
    if (const std::optional<Problem> tooBig = memoryProblem(job.width, job.height, cores, memory)) {
        result.error = describe(*tooBig);
        return result;
    }
    const PipeSignalHeld pipeSignalHeld;
    encoding::PrivateResult written;
    QString why;
    // Standard output takes the result as it is made; a device or named
    // pipe is written into; a file is written in a private folder first.
    const bool toStdout = job.outputPath == QLatin1String("-");
    const QString refused = encoding::outputRefusal(job.outputPath, encoding::OutputTargets::DevicesToo);
    if (!toStdout && !written.create(job.outputPath, &why, encoding::OutputTargets::DevicesToo, job.cancel)) {
        result.cancelled = cancelled();
        result.error = !refused.isEmpty() || result.cancelled
                           ? why
                           : QStringLiteral("cannot write into the folder %1: %2")
                                 .arg(QDir::toNativeSeparators(files::folderPart(files::absolutePath(job.outputPath))), why);
        return result;
    }
    const QString temporary = toStdout ? job.outputPath : written.path();
    auto removeTemporary = [&] { written.discard(); };

    const StreamBudget budget = streamBudget(job.width, job.height, cores, job.jobs, memory.bytes);
    const int workers = budget.workers;
    // The CPUs are shared out among the frames in flight: each frame's
    // effect, and its conversions from and to yuv420p, may split their own
    // work over the threads left per frame, so the effect engine's pool and
    // these workers do not fight over the CPUs.
    const int threadsPerFrame = budget.threadsPerFrame;
    const DecodedFrames source = decodedFrames(job);
    const size_t frameBytes = source.frameBytes(); // from the decoder
    const bool rgbOut = sendsRgb(job);
    const size_t encodedBytes = rgbOut ? size_t(job.width) * size_t(job.height) * 4 // bgra to the encoder
                                       : yuv420pFrameBytes(job.width, job.height);

    PipedTool decoder, encoder;
    if (!encoder.start(job.ffmpegPath, encodeArguments(job, temporary, toStdout || written.seekable()),
                       toStdout ? PipedTool::PipeStdin | PipedTool::InheritStdout : PipedTool::PipeStdin)) {
        result.error = toolFailure("could not start the encoder", encoder.wait());
        removeTemporary();
        return result;
    }
    if (!decoder.start(job.ffmpegPath, decodeArguments(job), PipedTool::PipeStdout)) {
        result.error = toolFailure("could not start the decoder", decoder.wait());
        encoder.kill();
        encoder.wait();
        removeTemporary();
        return result;
    }

    // Every worker busy with one frame, and a few raw frames waiting on
    // either side; each frame goes with the ones before it.
    RawFrameQueue queue(budget.queueFrames, effects::kSteadyingFrames);
    std::atomic<bool> decoderEndedEarly{false};
    std::thread reader([&] {
        int lead = leadFrameCount(job);
        for (;;) {
            if (!lead && !queue.waitForRoom())
                break;
            QByteArray frame;
            if (!queue.takeSpare(&frame))
                frame = QByteArray(qsizetype(frameBytes), Qt::Uninitialized);
            const size_t got = readFully(decoder.stdoutFd(), reinterpret_cast<uchar *>(frame.data()), frameBytes);
            if (got == frameBytes && lead) {
                --lead;
                queue.pushLead(std::move(frame));
                continue;
            }
            if (got == frameBytes) {
                queue.pushDecoded(std::move(frame));
                continue;
            }
            if (got)
                decoderEndedEarly = true;
            queue.endOfInput(got ? QStringLiteral("the decoder stopped in the middle of a frame") : QString());
            break;
        }
    });
    std::vector<std::thread> pool;
    pool.reserve(std::size_t(workers));
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            lowerThisThreadsPriority(kWorkerNiceness);
            const effects::ThreadBudget threads(threadsPerFrame);
            // Each worker reads its own copy of the settings.
            const NodeImageInformation settings = job.settings;
            std::int64_t index = 0;
            QByteArray frame;
            std::vector<QByteArray> before;
            QImage converted; // this worker's RGB of a YUV frame, reused
            std::vector<QImage> convertedBefore; // and of the frames before it
            while (queue.takeDecoded(&index, &frame, &before)) {
                QImage filtered;
                {
                    const QImage picture = source.picture(frame, &converted, threadsPerFrame);
                    if (convertedBefore.size() < before.size())
                        convertedBefore.resize(before.size());
                    std::vector<QImage> previous;
                    previous.reserve(before.size());
                    for (std::size_t k = 0; k < before.size(); ++k)
                        previous.push_back(source.picture(before[k], &convertedBefore[k], threadsPerFrame));
                    filtered = frameEffectChain(picture, previous, settings);
                    if (filtered.constBits() == picture.constBits()) // the chain handed the frame back
                        filtered = picture.copy();
                }
                queue.recycle(std::move(frame));
                // Whoever lets a frame go last hands its buffer back.
                for (QByteArray &earlier : before)
                    queue.recycle(std::move(earlier));
                before.clear();
                if (filtered.size() != QSize(job.width, job.height)) {
                    queue.fail(QStringLiteral("the effect gave a picture of %1 x %2 for a frame of %3 x %4")
                                   .arg(filtered.width())
                                   .arg(filtered.height())
                                   .arg(job.width)
                                   .arg(job.height));
                    break;
                }
                if (filtered.format() != QImage::Format_RGB32 && filtered.format() != QImage::Format_ARGB32)
                    filtered = std::move(filtered).convertToFormat(QImage::Format_RGB32);
                // The encoder takes yuv420p, converted here, in parallel,
                // rather than in its own single thread.
                QByteArray encoded(qsizetype(encodedBytes), Qt::Uninitialized);
                if (rgbOut) {
                    for (int y = 0; y < job.height; ++y)
                        std::memcpy(encoded.data() + qsizetype(y) * job.width * 4, filtered.constScanLine(y),
                                    size_t(job.width) * 4);
                } else {
                    rgb32ToYuv420p(filtered, reinterpret_cast<uchar *>(encoded.data()), threadsPerFrame, job.colour.matrix);
                }
                queue.putFiltered(index, std::move(encoded));
            }
            queue.workerDone();
        });
    }

    // This thread writes the frames in order, reports progress and watches
    // for a cancel, also while the encoder takes no frames.
    bool writeFailed = false;
    ::fcntl(encoder.stdinFd(), F_SETFL, ::fcntl(encoder.stdinFd(), F_GETFL) | O_NONBLOCK);
    auto lastReport = std::chrono::steady_clock::now();
    for (;;) {
        if (cancelled()) {
            result.cancelled = true;
            queue.stop();
            break;
        }
        QByteArray frame;
        const RawFrameQueue::Next next = queue.takeNext(&frame, workers, std::chrono::milliseconds(100));
        if (next == RawFrameQueue::Next::Waiting)
            continue;
        if (next != RawFrameQueue::Next::Frame)
            break;
        bool byStop = false;
        if (!writeFully(encoder.stdinFd(), reinterpret_cast<const uchar *>(frame.constData()), encodedBytes, cancelled,
                        &byStop)) {
            (byStop ? result.cancelled : writeFailed) = true;
            queue.stop();
            break;
        }
        ++result.frames;
        queue.frameWritten();
        const auto now = std::chrono::steady_clock::now();
        if (job.onProgress && now - lastReport > std::chrono::milliseconds(200)) {
            lastReport = now;
            job.onProgress(result.frames);
        }
    }

    const QString problem = queue.problem();
    const bool stopEarly = result.cancelled || writeFailed || !problem.isEmpty();
    if (stopEarly) {
        // The decoder's frames stopped short: it may be dying (a crash, the
        // kernel's out-of-memory killer), which is then what is reported.
        if (!result.cancelled && !writeFailed && decoderEndedEarly)
            decoder.endsWithin(500);
        decoder.kill();
        encoder.kill();
    }
    // With the decoder ended (or killed) the reader sees the end of its pipe.
    reader.join();
    decoder.closeStdout();
    for (std::thread &t : pool)
        t.join();
    encoder.closeStdin();
    // The encoder finishes the file after its last frame: a stop meanwhile
    // (it may be stopped or hung) ends it too.
    const ToolRunResult decoded = decoder.wait(job.cancel);
    const ToolRunResult encoded = encoder.wait(job.cancel);
    if (cancelled())
        result.cancelled = true;

    if (result.cancelled) {
        result.error = QStringLiteral("interrupted");
    } else if (decoded.crashed()) {
        // Its frames stopped coming because it died, not because the file ended.
        result.error = toolFailure("decoding failed", decoded);
    } else if (encoded.crashed()) {
        result.error = toolFailure("encoding failed", encoded);
    } else if (!problem.isEmpty()) {
        result.error = problem;
    } else if (writeFailed) {
        // The encoder went away first (a full disk, killed); the decoder
        // was only stopped after it.
        result.error = toolFailure("encoding failed", encoded);
    } else if (!decoded.ok()) {
        result.error = toolFailure("decoding failed", decoded);
    } else if (!encoded.ok()) {
        result.error = toolFailure("encoding failed", encoded);
    } else if (result.frames == 0) {
        result.error = QStringLiteral("no frames were decoded (is the kept range empty?)");
    } else if (conversion::framesFallShort(result.frames, job.expectedFrames, job.fps)) {
        // The decoder ends with success at the end of a file cut short.
        result.error = conversion::sourceDamagedReason(job.inputPath, result.frames, job.expectedFrames);
        const QString words = decoded.errorLines(6).trimmed();
        if (!words.isEmpty())
            result.error += QStringLiteral("\nffmpeg reported:\n") + words;
    } else if (toStdout) {
        result.ok = true;
        if (job.onProgress)
            job.onProgress(result.frames);
        return result;
    } else {
        switch (written.commit(job.overwrite, &why)) {
        case MoveResult::Moved:
            result.ok = true;
            if (job.onProgress)
                job.onProgress(result.frames);
            return result;
        case MoveResult::AlreadyExists:
            result.error = QStringLiteral("%1 already exists; pass --overwrite to replace it").arg(job.outputPath);
            break;
        case MoveResult::Failed:
            result.error = QStringLiteral("could not write %1: %2").arg(job.outputPath, why);
            break;
        }
    }
    removeTemporary();
    return result;
}
