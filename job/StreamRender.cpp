#include "job/StreamRender.h"

#include "effects/FrameEffectChain.h"
#include "effects/EffectWorkers.h"
#include "job/OutputFiles.h"
#include "job/PipedTool.h"
#include "media/SourceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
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

bool writeFully(int fd, const uchar *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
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
    text += r.normalExit ? QStringLiteral(" (ffmpeg exit status %1)").arg(r.exitCode) : QStringLiteral(" (ffmpeg was killed)");
    const QString tail = r.lastLines(6).trimmed();
    if (!tail.isEmpty())
        text += QStringLiteral(":\n") + tail;
    return text;
}

// The frames between the decoder and the encoder. The reader may run ahead
// of the writer by at most `capacity` frames, which bounds the memory in use
// whatever order the workers finish in.
class FrameQueue {
public:
    explicit FrameQueue(int capacity) : m_capacity(capacity) {}

    // Reader: waits for room; false when stopping.
    bool waitForRoom()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_read - m_written < m_capacity; });
        return !m_stop;
    }
    void pushDecoded(QImage frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_decoded.push_back({m_read++, std::move(frame)});
        m_changed.notify_all();
    }
    void endOfInput(const QString &problem = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inputEnded = true;
        if (!problem.isEmpty() && m_problem.isEmpty())
            m_problem = problem;
        m_changed.notify_all();
    }
    // Worker: the next frame to filter; false when there is none any more.
    bool takeDecoded(std::int64_t *index, QImage *frame)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || !m_decoded.empty() || m_inputEnded; });
        if (m_stop || m_decoded.empty())
            return false;
        *index = m_decoded.front().first;
        *frame = std::move(m_decoded.front().second);
        m_decoded.pop_front();
        return true;
    }
    void putFiltered(std::int64_t index, QImage frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filtered.emplace(index, std::move(frame));
        m_changed.notify_all();
    }
    void workerDone()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_workersDone;
        m_changed.notify_all();
    }
    void fail(const QString &problem)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_problem.isEmpty())
            m_problem = problem;
        m_stop = true;
        m_changed.notify_all();
    }
    void stop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }

    enum class Next { Frame, Finished, Stopped, Waiting };
    // Writer: the next frame in order, waiting at most `timeout`.
    Next takeNext(QImage *frame, int workers, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ready = [&] {
            return m_stop || m_filtered.count(m_written) || (m_inputEnded && m_workersDone == workers);
        };
        if (!m_changed.wait_for(lock, timeout, ready))
            return Next::Waiting;
        if (m_stop)
            return Next::Stopped;
        auto it = m_filtered.find(m_written);
        if (it == m_filtered.end())
            return Next::Finished;
        *frame = std::move(it->second);
        m_filtered.erase(it);
        return Next::Frame;
    }
    void frameWritten()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_written;
        m_changed.notify_all();
    }
    // Frame buffers are megabytes each: the ones done with are kept for
    // the reader to fill again instead of being freed and allocated anew.
    void recycle(QImage &&frame)
    {
        if (frame.isNull() || !frame.isDetached())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.size() < size_t(m_capacity))
            m_spare.push_back(std::move(frame));
    }
    QImage spareFrame(int width, int height)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spare.empty()) {
                QImage frame = std::move(m_spare.back());
                m_spare.pop_back();
                return frame;
            }
        }
        return QImage(width, height, QImage::Format_RGB32);
    }
    QString problem()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_problem;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_capacity;
    std::int64_t m_read = 0, m_written = 0;
    std::deque<std::pair<std::int64_t, QImage>> m_decoded;
    std::map<std::int64_t, QImage> m_filtered;
    std::vector<QImage> m_spare;
    bool m_inputEnded = false, m_stop = false;
    int m_workersDone = 0;
    QString m_problem;
};

} // namespace

int defaultWorkerCount() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

QString frameRateText(float fps)
{
    for (int base : {24, 30, 60, 120}) {
        const double ntsc = base * 1000.0 / 1001.0;
        if (std::fabs(double(fps) - ntsc) < 0.005)
            return QStringLiteral("%1/1001").arg(base * 1000);
    }
    const double whole = std::round(double(fps));
    if (std::fabs(double(fps) - whole) < 1e-4)
        return QString::number(qint64(whole));
    return QString::number(double(fps), 'f', 6);
}

