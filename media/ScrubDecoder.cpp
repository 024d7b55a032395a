#include "media/ScrubDecoder.h"

#include "media/KeyframeIndex.h"
#include "media/MediaInfo.h"
#include "media/ToolRun.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

struct ScrubDecoder::Run {
    std::unique_ptr<PipedTool> tool;
    std::int64_t next = 0; // the number of the frame it delivers next
    bool dragging = false;
};

namespace {

// Above this many pixels a frame is decoded without its loop filter while
// the position is dragged.
constexpr qint64 kLargeFramePixels = 1920ll * 1088;

// Reads everything the tool writes to its standard output.
QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

} // namespace

ScrubDecoder::ScrubDecoder() = default;

// The chosen picture stream, made small and RGB at once: its matrix and
// range go into the one scale; a wide-gamut picture is converted first.
QStringList ScrubDecoder::scaledRawOutput() const
{
    const bool convertFirst = m_colour.scaleInput.isEmpty() && !m_colour.decodeFilter.isEmpty();
    const QString filters = (convertFirst ? m_colour.decodeFilter + QLatin1Char(',') : QString())
                            + QStringLiteral("scale=%1:%2:flags=bilinear%3")
                                  .arg(m_pictureSize.width())
                                  .arg(m_pictureSize.height())
                                  .arg(m_colour.scaleInput.isEmpty() ? QString()
                                                                     : QLatin1Char(':') + m_colour.scaleInput);
    return videoStreamMap(m_stream)
           + QStringList{QStringLiteral("-an"),
                         QStringLiteral("-sn"),
                         QStringLiteral("-dn"),
                         QStringLiteral("-vf"),
                         filters,
                         QStringLiteral("-fps_mode"),
                         QStringLiteral("passthrough"),
                         QStringLiteral("-f"),
                         QStringLiteral("rawvideo"),
                         QStringLiteral("-pix_fmt"),
                         QStringLiteral("bgra"),
                         QStringLiteral("pipe:1")};
}
ScrubDecoder::~ScrubDecoder() { stop(); }

QSize ScrubDecoder::pictureSizeFor(QSize frameSize, QSize box)
{
    if (frameSize.isEmpty() || box.isEmpty())
        return {};
    // The bound keeps small videos from being enlarged: a 321x181 frame in a 480x270 box stays
    // 321x181 and becomes 320x180 once the sides are made even.
    const QSize fitted = frameSize.scaled(box, Qt::KeepAspectRatio).boundedTo(frameSize);
    // Even sides keep every pixel format's chroma subsampling happy.
    return QSize(std::max(2, fitted.width() & ~1), std::max(2, fitted.height() & ~1));
}

std::int64_t ScrubDecoder::frameNumberAt(double seconds) const
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // The first frame that starts at or after the time, as the tool's
    // accurate seek gives it.
    return std::max<std::int64_t>(0, std::int64_t(std::ceil(std::min(seconds, 1e9) * m_fps - 1e-3)));
}

bool ScrubDecoder::start(const QString &ffmpegPath, const QString &videoPath, double durationSeconds, double fps,
                         QSize frameSize, QSize box, Delivery onFrame, int videoStream, const ColourPlan &colour)
{
    stop();
    m_ffmpeg = ffmpegPath;
    m_stream = videoStream;
    m_colour = colour;
    m_path = videoPath;
    m_frameSize = frameSize;
    m_pictureSize = pictureSizeFor(frameSize, box);
    m_duration = durationSeconds;
    m_fps = std::isfinite(fps) && fps > 0 ? fps : 25.0;
    m_onFrame = std::move(onFrame);
    if (m_pictureSize.isEmpty() || videoPath.isEmpty())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_quit = false;
        m_indexed = false;
        m_overviewDone = false;
        m_request = 0;
        m_seekRuns = 0;
        m_lastFrame = -1;
    }
    m_overview = std::thread(&ScrubDecoder::overview, this);
    m_seeker = std::thread(&ScrubDecoder::seeker, this);
    return true;
}

