#include "effects/EffectWorkers.h"

#include "base/Heap.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fstream>
#include <sched.h>
#include <sstream>
#include <cstdlib>


// Every program that filters frames (the window, the tools, the benchmarks)
// keeps their buffers in the heap, set here once at start-up.
[[maybe_unused]] static const bool g_frameHeap = (heap::keepFrameBuffersInHeap(), true);

namespace effects {
namespace {

std::atomic<int> g_threadCount{0};
thread_local int t_budget = 0; // 0: none of its own

int affinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

std::string fileText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cpu.max files that limit this process: its own group's (named in
// /proc/self/cgroup as "0::/PATH") and every parent's up to the root.
std::vector<std::string> cpuMaxTexts()
{
    std::vector<std::string> texts;
    std::string group;
    std::istringstream lines(fileText("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("0::", 0) == 0)
            group = line.substr(3);
    for (;;) {
        const std::string text = fileText("/sys/fs/cgroup" + group + (group == "/" ? "" : "/") + "cpu.max");
        if (!text.empty())
            texts.push_back(text);
        if (group.empty() || group == "/")
            break;
        const size_t slash = group.find_last_of('/');
        group = slash == 0 || slash == std::string::npos ? std::string("/") : group.substr(0, slash);
    }
    return texts;
}

// One parallelFor call: items are handed out by an atomic counter; the
// caller waits until every handed-out item has finished.
struct Job {
    const std::function<void(int)> *body = nullptr;
    int count = 0;
    int budget = 0; // the caller's thread budget, which nested calls in its items keep
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::condition_variable allDone;

    // Runs items until none is left; true if this call finished the last one.
    void work()
    {
        int done = 0;
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            (*body)(i);
            ++done;
        }
        if (done > 0 && finished.fetch_add(done) + done == count) {
            std::lock_guard<std::mutex> lock(mutex);
            allDone.notify_all();
        }
    }
};

class Pool {
public:
    explicit Pool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto &t : m_threads)
            t.join();
    }

    void offer(const std::shared_ptr<Job> &job, int helpers)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = 0; i < helpers; ++i)
                m_queue.push_back(job);
        }
        if (helpers == 1)
            m_wake.notify_one();
        else
            m_wake.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Work done for a caller runs on the caller's budget, so a
            // parallelFor nested in an item shares it instead of the whole
            // machine's.
            const int own = t_budget;
            t_budget = job->budget;
            job->work();
            t_budget = own;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

Pool &pool()
{
    // One worker per available CPU besides the caller; created on first use.
    static Pool p(availableCpus() - 1);
    return p;
}

} // namespace

int cpusAllowed(int affinity, const std::vector<std::string> &texts)
{
    int cpus = std::max(1, affinity);
    for (const std::string &text : texts) {
        std::istringstream in(text);
        std::string quota;
        long long period = 0;
        if (!(in >> quota >> period) || quota == "max" || period <= 0)
            continue;
        const long long q = std::atoll(quota.c_str());
        if (q > 0)
            cpus = std::min<long long>(cpus, std::max<long long>(1, (q + period - 1) / period));
    }
    return cpus;
}

int availableCpus()
{
    // The quota is read once; the affinity is asked every time (a cheap
    // call), so a thread moved to fewer CPUs sees it at once.
    static const std::vector<std::string> quotas = cpuMaxTexts();
    return cpusAllowed(affinityCpus(), quotas);
}

ThreadBudget::ThreadBudget(int threads) : m_previous(t_budget) { t_budget = std::max(1, threads); }
ThreadBudget::~ThreadBudget() { t_budget = m_previous; }

void setEffectThreadCount(int n) { g_threadCount.store(std::max(0, n)); }

int effectThreadCount()
{
    const int n = t_budget > 0 ? t_budget : g_threadCount.load();
    return n <= 0 ? availableCpus() : std::min(n, availableCpus());
}

void parallelFor(int count, const std::function<void(int)> &body)
{
    if (count <= 0)
        return;
    const int threads = effectThreadCount();
    if (threads <= 1 || count == 1) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    job->budget = threads;
    pool().offer(job, std::min(threads, count) - 1);
    job->work();
    std::unique_lock<std::mutex> lock(job->mutex);
    job->allDone.wait(lock, [&] { return job->finished.load() == count; });
}

void parallelRanges(int total, int minimum, const std::function<void(int, int)> &body)
{
    if (total <= 0)
        return;
    // A few ranges per thread even out uneven progress between threads.
    const int threads = effectThreadCount();
    const int wanted = threads <= 1 ? 1 : threads * 3;
    const int size = std::max({1, minimum, (total + wanted - 1) / wanted});
    const int pieces = (total + size - 1) / size;
    parallelFor(pieces, [&](int i) { body(i * size, std::min(total, (i + 1) * size)); });
}

} // namespace effects
