#include "job/FramePipeline.h"

#include "job/FrameQueue.h"
#include "job/OutputFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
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

// Runs on a worker: the picture as JPEG at `path` (a staging name). Empty when
// written, otherwise why not.
QString writeJpeg(const QImage &image, const QString &path)
{
    // Encoded in memory first, so a failure to write (a full disk) is told
    // apart from one to encode and comes with the system's own reason.
    const QByteArray bytes = filteredFrameJpeg(image);
    if (bytes.isEmpty())
        return QStringLiteral("the picture could not be encoded as JPEG");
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

FramePipeline::~FramePipeline() { drop(); }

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
        m_queue->pushDecoded(QImage(m_inputs.at(i)));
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
        const QString reason = writeJpeg(frame, stagingPath(m_outputs.at(index)));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_writeResults.emplace(index, reason);
        }
        m_writeDone.notify_all();
        m_queue->frameWritten();
    }
}

QImage FramePipeline::takeNext()
{
    Q_ASSERT(m_taken < size() && m_submitted == m_taken);
    // This frame and the next ones are read while this one is filtered.
    m_queue->allowReads(m_taken + 1 + m_limits.readAhead);
    std::int64_t index = -1;
    QImage frame;
    m_queue->takeDecoded(&index, &frame);
    Q_ASSERT(index == m_taken);
    ++m_taken;
    return frame;
}

void FramePipeline::submit(const QImage &filtered)
{
    Q_ASSERT(m_submitted + 1 == m_taken);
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
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
    for (qsizetype index = m_written; index < m_submitted; ++index)
        QFile::remove(stagingPath(m_outputs.at(index)));
    m_writeResults.clear();
}
