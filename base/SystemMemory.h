#pragma once

#include <QString>

#include <cstdint>

// The memory this process and its children may use, and whether the kernel
// has killed something for lack of it.

// The most memory a job may count on: the tightest memory limit of the
// control group this process runs in (cgroup v2 "memory.max", v1
// "memory.limit_in_bytes", on every level up to the root), else the
// computer's physical memory.
struct MemoryBudget {
    std::int64_t bytes = 0;
    bool fromControlGroup = false; // a control group's limit, not the physical memory
    // Where the figure comes from, in the words of a message ("the memory
    // limit of this process's control group", "the computer's memory").
    QString source() const;
};
MemoryBudget memoryBudget();

// The same read from given places, for tests: the text of /proc/self/cgroup,
// the folders where the v2 and v1 memory hierarchies are mounted (either may
// be missing), and the physical memory.
MemoryBudget memoryBudgetFrom(const QString &procSelfCgroup, const QString &v2Mount, const QString &v1MemoryMount,
                              std::int64_t physicalBytes);

// How many processes the kernel's out-of-memory killer has ended so far in
// this process's control group (cgroup v2 "memory.events", v1
// "memory.oom_control"), else on the whole system (/proc/vmstat); -1 when
// none of them can be read. A child that died by SIGKILL while this count
// went up was killed for memory.
std::int64_t outOfMemoryKills();
std::int64_t outOfMemoryKillsFrom(const QString &procSelfCgroup, const QString &v2Mount, const QString &v1MemoryMount,
                                  const QString &vmstat);

// Qt refuses to load an image larger than its allocation limit (128 MB by
// default, less than one 8K frame). The limit is set from the budget: one
// picture may take up to a quarter of it, and never less than Qt's default.
int imageAllocationLimitMegabytes(const MemoryBudget &budget);
void applyImageAllocationLimit(const MemoryBudget &budget = memoryBudget());
