#pragma once

#include "base/ThreadHandoff.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// Work the window asks for and must not wait on (a frame from the media
// tool, a look): run on the thread pool, one piece at a time, with only the
// newest request waiting behind it, so a fast stream of requests never
// queues up. The answer comes back on the thread of `context`, through its
// event loop. An answer that drop() made stale never arrives; one that a
// newer request overtook arrives only with Overtaken::Answer (a picture
// for a position dragged over still beats none while the newest is made).
// The work gets copies of what it needs, never the caller's objects.
template <typename Result>
class LatestWork {
public:
    using Work = std::function<Result()>;
    using Answer = std::function<void(Result)>;
    enum class Overtaken { Drop, Answer };

    LatestWork(QObject *context, Overtaken overtaken, Answer answer)
        : m_overtaken(overtaken), m_answer(std::move(answer))
    {
        QObject::connect(&m_watcher, &QFutureWatcher<void>::finished, context, [this] { finished(); });
    }
    LatestWork(const LatestWork &) = delete;
    LatestWork &operator=(const LatestWork &) = delete;
    // Waits for the piece in flight; its answer is dropped.
    ~LatestWork()
    {
        m_watcher.disconnect();
        m_watcher.waitForFinished();
        const std::lock_guard<std::mutex> lock(m_resultMutex); // the piece's last write is seen
    }

    // Runs `work` now, or after the piece in flight, replacing whatever waited.
    void submit(Work work)
    {
        ++m_generation;
        if (m_busy) {
            m_waiting = std::move(work);
            return;
        }
        run(std::move(work));
    }
    // Drops the waiting piece and the answer of the one in flight.
    void drop()
    {
        m_waiting = nullptr;
        ++m_generation;
        m_dropped = m_generation;
    }
    // A piece is in flight or waits.
    bool busy() const { return m_busy; }

private:
    void run(Work work)
    {
        m_busy = true;
        m_running = m_generation;
        // The result is handed back under a lock of ours rather than in the
        // future, and the hand-over is told to ThreadSanitizer (see
        // base/ThreadHandoff.h): Qt's own locks are invisible to it.
        auto piece = [this, work = std::move(work)] {
            handoffAcquire(this);
            Result result = work();
            const std::lock_guard<std::mutex> lock(m_resultMutex);
            m_result = std::move(result);
        };
        handoffRelease(this);
        const HandoffUnseen unseen;
        m_watcher.setFuture(QtConcurrent::run(std::move(piece)));
    }
    void finished()
    {
        const bool newest = m_running == m_generation;
        const bool wanted = newest || (m_running > m_dropped && m_overtaken == Overtaken::Answer);
        m_busy = false;
        Result result{};
        {
            const std::lock_guard<std::mutex> lock(m_resultMutex);
            if (m_result)
                result = std::move(*m_result);
            m_result.reset();
        }
        if (m_waiting)
            run(std::exchange(m_waiting, nullptr));
        if (wanted && m_answer)
            m_answer(std::move(result));
    }

    Overtaken m_overtaken;
    Answer m_answer;
    QFutureWatcher<void> m_watcher;
    std::mutex m_resultMutex;
    std::optional<Result> m_result; // the answer of the piece that ended
    Work m_waiting;
    bool m_busy = false;
    std::uint64_t m_generation = 0, m_running = 0, m_dropped = 0;
};
