#pragma once

#include <functional>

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

// The number of threads a parallelFor may use, caller included: n ≥ 1, or
// 0 for one per core (the initial setting). Safe to call at any time.
void setEffectThreadCount(int n);
int effectThreadCount();

void parallelFor(int count, const std::function<void(int)> &body);

// Splits [0, total) into about `pieces` ranges of at least `minimum` each and
// runs body(begin, end) for each range through parallelFor.
void parallelRanges(int total, int minimum, const std::function<void(int, int)> &body);

} // namespace effects
