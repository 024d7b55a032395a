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
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// A picture made of a queued frame once, by whichever worker asks for it
// first, and shared by every worker that needs it: the frame's own and the
// ones after it, which steady against it. When the last holder lets it go
// its image is kept among the spares, for a later frame's picture to be
// made in instead of allocated anew.
class SharedPicture {
public:
    class Spares {
    public:
        QImage take()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_images.empty())
                return {};
            QImage image = std::move(m_images.back());
            m_images.pop_back();
            return image;
        }
        void put(QImage &&image)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_images.push_back(std::move(image));
        }

    private:
        std::mutex m_mutex;
        std::vector<QImage> m_images; // no more than were ever held at once
    };

    explicit SharedPicture(std::shared_ptr<Spares> spares) : m_spares(std::move(spares)) {}
    SharedPicture(const SharedPicture &) = delete;
    SharedPicture &operator=(const SharedPicture &) = delete;
    ~SharedPicture()
    {
        if (!m_picture.isNull() && m_picture.isDetached())
            m_spares->put(std::move(m_picture));
    }
    // The picture, made by `make(QImage *buffer)` on the first call (into
    // `buffer`, a spare image or a null one); later calls, from any thread,
    // wait for it and return the same picture.
    template <class Make>
    QImage get(Make &&make)
    {
        std::call_once(m_made, [&] {
            QImage buffer = m_spares->take();
            m_picture = make(&buffer);
        });
        return m_picture;
    }

private:
    std::shared_ptr<Spares> m_spares;
    std::once_flag m_made;
    QImage m_picture;
};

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
// that only come before it, never filtered nor written. Each frame of such
// a queue also carries a SharedPicture, handed out with it and with the
// frames after it, so that a picture made of it is made only once.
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
        std::shared_ptr<SharedPicture> picture;
        if (m_history > 0) {
            picture = std::make_shared<SharedPicture>(m_pictureSpares);
            m_before.push_back({m_read, frame, picture});
        }
        m_decoded.push_back({m_read++, std::move(frame), std::move(picture)});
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
            --kept.index;
        m_before.push_back({-1, std::move(frame), std::make_shared<SharedPicture>(m_pictureSpares)});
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
    // `before` gets the frames read before it (the history), nearest first;
    // `pictures` the shared pictures of the frame and of those before it,
    // in the same order (the frame's own first).
    bool takeDecoded(std::int64_t *index, Buffer *frame, std::vector<Buffer> *before = nullptr,
                     std::vector<std::shared_ptr<SharedPicture>> *pictures = nullptr)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || !m_decoded.empty() || m_inputEnded; });
        if (m_stop || m_decoded.empty())
            return false;
        *index = m_decoded.front().index;
        *frame = std::move(m_decoded.front().frame);
        if (before)
            before->clear();
        if (pictures) {
            pictures->clear();
            pictures->push_back(std::move(m_decoded.front().picture));
        }
        m_decoded.pop_front();
        // Frames are taken in order: what lies more than the history before
        // this one is needed by no frame to come.
        while (!m_before.empty() && m_before.front().index < *index - m_history)
            m_before.pop_front();
        for (auto it = m_before.rbegin(); it != m_before.rend(); ++it) {
            if (it->index >= *index)
                continue;
            if (before)
                before->push_back(it->frame);
            if (pictures)
                pictures->push_back(it->picture);
        }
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
    struct Queued {
        std::int64_t index;
        Buffer frame;
        std::shared_ptr<SharedPicture> picture; // with a history only
    };
    const std::shared_ptr<SharedPicture::Spares> m_pictureSpares = std::make_shared<SharedPicture::Spares>();
    std::deque<Queued> m_decoded;
    std::deque<Queued> m_before; // the history: frames read, for the ones after them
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
