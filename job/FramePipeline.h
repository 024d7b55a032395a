#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <deque>
#include <optional>

// The frame files of the filtering step, read ahead and written behind. The
// caller takes the frames one at a time, filters each itself and hands the
// picture back; meanwhile workers read the next frames and encode and write
// the filtered ones (JPEG with the default settings). The workers touch
// nothing but their own frame.
//
// A filtered frame is first written atomically under a hidden staging name
// beside its output (".NAME.part") and takes its output name only in
// settle() or finish(), on the caller's thread: the outputs in place are
// always frames 0 … written() − 1 and change only when the caller asks.
// Destroying the pipeline (or drop()) waits for the workers and removes
// what they wrote that never took its output name.
class FramePipeline {
public:
    struct Limits {
        int readAhead = 2;      // frames read while the one taken is filtered
        int writesInFlight = 1; // frames being written that settle() does not wait for
    };
    struct WriteFailure {
        qsizetype index = -1; // the frame whose output could not be written
        QString reason;
    };

    // inputs[i] is read and, filtered, written to outputs[i].
    FramePipeline(const QStringList &inputs, const QStringList &outputs, Limits limits);
    explicit FramePipeline(const QStringList &inputs, const QStringList &outputs)
        : FramePipeline(inputs, outputs, Limits())
    {
    }
    FramePipeline(const FramePipeline &) = delete;
    FramePipeline &operator=(const FramePipeline &) = delete;
    ~FramePipeline();

    qsizetype size() const { return m_inputs.size(); }
    // Frames handed out so far: the index of the next one to take.
    qsizetype taken() const { return m_taken; }
    // Frames whose output is in place.
    qsizetype written() const { return m_written; }
    const QString &inputPath(qsizetype index) const { return m_inputs.at(index); }
    const QString &outputPath(qsizetype index) const { return m_outputs.at(index); }

    // The next frame as read from its file, a null image when it cannot be
    // read; waits for it when needed and starts reading the ones after it.
    // Only while taken() < size().
    QImage takeNext();
    // The filtered picture of the frame taken last, to be written to its
    // output; once per frame taken.
    void submit(const QImage &filtered);

    // Puts the finished writes in place, in order, first waiting for the
    // oldest while more than `writesInFlight` are unfinished. The first
    // write that failed (to be written or to take its name) is returned,
    // and nothing after it is put in place.
    std::optional<WriteFailure> settle();
    // The same, waiting for every write.
    std::optional<WriteFailure> finish();
    // Waits for every worker and removes the staged outputs not in place.
    void drop();

    // Where the output is written before it takes its name.
    static QString stagingPath(const QString &output);

private:
    struct Write {
        qsizetype index;
        QFuture<QString> reason; // empty when written
    };
    std::optional<WriteFailure> settleTo(qsizetype unfinishedAllowed);
    void startReads(qsizetype wanted);

    QStringList m_inputs, m_outputs;
    Limits m_limits;
    QThreadPool m_pool;
    std::deque<QFuture<QImage>> m_reads; // frames m_taken, m_taken + 1, …
    std::deque<Write> m_writes;          // frames m_written, m_written + 1, …
    qsizetype m_taken = 0;
    qsizetype m_written = 0;
    qsizetype m_submitted = 0;
    std::optional<WriteFailure> m_failure;
};
