#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

class FrameQueue;

// The frame files of the filtering step, read ahead and written behind,
// through the bounded, ordered frame queue the stream uses too. The caller
// takes the frames one at a time, filters each itself and hands the picture
// back; meanwhile a reader thread reads the next frames and a writer thread
// encodes and writes the filtered ones, in order (JPEG with the default
// settings). Neither touches anything but its own frame. With a filter,
// workers read, filter and encode the frames ahead, in any order, and the
// caller takes them filtered, in order. Each frame is filtered with the
// source frames before it (effects/TemporalSteadying.h), read once and
// shared by the workers.
//
// A filtered frame is first written atomically under a hidden staging name
// beside its output (".NAME.part") and takes its output name only in
// settle() or finish(), on the caller's thread: the outputs in place are
// always frames 0 … written() − 1 and change only when the caller asks.
// Destroying the pipeline (or drop()) waits for the workers and removes
// what they wrote that never took its output name.
// A filtered frame as the pipeline writes it: JPEG, default settings.
// Empty when it cannot be encoded.
QByteArray filteredFrameJpeg(const QImage &image);

class FramePipeline {
public:
    struct Limits {
        int readAhead = 2;      // frames read (and, with a filter, filtered) ahead of the one taken
        int writesInFlight = 1; // frames being written that settle() does not wait for
        int filterWorkers = 0;  // with a filter: frames filtered at once
        int threadsPerFrame = 1; // with a filter: threads each frame's filtering may use
    };
    // Filters one frame, given the source frames before it (the nearest
    // first, effects::kSteadyingFrames of them or fewer at the start);
    // called on the workers, one frame each, so it must read nothing that
    // changes meanwhile.
    using Filter = std::function<QImage(const QImage &frame, std::span<const QImage> previous)>;
    struct WriteFailure {
        qsizetype index = -1; // the frame whose output could not be written
        QString reason;
    };

    // inputs[i] is read and, filtered, written to outputs[i].
    FramePipeline(const QStringList &inputs, const QStringList &outputs, Limits limits);
    // The same, with the frames also filtered ahead by `limits.filterWorkers`
    // workers, in any order: takeNext() then gives them filtered, in order.
    FramePipeline(const QStringList &inputs, const QStringList &outputs, Limits limits, Filter filter);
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

    // The next frame as read from its file (filtered, with a filter), a
    // null image when it cannot be read (*unreadable is then set) or the
    // filter gave none; waits for it when needed and starts reading the
    // ones after it. Only while taken() < size().
    QImage takeNext(bool *unreadable = nullptr);
    // With a filter: whether takeNext() would give the next frame without
    // waiting for its worker (always true without a filter, whose reads
    // are quick). Lets the frames after it be read too.
    bool nextReady();
    // With a filter: `wake` is called once, on the worker that finishes the
    // next frame (or at once, on this thread, when it is ready already), so
    // the caller can come back for it instead of waiting in takeNext().
    // A newer call replaces an older one; drop() forgets it.
    void notifyWhenNextReady(std::function<void()> wake);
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
    // The source frames before frame `index` as the filter gets them,
    // read from their files.
    std::vector<QImage> framesBefore(qsizetype index) const;

private:
    std::optional<WriteFailure> settleTo(qsizetype unfinishedAllowed);
    void read();
    void write();
    void filter();
    QImage sharedSource(qsizetype index);

    QStringList m_inputs, m_outputs;
    Limits m_limits;
    std::unique_ptr<FrameQueue> m_queue;
    Filter m_filter;
    std::thread m_reader, m_writer;
    std::vector<std::thread> m_filterWorkers;
    struct Ahead {
        QImage picture;
        QByteArray jpeg; // the picture encoded by its worker
        bool unreadable = false;
    };
    std::map<qsizetype, QByteArray> m_encoded; // taken frames encoded ahead, for the writer
    qint64 m_lastTakenKey = 0;
    QByteArray m_lastTakenJpeg;
    std::map<qsizetype, Ahead> m_ahead; // frames filtered ahead, not yet taken
    // The source frames the workers read, each once, for the frames after them.
    std::map<qsizetype, std::shared_future<QImage>> m_sources;
    std::condition_variable m_filtered;
    bool m_stopping = false;
    std::function<void()> m_wake; // who waits for the next frame (notifyWhenNextReady)
    std::mutex m_mutex;
    std::condition_variable m_writeDone;
    std::map<qsizetype, QString> m_writeResults; // written frames not yet in place: why not, or empty
    qsizetype m_taken = 0;
    qsizetype m_written = 0;
    qsizetype m_submitted = 0;
    std::optional<WriteFailure> m_failure;
};