void ScrubDecoder::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // A child is listed here until its thread takes it off to reap it.
        for (PipedTool *tool : m_tools)
            tool->kill();
        m_wake.notify_all();
    }
    if (m_overview.joinable())
        m_overview.join();
    if (m_seeker.joinable())
        m_seeker.join();
    std::lock_guard lock(m_mutex);
    m_keyframes.clear();
    m_keyPictures.clear();
    m_cache.clear();
    m_overviewDone = true;
}

bool ScrubDecoder::stopping() const
{
    std::lock_guard lock(m_mutex);
    return m_quit;
}

bool ScrubDecoder::finished() const
{
    std::lock_guard lock(m_mutex);
    return m_overviewDone;
}

int ScrubDecoder::keyPictures() const
{
    std::lock_guard lock(m_mutex);
    return int(m_keyPictures.size());
}

std::vector<double> ScrubDecoder::keyframes() const
{
    std::lock_guard lock(m_mutex);
    return m_keyframes;
}

int ScrubDecoder::seekRuns() const
{
    std::lock_guard lock(m_mutex);
    return m_seekRuns;
}

std::vector<std::int64_t> ScrubDecoder::livePids() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::int64_t> pids;
    for (const PipedTool *tool : m_tools)
        pids.push_back(tool->pid());
    return pids;
}

