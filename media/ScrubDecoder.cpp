#include "media/ScrubDecoder.h"

#include "media/MediaInfo.h"

#include "media/ToolRun.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

ScrubDecoder::ScrubDecoder() = default;
ScrubDecoder::~ScrubDecoder() { stop(); }

double ScrubDecoder::slotRateFor(double durationSeconds)
{
    if (!(durationSeconds > 0))
        return kMaxSlotsPerSecond;
    return std::min(kMaxSlotsPerSecond, kMaxSlots / durationSeconds);
}

QSize ScrubDecoder::pictureSizeFor(QSize frameSize, QSize box)
{
    if (frameSize.isEmpty() || box.isEmpty())
        return {};
    const QSize fitted = frameSize.scaled(box, Qt::KeepAspectRatio).boundedTo(frameSize);
    // Even sides keep every pixel format's chroma subsampling happy.
    return QSize(std::max(2, fitted.width() & ~1), std::max(2, fitted.height() & ~1));
}

bool ScrubDecoder::start(const QString &ffmpegPath, const QString &videoPath, double durationSeconds, QSize frameSize,
                         QSize box, int videoStream)
{
    stop();
    m_path = videoPath;
    m_pictureSize = pictureSizeFor(frameSize, box);
    m_rate = slotRateFor(durationSeconds);
    if (m_pictureSize.isEmpty() || videoPath.isEmpty())
        return false;
    // Only keyframes are decoded; "fps" then repeats or drops them onto an
    // even grid of slots, each the keyframe nearest to its time.
    const QString filters = QStringLiteral("scale=%1:%2:flags=bilinear,fps=%3")
                                .arg(m_pictureSize.width())
                                .arg(m_pictureSize.height())
                                .arg(m_rate, 0, 'f', 6);
    QStringList arguments = {QStringLiteral("-v"),         QStringLiteral("error"), QStringLiteral("-skip_frame"),
                             QStringLiteral("nokey"),      QStringLiteral("-i"),    toolPathArgument(videoPath)};
    arguments << videoStreamMap(videoStream);
    arguments << QStringList{QStringLiteral("-an"),     QStringLiteral("-sn"),       QStringLiteral("-dn"),
                             QStringLiteral("-vf"),     filters,                     QStringLiteral("-f"),
                             QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
                             QStringLiteral("pipe:1")};
    m_tool = std::make_unique<PipedTool>();
    m_finished = false;
    if (!m_tool->start(ffmpegPath, arguments, PipedTool::PipeStdout)) {
        m_tool->wait();
        m_tool.reset();
        m_finished = true;
        return false;
    }
    m_reader = std::thread(&ScrubDecoder::readSlots, this, m_tool->stdoutFd());
    return true;
}

void ScrubDecoder::stop()
{
    if (m_tool) {
        m_tool->kill();
        if (m_reader.joinable())
            m_reader.join();
        m_tool->wait();
        m_tool.reset();
    }
    std::lock_guard lock(m_mutex);
    m_slots.clear();
    m_distinct = 0;
    m_finished = true;
}

void ScrubDecoder::readSlots(int fd)
{
    const qsizetype bytes = qsizetype(m_pictureSize.width()) * m_pictureSize.height() * 4;
    for (;;) {
        QImage picture(m_pictureSize, QImage::Format_RGB32);
        char *data = reinterpret_cast<char *>(picture.bits());
        qsizetype got = 0;
        while (got < bytes) {
            const ssize_t n = ::read(fd, data + got, size_t(bytes - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got < bytes)
            break;
        std::lock_guard lock(m_mutex);
        // A slot that repeats the keyframe before it shares its pixels.
        if (!m_slots.empty() && std::memcmp(m_slots.back().constBits(), picture.constBits(), size_t(bytes)) == 0) {
            m_slots.push_back(m_slots.back());
        } else {
            m_slots.push_back(std::move(picture));
            ++m_distinct;
        }
    }
    m_finished = true;
}

int ScrubDecoder::filledSlots() const
{
    std::lock_guard lock(m_mutex);
    return int(m_slots.size());
}

int ScrubDecoder::distinctPictures() const
{
    std::lock_guard lock(m_mutex);
    return m_distinct;
}

QImage ScrubDecoder::pictureAt(double seconds) const
{
    std::lock_guard lock(m_mutex);
    if (m_slots.empty())
        return {};
    const double slot = std::isfinite(seconds) ? std::round(std::max(0.0, seconds) * m_rate) : 0.0;
    const std::size_t index = std::size_t(std::min(slot, 1e9));
    if (index < m_slots.size())
        return m_slots[index];
    return m_finished ? m_slots.back() : QImage();
}
