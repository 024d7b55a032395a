#include "job/FramePipeline.h"

#include "effects/EffectWorkers.h"
#include "effects/TemporalSteadying.h"
#include "job/FrameQueue.h"
#include "job/OutputFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QByteArray filteredFrameJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    return writer.write(image) ? bytes : QByteArray();
}

namespace {

// Runs on a worker: the encoded JPEG at `path` (a staging name). Empty when
// written, otherwise why not.
QString writeJpegBytes(const QByteArray &bytes, const QString &path)
{
    // The staging name is the file's own until it is put in place, so a
    // plain write will do, and a failure gives the system's reason.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int error = fd < 0 ? errno : 0;
    for (qsizetype done = 0; fd >= 0 && !error && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (fd >= 0 && ::close(fd) != 0 && !error)
        error = errno;
    if (!error)
        return {};
    if (fd >= 0)
        ::unlink(name.constData());
    return QString::fromLocal8Bit(std::strerror(error));
}

// The picture as JPEG at `path`, the same way.
QString writeJpeg(const QImage &image, const QString &path)
{
    // Encoded in memory first, so a failure to write (a full disk) is told
    // apart from one to encode and comes with the system's own reason.
    const QByteArray bytes = filteredFrameJpeg(image);
    if (bytes.isEmpty())
        return QStringLiteral("the picture could not be encoded as JPEG");
    return writeJpegBytes(bytes, path);
}

} // namespace

FramePipeline::FramePipeline(const QStringList &inputs, const QStringList &outputs, Limits limits)
    : m_inputs(inputs), m_outputs(outputs), m_limits(limits)
{
    Q_ASSERT(inputs.size() == outputs.size());
    m_limits.readAhead = std::max(0, m_limits.readAhead);
    m_limits.writesInFlight = std::max(0, m_limits.writesInFlight);
    // In the queue: the frames read ahead, the one being filtered, and the
    // ones being written.
    m_queue = std::make_unique<FrameQueue>(m_limits.readAhead + m_limits.writesInFlight + 2);
    m_queue->allowReads(0); // nothing is read before the first frame is asked for
    m_reader = std::thread([this] { read(); });
    m_writer = std::thread([this] { write(); });
}

FramePipeline::FramePipeline(const QStringList &inputs, const QStringList &outputs, Limits limits, Filter filter)
    : FramePipeline(inputs, outputs, limits)
{
    m_filter = std::move(filter);
    if (!m_filter)
        return;
    for (int i = 0; i < std::max(1, m_limits.filterWorkers); ++i)
        m_filterWorkers.emplace_back([this] { this->filter(); });
}

FramePipeline::~FramePipeline() { drop(); }

// The source picture of frame `index`, read by whichever worker asks for it
// first; the others wait for that read.
QImage FramePipeline::sharedSource(qsizetype index)
{
    std::promise<QImage> reading;
    std::shared_future<QImage> picture;
    bool mine = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sources.find(index);
        if (it == m_sources.end()) {
            picture = reading.get_future().share();
            m_sources.emplace(index, picture);
            mine = true;
        } else {
            picture = it->second;
        }
    }
    if (mine)
        reading.set_value(QImage(m_inputs.at(index)));
    return picture.get();
}

std::vector<QImage> FramePipeline::framesBefore(qsizetype index) const
{
    std::vector<QImage> previous;
    for (qsizetype k = 1; k <= effects::kSteadyingFrames && k <= index; ++k)
        previous.push_back(QImage(m_inputs.at(index - k)));
    return previous;
}

// A filter worker: any frame read, filtered on its share of the CPUs with
// the frames before it, kept until the caller takes it in order.
void FramePipeline::filter()
{
    const effects::ThreadBudget threads(m_limits.threadsPerFrame);
    std::int64_t index = -1;
    QImage frame;
    while (m_queue->takeDecoded(&index, &frame)) {
        Ahead ahead;
        const qsizetype i = qsizetype(index);
        {
            // Frames are taken in order: those further back than the
            // steadying reads are needed by no frame to come.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sources.erase(m_sources.begin(), m_sources.lower_bound(i - effects::kSteadyingFrames));
        }
        frame = sharedSource(i);
        ahead.unreadable = frame.isNull();
        std::vector<QImage> previous;
        for (qsizetype k = 1; k <= effects::kSteadyingFrames && k <= i; ++k)
            previous.push_back(sharedSource(i - k));
        if (!ahead.unreadable)
            ahead.picture = m_filter(frame, previous);
        if (!ahead.picture.isNull())
            ahead.jpeg = filteredFrameJpeg(ahead.picture);
        frame = QImage();
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ahead.emplace(qsizetype(index), std::move(ahead));
            m_filtered.notify_all();
            if (m_wake && m_ahead.count(m_taken) > 0)
                wake = std::exchange(m_wake, nullptr);
        }
        if (wake)
            wake();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filtered.notify_all();
}

QString FramePipeline::stagingPath(const QString &output)
{
    const QFileInfo info(output);
    return QDir(info.path()).filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".part"));
}