bool ScrubDecoder::readPicture(int fd, QImage &picture)
{
    const qsizetype bytes = qsizetype(m_pictureSize.width()) * m_pictureSize.height() * 4;
    picture = QImage(m_pictureSize, QImage::Format_RGB32);
    char *data = reinterpret_cast<char *>(picture.bits());
    qsizetype got = 0;
    while (got < bytes) {
        const ssize_t n = ::read(fd, data + got, size_t(bytes - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Starts a run of the tool on the caller's thread, listed for stop() to
// kill; false when stopping or the tool did not start.
bool ScrubDecoder::startRun(Run &run, std::int64_t from, bool dragging)
{
    const double at = double(from) / m_fps;
    QStringList arguments = {QStringLiteral("-v"), QStringLiteral("error")};
    if (dragging && qint64(m_frameSize.width()) * m_frameSize.height() > kLargeFramePixels)
        arguments << QStringLiteral("-skip_loop_filter") << QStringLiteral("all");
    // Half a frame past the keyframe, so rounding never lands on the one
    // before it; without accurate seeking the output starts at the keyframe.
    arguments << QStringLiteral("-ss") << QString::number(at + 0.5 / m_fps, 'f', 6)
              << QStringLiteral("-noaccurate_seek") << QStringLiteral("-i") << toolPathArgument(m_path);
    arguments += scaledRawOutput();
    auto tool = std::make_unique<PipedTool>();
    if (!launch(*tool, arguments))
        return false;
    {
        std::lock_guard lock(m_mutex);
        ++m_seekRuns;
    }
    run.tool = std::move(tool);
    run.next = from;
    run.dragging = dragging;
    return true;
}

// Starts `tool` without holding the lock (a fork of a large process takes a
// while, and the window asks for pictures meanwhile), then lists it for
// stop(); one that stop() missed meanwhile is ended here.
bool ScrubDecoder::launch(PipedTool &tool, const QStringList &arguments)
{
    if (stopping() || !tool.start(m_ffmpeg, arguments, PipedTool::PipeStdout))
        return false;
    std::lock_guard lock(m_mutex);
    m_tools.push_back(&tool);
    if (m_quit)
        tool.kill();
    return true;
}

// Ends a run: off the list, killed when it still runs, and reaped.
void ScrubDecoder::endRun(Run &run)
{
    if (!run.tool)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_tools.erase(std::remove(m_tools.begin(), m_tools.end(), run.tool.get()), m_tools.end());
    }
    run.tool->kill();
    run.tool->closeStdout();
    run.tool->wait();
    run.tool.reset();
}

void ScrubDecoder::overview()
{
    // The keyframe times first: the exact decoder starts from them.
    std::vector<double> times;
    {
        Run listing;
        listing.tool = std::make_unique<PipedTool>();
        if (launch(*listing.tool, keyframeListingArguments(m_path, m_stream)))
            times = parseKeyframeTimes(QString::fromUtf8(readAll(listing.tool->stdoutFd())));
        endRun(listing);
    }
    {
        std::lock_guard lock(m_mutex);
        m_keyframes = times.empty() ? std::vector<double>{0.0} : times;
        m_indexed = true;
        m_wake.notify_all();
    }
    // Then every keyframe, decoded alone; the i-th picture is the i-th
    // keyframe. Long videos keep an even spread of them.
    const double spacing = m_duration > 0 ? m_duration / kMaxKeyPictures : 0.0;
    Run keys;
    QStringList arguments = {QStringLiteral("-v"),    QStringLiteral("error"), QStringLiteral("-skip_frame"),
                             QStringLiteral("nokey"), QStringLiteral("-i"),    toolPathArgument(m_path)};
    arguments += scaledRawOutput();
    keys.tool = std::make_unique<PipedTool>();
    const bool started = !times.empty() && launch(*keys.tool, arguments);
    double nextKept = 0.0;
    for (std::size_t i = 0; started && i < times.size(); ++i) {
        QImage picture;
        if (!readPicture(keys.tool->stdoutFd(), picture))
            break;
        if (times[i] + 1e-9 < nextKept)
            continue;
        nextKept = times[i] + spacing;
        std::lock_guard lock(m_mutex);
        m_keyPictures.emplace(times[i], std::move(picture));
    }
    endRun(keys);
    std::lock_guard lock(m_mutex);
    m_overviewDone = true;
}

void ScrubDecoder::keep(std::int64_t number, const QImage &picture, std::int64_t around)
{
    const qint64 bytes = std::max<qint64>(1, qint64(m_pictureSize.width()) * m_pictureSize.height() * 4);
    const std::size_t most = std::size_t(std::max<qint64>(8, kCacheBytes / bytes));
    std::lock_guard lock(m_mutex);
    m_cache[number] = picture;
    while (m_cache.size() > most) {
        // The frame farthest from the position goes.
        auto first = m_cache.begin();
        auto last = std::prev(m_cache.end());
        m_cache.erase(std::abs(first->first - around) >= std::abs(last->first - around) ? first : last);
    }
}

void ScrubDecoder::seeker()
{
    Run run;
    std::uint64_t answered = 0;
    int ahead = 0; // frames still to decode past the answered one
    for (;;) {
        double target = 0.0;
        bool dragging = false, onlyNear = false;
        std::uint64_t request = 0;
        std::int64_t lastFrame = -1;
        std::vector<double> keyframes;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock,
                        [&] { return m_quit || (m_indexed && (m_request != answered || (run.tool && ahead > 0))); });
            if (m_quit)
                break;
            target = m_target;
            dragging = m_targetDragging;
            onlyNear = m_targetOnlyNear;
            request = m_request;
            lastFrame = m_lastFrame;
            keyframes = m_keyframes;
        }
        std::int64_t wanted = frameNumberAt(target);
        if (lastFrame >= 0)
            wanted = std::min(wanted, lastFrame);

        if (request != answered) {
            const Frame cached = cachedFrame(double(wanted) / m_fps);
            if (!cached.isNull()) {
                if (m_onFrame)
                    m_onFrame(cached, request);
                answered = request;
                ahead = run.tool && run.next > wanted && run.next <= wanted + kFramesAhead ? kFramesAhead : 0;
                continue;
            }
            // Behind the run, or in a later stretch between keyframes than
            // the run can reach soon: a new run from the keyframe.
            const std::int64_t keyframe = std::min(
                wanted, frameNumberAt(keyframeAtOrBefore(keyframes, double(wanted) / m_fps)));
            if (!run.tool || run.next > wanted || keyframe > run.next + 2 * kFramesAhead) {
                if (onlyNear) {
                    answered = request;
                    continue;
                }
                endRun(run);
                if (!startRun(run, keyframe, dragging)) {
                    answered = request;
                    continue;
                }
            }
        }

        // Decode forward until the wanted frame (then a few ahead), or until a
        // newer request comes in.
        const std::uint64_t working = request;
        const std::int64_t until = request != answered ? wanted : run.next + ahead - 1;
        bool ended = false;
        while (run.tool && run.next <= until) {
            {
                std::lock_guard lock(m_mutex);
                if (m_quit || m_request != working)
                    break;
            }
            QImage picture;
            if (!readPicture(run.tool->stdoutFd(), picture)) {
                ended = true;
                break;
            }
            const std::int64_t number = run.next++;
            keep(number, picture, wanted);
            if (number == wanted && request != answered) {
                if (m_onFrame)
                    m_onFrame(Frame{picture, number, double(number) / m_fps, true}, request);
                answered = request;
                ahead = kFramesAhead;
            } else if (request == answered && ahead > 0) {
                --ahead;
            }
        }
        if (ended) {
            // The end of the video: the last frame answers for any position past it.
            const std::int64_t last = run.next - 1;
            endRun(run);
            ahead = 0;
            {
                std::lock_guard lock(m_mutex);
                if (last >= 0)
                    m_lastFrame = last;
            }
            if (request != answered) {
                const Frame frame = last >= 0 ? cachedFrame(double(last) / m_fps) : Frame();
                if (!frame.isNull() && m_onFrame)
                    m_onFrame(frame, request);
                answered = request;
            }
        }
    }
    endRun(run);
}

std::uint64_t ScrubDecoder::requestFrame(double seconds, bool dragging, bool onlyNear)
{
    std::lock_guard lock(m_mutex);
    m_target = seconds;
    m_targetDragging = dragging;
    m_targetOnlyNear = onlyNear;
    ++m_request;
    m_wake.notify_all();
    return m_request;
}

ScrubDecoder::Frame ScrubDecoder::cachedFrame(double seconds) const
{
    const std::int64_t number = frameNumberAt(seconds);
    std::lock_guard lock(m_mutex);
    const auto it = m_cache.find(number);
    if (it == m_cache.end())
        return {};
    return Frame{it->second, number, double(number) / m_fps, true};
}

ScrubDecoder::Frame ScrubDecoder::pictureAt(double seconds) const
{
    if (!std::isfinite(seconds))
        seconds = 0.0;
    const std::int64_t wanted = frameNumberAt(seconds);
    std::lock_guard lock(m_mutex);
    Frame best;
    double distance = 1e300;
    auto consider = [&](std::int64_t number, double at, const QImage &picture) {
        const double d = std::abs(at - seconds);
        if (d < distance) {
            distance = d;
            best = Frame{picture, number, at, number == wanted};
        }
    };
    if (!m_cache.empty()) {
        auto it = m_cache.lower_bound(wanted);
        if (it != m_cache.end())
            consider(it->first, double(it->first) / m_fps, it->second);
        if (it != m_cache.begin()) {
            --it;
            consider(it->first, double(it->first) / m_fps, it->second);
        }
    }
    if (!m_keyPictures.empty()) {
        auto it = m_keyPictures.lower_bound(seconds);
        if (it != m_keyPictures.end())
            consider(frameNumberAt(it->first), it->first, it->second);
        if (it != m_keyPictures.begin()) {
            --it;
            consider(frameNumberAt(it->first), it->first, it->second);
        }
    }
    // A keyframe is exact only when it is the frame asked for.
    return best;
}
