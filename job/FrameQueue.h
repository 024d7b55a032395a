#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// The bounded, ordered queue of frames between a reader and a writer with
// workers between them: the reader pushes frames in order, workers take
// them in any order and put their results back, and the writer takes the
// results in the reader's order. The reader may run ahead of the writer by
// at most `capacity` frames, which bounds the memory in use whatever order
// the workers finish in. Any side may stop it, with a reason or without.
// `Buffer` is a picture (QImage) or raw frame bytes (QByteArray): an
// implicitly shared buffer that can tell whether it is null or shared.
//
// With a `history` of W, every frame is handed to its worker with the W
// frames read before it (the nearest first; fewer at the start), which the
// queue holds (shared, not copied) until the frames after them are taken.
// The reader may push up to W lead frames before the first frame: frames
// that only come before it, never filtered nor written.
template <class Buffer>
class BasicFrameQueue {
public:
    explicit BasicFrameQueue(int capacity, int history = 0) : m_capacity(capacity), m_history(history) {}

    // Reader: waits for room (and, when reads are allowed one by one, for
    // leave to read the next frame); false when stopping.
    bool waitForRoom()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || (m_read - m_written < m_capacity && m_read < m_allowed); });
        return !m_stop;
    }
    // The reader may read frames 0 … count − 1 only (all, unless called):
    // for a consumer that must not have a frame read before it asks.
    void allowReads(std::int64_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed = count;
        m_changed.notify_all();
    }
    void pushDecoded(Buffer frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_history > 0)
            m_before.push_back({m_read, frame});
        m_decoded.push_back({m_read++, std::move(frame)});
        m_changed.notify_all();
    }
    // Reader, before the first pushDecoded: a frame that only comes before
    // the first one (the earliest first); the last m_history are kept.
    void pushLead(Buffer frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_history <= 0)
            return;
        for (auto &kept : m_before)
            --kept.first;
        m_before.push_back({-1, std::move(frame)});
        while (m_before.size() > std::size_t(m_history))
            m_before.pop_front();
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
    // `before` gets the frames read before it (the history), nearest first.
    bool takeDecoded(std::int64_t *index, Buffer *frame, std::vector<Buffer> *before = nullptr)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || !m_decoded.empty() || m_inputEnded; });
        if (m_stop || m_decoded.empty())
            return false;
        *index = m_decoded.front().first;
        *frame = std::move(m_decoded.front().second);
        m_decoded.pop_front();
        if (before)
            before->clear();
        // Frames are taken in order: what lies more than the history before
        // this one is needed by no frame to come.
        while (!m_before.empty() && m_before.front().first < *index - m_history)
            m_before.pop_front();
        for (auto it = m_before.rbegin(); before && it != m_before.rend(); ++it)
            if (it->first < *index)
                before->push_back(it->second);
        return true;
    }
    void putFiltered(std::int64_t index, Buffer frame)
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
    Next takeNext(Buffer *frame, int workers, std::chrono::milliseconds timeout)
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
    void recycle(Buffer &&frame)
    {
        if (frame.isNull() || !frame.isDetached())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.size() < size_t(m_capacity))
            m_spare.push_back(std::move(frame));
    }
    // A buffer done with, if one is kept; false when there is none.
    bool takeSpare(Buffer *frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.empty())
            return false;
        *frame = std::move(m_spare.back());
        m_spare.pop_back();
        return true;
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
    const int m_history;
    std::int64_t m_read = 0, m_written = 0;
    std::int64_t m_allowed = INT64_MAX;
    std::deque<std::pair<std::int64_t, Buffer>> m_decoded;
    std::deque<std::pair<std::int64_t, Buffer>> m_before; // the history: frames read, for the ones after them
    std::map<std::int64_t, Buffer> m_filtered;
    std::vector<Buffer> m_spare;
    bool m_inputEnded = false, m_stop = false;
    int m_workersDone = 0;
    QString m_problem;
};

// The pictures of the desktop job's frame files.
class FrameQueue : public BasicFrameQueue<QImage> {
public:
    using BasicFrameQueue<QImage>::BasicFrameQueue;
};

// Raw frames as the media tool reads and writes them on its pipes.
using RawFrameQueue = BasicFrameQueue<QByteArray>;