// The reader thread: every input in order, as far as it is allowed.
void FramePipeline::read()
{
    for (qsizetype i = 0; i < size(); ++i) {
        if (!m_queue->waitForRoom())
            return;
        // With a filter the workers read the files themselves, side by
        // side; here only the turn is handed out.
        m_queue->pushDecoded(m_filter ? QImage() : QImage(m_inputs.at(i)));
    }
    m_queue->endOfInput();
}

// The writer thread: every filtered frame in order, under its staging name.
void FramePipeline::write()
{
    for (qsizetype index = 0;; ++index) {
        QImage frame;
        FrameQueue::Next next;
        while ((next = m_queue->takeNext(&frame, 1, std::chrono::milliseconds(1000))) == FrameQueue::Next::Waiting) {
        }
        if (next != FrameQueue::Next::Frame)
            return;
        QByteArray encoded;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (auto it = m_encoded.find(index); it != m_encoded.end()) {
                encoded = std::move(it->second);
                m_encoded.erase(it);
            }
        }
        const QString staging = stagingPath(m_outputs.at(index));
        const QString reason = encoded.isEmpty() ? writeJpeg(frame, staging) : writeJpegBytes(encoded, staging);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_writeResults.emplace(index, reason);
        }
        m_writeDone.notify_all();
        m_queue->frameWritten();
    }
}

bool FramePipeline::nextReady()
{
    if (!m_filter || m_taken >= size())
        return true;
    m_queue->allowReads(m_taken + 1 + m_limits.readAhead);
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping || m_ahead.count(m_taken) > 0;
}

void FramePipeline::notifyWhenNextReady(std::function<void()> wake)
{
    if (!nextReady()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked again under the lock: a worker may have just finished it.
        if (!m_stopping && m_ahead.count(m_taken) == 0) {
            m_wake = std::move(wake);
            return;
        }
    }
    if (wake)
        wake();
}

QImage FramePipeline::takeNext(bool *unreadable)
{
    Q_ASSERT(m_taken < size() && m_submitted == m_taken);
    // This frame and the next ones are read while this one is filtered.
    m_queue->allowReads(m_taken + 1 + m_limits.readAhead);
    if (m_filter) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_filtered.wait(lock, [&] { return m_stopping || m_ahead.count(m_taken) > 0; });
        Ahead ahead;
        if (auto it = m_ahead.find(m_taken); it != m_ahead.end()) {
            ahead = std::move(it->second);
            m_ahead.erase(it);
        }
        if (unreadable)
            *unreadable = ahead.unreadable;
        ++m_taken;
        // Written as encoded when handed back unchanged.
        m_lastTakenKey = ahead.picture.cacheKey();
        m_lastTakenJpeg = std::move(ahead.jpeg);
        return ahead.picture;
    }
    std::int64_t index = -1;
    QImage frame;
    m_queue->takeDecoded(&index, &frame);
    Q_ASSERT(index == m_taken);
    ++m_taken;
    if (unreadable)
        *unreadable = frame.isNull();
    return frame;
}

void FramePipeline::submit(const QImage &filtered)
{
    Q_ASSERT(m_submitted + 1 == m_taken);
    if (m_filter && !m_lastTakenJpeg.isEmpty() && filtered.cacheKey() == m_lastTakenKey) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_encoded.emplace(m_submitted, std::move(m_lastTakenJpeg));
    }
    m_lastTakenJpeg.clear();
    m_queue->putFiltered(m_submitted++, filtered);
    if (m_submitted == size())
        m_queue->workerDone(); // the writer ends after the last frame
}

std::optional<FramePipeline::WriteFailure> FramePipeline::settleTo(qsizetype unfinishedAllowed)
{
    while (!m_failure && m_written < m_submitted) {
        QString reason;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto finished = [&] { return m_writeResults.count(m_written) > 0; };
            if (!finished() && m_submitted - m_written <= unfinishedAllowed)
                break;
            m_writeDone.wait(lock, finished);
            reason = m_writeResults.at(m_written);
            m_writeResults.erase(m_written);
        }
        if (reason.isEmpty()) // written: it takes its name, replacing any file there
            moveIntoPlace(stagingPath(m_outputs.at(m_written)), m_outputs.at(m_written), true, &reason);
        if (!reason.isEmpty()) {
            m_failure = WriteFailure{m_written, reason};
            break;
        }
        ++m_written;
    }
    return m_failure;
}

std::optional<FramePipeline::WriteFailure> FramePipeline::settle()
{
    return settleTo(m_limits.writesInFlight);
}

std::optional<FramePipeline::WriteFailure> FramePipeline::finish() { return settleTo(0); }

void FramePipeline::drop()
{
    if (m_queue)
        m_queue->stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_wake = nullptr;
        m_filtered.notify_all();
    }
    for (std::thread &worker : m_filterWorkers)
        if (worker.joinable())
            worker.join();
    m_ahead.clear();
    m_sources.clear();
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    m_encoded.clear();
    for (qsizetype index = m_written; index < m_submitted; ++index)
        QFile::remove(stagingPath(m_outputs.at(index)));
    m_writeResults.clear();
}
