#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// One piece of work in flight at a time, with only the newest request
// waiting behind it: requests that arrive while the work runs replace each
// other, so a fast stream of requests never queues up. A reset drops the
// waiting request and marks the work in flight as stale (its generation no
// longer matches), without starting a second one beside it.
template <typename Request>
class LatestRequest {
public:
    // True when the caller should start `request` now; otherwise it waits.
    bool submit(Request request)
    {
        if (m_busy) {
            m_waiting = std::move(request);
            return false;
        }
        m_busy = true;
        m_running = m_generation;
        return true;
    }

    // The work in flight ended. Returns whether its result is still wanted,
    // and the request to start next, if one waits.
    struct Done {
        bool current;
        std::optional<Request> next;
    };
    Done finish()
    {
        Done done{m_running == m_generation, std::exchange(m_waiting, std::nullopt)};
        m_busy = done.next.has_value();
        m_running = m_generation;
        return done;
    }

    void reset()
    {
        m_waiting.reset();
        ++m_generation;
    }

    bool busy() const { return m_busy; }

private:
    std::optional<Request> m_waiting;
    bool m_busy = false;
    std::uint64_t m_generation = 0;
    std::uint64_t m_running = 0;
};
