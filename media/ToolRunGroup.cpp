#include "media/ToolRunGroup.h"

#include "base/ThreadHandoff.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <memory>
#include <thread>

bool ToolRunGroupStop::running() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting && m_unfinished > 0;
}

bool ToolRunGroupStop::stopped() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

void ToolRunGroupStop::stop(int graceMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_waiting || m_unfinished == 0)
        return;
    m_stopped = true;
    m_graceMs = graceMs;
    // Each tool is stopped by its own thread, inside the loop that watches
    // it: the request waits there until that loop runs, so none is missed.
    for (const Run &run : m_runs)
        if (run.context) {
            WatchedRunStop *runStop = run.stop;
            postToThreadOf(run.context, [runStop, graceMs] { runStop->stop(graceMs); });
        }
    m_changed.wait(lock, [this] { return m_unfinished == 0; });
}

std::vector<ToolRunResult> runToolsAndWait(const QString &program, const std::vector<QStringList> &argumentLists,
                                           const std::function<void(std::size_t, const QByteArray &)> &onErrorRead,
                                           ToolRunGroupStop *stop)
{
    const std::size_t count = argumentLists.size();
    std::vector<ToolRunResult> results(count);
    if (count == 0)
        return results;
    ToolRunGroupStop ownStop;
    ToolRunGroupStop &group = stop ? *stop : ownStop;
    {
        const std::lock_guard<std::mutex> lock(group.m_mutex);
        group.m_runs.assign(count, {});
        group.m_unfinished = count;
        group.m_waiting = true;
        group.m_stopped = false;
    }

    // What the runs report is handed to this thread through `receiver`;
    // every run's reads come before its end, in order.
    QEventLoop loop;
    QObject receiver;
    std::size_t ended = 0;
    auto runEnded = [&] {
        if (++ended == count)
            loop.quit();
    };

    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        threads.emplace_back([&, index] {
            WatchedRunStop runStop;
            {
                auto context = std::make_unique<QObject>();
                bool skip = false;
                {
                    const std::lock_guard<std::mutex> lock(group.m_mutex);
                    skip = group.m_stopped;
                    if (!skip)
                        group.m_runs[index] = {context.get(), &runStop};
                }
                if (skip) {
                    results[index].stopped = true;
                    results[index].startError = QStringLiteral("stopped before it started");
                } else {
                    results[index] = runToolAndWait(
                        program, argumentLists[index],
                        [&, index](const QByteArray &bytes) {
                            if (onErrorRead)
                                postToThreadOf(&receiver, [&onErrorRead, index, bytes] { onErrorRead(index, bytes); });
                        },
                        {}, &runStop);
                    if (group.stopped())
                        results[index].stopped = true;
                }
                const std::lock_guard<std::mutex> lock(group.m_mutex);
                group.m_runs[index] = {};
            }
            {
                const std::lock_guard<std::mutex> lock(group.m_mutex);
                --group.m_unfinished;
            }
            group.m_changed.notify_all();
            postToThreadOf(&receiver, runEnded);
        });
    }
    loop.exec();
    if (ended < count) {
        // The loop was ended from outside (the application quitting): no
        // tool is left running behind the caller's back.
        group.stop(0);
    }
    for (std::thread &thread : threads)
        thread.join();
    {
        const std::lock_guard<std::mutex> lock(group.m_mutex);
        group.m_waiting = false;
        group.m_runs.clear();
    }
    // Reports still queued for the receiver are dropped with it: every run
    // has ended, so only a loop ended from outside leaves any.
    return results;
}
