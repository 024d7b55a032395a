#pragma once

#include <functional>
#include <string>
#include <vector>

// One pool of worker threads shared by every effect stage. `parallelFor`
// runs `body(i)` for every i in [0, count) and returns when all are done.
// The calling thread takes part in the work, so a call made from a thread
// that is itself a pool worker (or from many threads at once) cannot
// deadlock: if no worker is free the caller simply does all items itself.
//
// The stages split their work so that every item writes its own rows or
// columns and computes them the same way however the items are shared out,
// so the results never depend on the number of threads.
namespace effects {

// The CPUs this process may use: those of its affinity mask (taskset),
// lowered by a CPU quota of its control group (cpu.max), at least 1. The
// default of every thread budget.
int availableCpus();
// The same, computed now from `affinityCpus` and the text of the cpu.max
// files from the process's own group up to the root ("max 100000",
// "150000 100000": 2 CPUs, rounded up).
int cpusAllowed(int affinityCpus, const std::vector<std::string> &cpuMaxTexts);

// The thread budget of the effect work started from the calling thread:
// while a ThreadBudget lives, every parallelFor this thread calls uses at
// most `threads` threads, itself included. A caller that runs several
// frames at once gives each of its workers a share of the CPUs this way,
// without touching anyone else's budget.
class ThreadBudget {
public:
    explicit ThreadBudget(int threads);
    ~ThreadBudget();
    ThreadBudget(const ThreadBudget &) = delete;
    ThreadBudget &operator=(const ThreadBudget &) = delete;

private:
    int m_previous;
};

// The default budget of threads without a ThreadBudget of their own: n ≥ 1,
// or 0 for every available CPU (the initial setting). For a program's
// main() and for measurements; library code passes budgets with
// ThreadBudget instead.
void setEffectThreadCount(int n);
// The budget of the calling thread, as parallelFor uses it.
int effectThreadCount();

void parallelFor(int count, const std::function<void(int)> &body);

// Splits [0, total) into about `pieces` ranges of at least `minimum` each and
// runs body(begin, end) for each range through parallelFor.
void parallelRanges(int total, int minimum, const std::function<void(int, int)> &body);

} // namespace effects
