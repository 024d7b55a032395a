#include "job/FramePipeline.h"

#include "job/OutputFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Runs on a worker: the picture as JPEG, atomically at `path`. Empty when
// written, otherwise why not.
QString writeJpeg(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    QImageWriter writer(&file, "jpeg");
    if (file.open(QIODevice::WriteOnly) && writer.write(image) && file.commit())
        return {};
    const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}

} // namespace

FramePipeline::FramePipeline(const QStringList &inputs, const QStringList &outputs, Limits limits)
    : m_inputs(inputs), m_outputs(outputs), m_limits(limits)
{
    Q_ASSERT(inputs.size() == outputs.size());
    m_limits.readAhead = std::max(0, m_limits.readAhead);
    m_limits.writesInFlight = std::max(0, m_limits.writesInFlight);
    // Every read ahead and every write (one more than those allowed in
    // flight, until settle) can run at once.
    m_pool.setMaxThreadCount(std::max(1, m_limits.readAhead) + m_limits.writesInFlight + 1);
}

FramePipeline::~FramePipeline() { drop(); }

QString FramePipeline::stagingPath(const QString &output)
{
    const QFileInfo info(output);
    return QDir(info.path()).filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".part"));
}

void FramePipeline::startReads(qsizetype wanted)
{
    wanted = std::min(wanted, size() - m_taken);
    while (qsizetype(m_reads.size()) < wanted) {
        const QString path = m_inputs.at(m_taken + qsizetype(m_reads.size()));
        m_reads.push_back(QtConcurrent::run(&m_pool, [path] { return QImage(path); }));
    }
}

QImage FramePipeline::takeNext()
{
    Q_ASSERT(m_taken < size() && m_submitted == m_taken);
    startReads(1);
    QFuture<QImage> next = m_reads.front();
    m_reads.pop_front();
    ++m_taken;
    startReads(m_limits.readAhead); // the next ones are read while this one is filtered
    return next.result();
}

void FramePipeline::submit(const QImage &filtered)
{
    Q_ASSERT(m_submitted + 1 == m_taken);
    const qsizetype index = m_submitted++;
    const QString staging = stagingPath(m_outputs.at(index));
    m_writes.push_back({index, QtConcurrent::run(&m_pool, writeJpeg, filtered, staging)});
}

std::optional<FramePipeline::WriteFailure> FramePipeline::settleTo(qsizetype unfinishedAllowed)
{
    while (!m_failure && !m_writes.empty()) {
        Write &oldest = m_writes.front();
        if (!oldest.reason.isFinished() && qsizetype(m_writes.size()) <= unfinishedAllowed)
            break;
        QString reason = oldest.reason.result(); // waits when needed
        if (reason.isEmpty()) // written: it takes its name, replacing any file there
            moveIntoPlace(stagingPath(m_outputs.at(oldest.index)), m_outputs.at(oldest.index), true, &reason);
        if (!reason.isEmpty()) {
            m_failure = WriteFailure{oldest.index, reason};
            break;
        }
        m_writes.pop_front();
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
    for (QFuture<QImage> &read : m_reads)
        read.waitForFinished();
    m_reads.clear();
    for (Write &write : m_writes) {
        write.reason.waitForFinished();
        QFile::remove(stagingPath(m_outputs.at(write.index)));
    }
    m_writes.clear();
    m_pool.waitForDone();
}
