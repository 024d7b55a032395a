#pragma once

#include "media/ToolRun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

class QObject;

// A handle on a group of runs while it waits (see runToolsAndWait), so that
// code called meanwhile (a Cancel, a failure, Quit) can end every tool of
// the group early.
class ToolRunGroupStop {
public:
    bool running() const;
    bool stopped() const;
    // Asks every tool of the group to quit (killed when it has not after
    // `graceMs`), keeps the runs not yet started from starting, and returns
    // once every tool has ended. Nothing when no group waits.
    void stop(int graceMs = WatchedRunStop::kGraceMs);

private:
    friend std::vector<ToolRunResult> runToolsAndWait(const QString &, const std::vector<QStringList> &,
                                                      const std::function<void(std::size_t, const QByteArray &)> &,
                                                      ToolRunGroupStop *);
    struct Run {
        QObject *context = nullptr; // lives in the run's own thread while its tool runs
        WatchedRunStop *stop = nullptr;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Run> m_runs;
    std::size_t m_unfinished = 0;
    bool m_waiting = false;
    bool m_stopped = false;
    int m_graceMs = WatchedRunStop::kGraceMs;
};

// Runs `program` once for every argument list, all at the same time, each
// as runToolAndWait runs it (each on a thread of its own), and waits in a
// local event loop like runToolAndWait's until every one has ended. The
// reads of each run's standard error reach `onErrorRead` on the calling
// thread, with the run's index, as they came. Returns the results in the
// order of the lists. With `stop`, every run can be ended early through it
// while the group waits.
std::vector<ToolRunResult> runToolsAndWait(const QString &program, const std::vector<QStringList> &argumentLists,
                                           const std::function<void(std::size_t, const QByteArray &)> &onErrorRead,
                                           ToolRunGroupStop *stop = nullptr);