std::int64_t expectedFrameCount(const StreamRenderJob &job, double sourceSeconds)
{
    const double seconds = job.durationSeconds > 0 ? job.durationSeconds : std::max(0.0, sourceSeconds - job.startSeconds);
    return std::int64_t(std::llround(seconds * double(job.fps)));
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

QStringList decodeArguments(const StreamRenderJob &job)
{
    // The range is given before the input, so the tool seeks and decodes
    // nothing outside it; frames come at a constant rate (variable-rate
    // sources are evened out), so picture and sound stay in step.
    QStringList args = quietToolArguments();
    args << rangeArguments(job) << QStringLiteral("-i") << job.inputPath
         << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-an") << QStringLiteral("-sn")
         << QStringLiteral("-dn") << QStringLiteral("-fps_mode") << QStringLiteral("cfr") << QStringLiteral("-r")
         << frameRateText(job.fps) << QStringLiteral("-s") << QStringLiteral("%1x%2").arg(job.width).arg(job.height)
         << QStringLiteral("-pix_fmt") << QStringLiteral("bgra") << QStringLiteral("-f") << QStringLiteral("rawvideo")
         << QStringLiteral("pipe:1");
    return args;
}

QStringList encodeArguments(const StreamRenderJob &job, const QString &temporaryPath)
{
    const QString rate = frameRateText(job.fps);
    QStringList args = quietToolArguments();
    args << QStringLiteral("-y") << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
         << QStringLiteral("bgra") << QStringLiteral("-s") << QStringLiteral("%1x%2").arg(job.width).arg(job.height)
         << QStringLiteral("-framerate") << rate << QStringLiteral("-i") << QStringLiteral("pipe:0");
    if (job.hasAudio)
        args << rangeArguments(job) << QStringLiteral("-i") << job.inputPath;
    args << QStringLiteral("-map") << QStringLiteral("0:v:0");
    if (job.hasAudio)
        args << QStringLiteral("-map") << QStringLiteral("1:a:0?");
    // H.264 in 4:2:0 needs even dimensions: an odd edge gets one black line.
    // Pixels that are not square keep their shape.
    QStringList filters;
    if (job.width % 2 || job.height % 2)
        filters << QStringLiteral("pad=%1:%2:0:0:black").arg(job.width + job.width % 2).arg(job.height + job.height % 2);
    if (job.sarNum > 0 && job.sarDen > 0 && job.sarNum != job.sarDen)
        filters << QStringLiteral("setsar=%1/%2").arg(job.sarNum).arg(job.sarDen);
    if (!filters.isEmpty())
        args << QStringLiteral("-vf") << filters.join(QLatin1Char(','));
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-crf") << QString::number(job.crf)
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (job.hasAudio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f") << QStringLiteral("mp4")
         << temporaryPath;
    return args;
}

QString createTemporaryOutput(const QString &finalPath, QString *error)
{
    const QFileInfo target(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = fittedFileName(
            QLatin1Char('.') + target.fileName(),
            QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const QString path = target.dir().filePath(name);
        // 0666 less the umask, like any file the user creates.
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            *error = QStringLiteral("cannot write into the folder %1: %2")
                         .arg(QDir::toNativeSeparators(target.absolutePath()), QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
    }
    *error = QStringLiteral("cannot create a temporary file in %1").arg(target.absolutePath());
    return {};
}

StreamRenderResult streamRender(const StreamRenderJob &job)
{
    StreamRenderResult result;
    auto cancelled = [&] { return job.cancel && job.cancel->load(); };
    if (job.width <= 0 || job.height <= 0 || !(job.fps > 0) || !std::isfinite(job.fps)) {
        result.error = QStringLiteral("the video's frame size or frame rate is unknown");
        return result;
    }
    // A failed write to the encoder must come back as an error, not end
    // the process.
    ::signal(SIGPIPE, SIG_IGN);
    const QString temporary = createTemporaryOutput(job.outputPath, &result.error);
    if (temporary.isEmpty())
        return result;
    auto removeTemporary = [&] { QFile::remove(temporary); };

    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = job.jobs > 0 ? job.jobs : defaultWorkerCount();
    // The cores are shared out among the frames in flight: each frame's
    // effect may split its own work over cores / workers threads, so the
    // effect engine's pool and these workers do not fight over the cores.
    const int previousEffectThreads = effects::effectThreadCount();
    effects::setEffectThreadCount(std::max(1, cores / workers));
    struct RestoreEffectThreads {
        int n;
        ~RestoreEffectThreads() { effects::setEffectThreadCount(n); }
    } restoreEffectThreads{previousEffectThreads};
    const size_t frameBytes = size_t(job.width) * size_t(job.height) * 4;

    PipedTool decoder, encoder;
    if (!encoder.start(job.ffmpegPath, encodeArguments(job, temporary), PipedTool::PipeStdin)) {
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

    // Every worker busy with one frame, and a few decoded or filtered ones
    // waiting on either side.
    FrameQueue queue(workers + 4);
    std::thread reader([&] {
        for (;;) {
            if (!queue.waitForRoom())
                break;
            QImage frame = queue.spareFrame(job.width, job.height);
            const size_t got = readFully(decoder.stdoutFd(), frame.bits(), frameBytes);
            if (got == frameBytes) {
                queue.pushDecoded(std::move(frame));
                continue;
            }
            queue.endOfInput(got ? QStringLiteral("the decoder stopped in the middle of a frame") : QString());
            break;
        }
    });
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            // Each worker reads its own copy of the settings.
            const NodeImageInformation settings = job.settings;
            std::int64_t index = 0;
            QImage frame;
            while (queue.takeDecoded(&index, &frame)) {
                QImage filtered = frameEffectChain(frame, settings).convertToFormat(QImage::Format_RGB32);
                if (filtered.size() != frame.size()) {
                    queue.fail(QStringLiteral("the effect gave a picture of %1 x %2 for a frame of %3 x %4")
                                   .arg(filtered.width()).arg(filtered.height()).arg(frame.width()).arg(frame.height()));
                    break;
                }
                queue.putFiltered(index, std::move(filtered));
                queue.recycle(std::move(frame));
            }
            queue.workerDone();
        });
    }

    // This thread writes the frames in order, reports progress and watches
    // for a cancel.
    bool writeFailed = false;
    auto lastReport = std::chrono::steady_clock::now();
    for (;;) {
        if (cancelled()) {
            result.cancelled = true;
            queue.stop();
            break;
        }
        QImage frame;
        const FrameQueue::Next next = queue.takeNext(&frame, workers, std::chrono::milliseconds(100));
        if (next == FrameQueue::Next::Waiting)
            continue;
        if (next != FrameQueue::Next::Frame)
            break;
        if (!writeFully(encoder.stdinFd(), frame.constBits(), frameBytes)) {
            writeFailed = true;
            queue.stop();
            break;
        }
        ++result.frames;
        queue.recycle(std::move(frame));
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
        decoder.kill();
        encoder.kill();
    }
    // With the decoder ended (or killed) the reader sees the end of its pipe.
    reader.join();
    decoder.closeStdout();
    for (std::thread &t : pool)
        t.join();
    encoder.closeStdin();
    const ToolRunResult decoded = decoder.wait();
    const ToolRunResult encoded = encoder.wait();
    if (cancelled())
        result.cancelled = true;

    if (result.cancelled) {
        result.error = QStringLiteral("interrupted");
    } else if (!problem.isEmpty()) {
        result.error = problem;
    } else if (!decoded.ok()) {
        result.error = toolFailure("decoding failed", decoded);
    } else if (writeFailed || !encoded.ok()) {
        result.error = toolFailure("encoding failed", encoded);
    } else if (result.frames == 0) {
        result.error = QStringLiteral("no frames were decoded (is the kept range empty?)");
    } else {
        QString why;
        switch (moveIntoPlace(temporary, job.outputPath, job.overwrite, &why)) {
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
