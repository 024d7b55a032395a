#include "base/SystemMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <unistd.h>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

// A byte count as the kernel writes it; nothing for "max" or anything else.
std::int64_t bytesIn(const QByteArray &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok && n > 0 ? std::int64_t(n) : -1;
}

// The value after "key " on its own line of a "key value" file, -1 if none.
std::int64_t keyed(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2 && parts[0] == key) {
            bool ok = false;
            const qlonglong n = parts[1].toLongLong(&ok);
            if (ok && n >= 0)
                return std::int64_t(n);
        }
    }
    return -1;
}

// The cgroup paths of this process: the v2 one ("0::/path") and the v1
// memory one ("N:memory:/path" or with other controllers beside it).
struct GroupPaths {
    QString v2, v1Memory;
    bool hasV2 = false, hasV1 = false;
};

GroupPaths groupPaths(const QString &procSelfCgroup)
{
    GroupPaths paths;
    for (const QString &line : procSelfCgroup.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype first = line.indexOf(QLatin1Char(':'));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(':'), first + 1);
        if (second < 0)
            continue;
        const QString controllers = line.mid(first + 1, second - first - 1);
        const QString path = line.mid(second + 1).trimmed();
        if (line.left(first) == QLatin1String("0") && controllers.isEmpty()) {
            paths.v2 = path;
            paths.hasV2 = true;
        } else if (controllers.split(QLatin1Char(',')).contains(QLatin1String("memory"))) {
            paths.v1Memory = path;
            paths.hasV1 = true;
        }
    }
    return paths;
}

// `path` and each folder above it, deepest first, as seen under `mount`. In
// a cgroup namespace the path may name folders the mount does not show;
// those are skipped, and the mount's own root is always last.
QStringList levels(const QString &mount, const QString &path)
{
    QStringList found;
    QString p = path;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    for (;;) {
        found << mount + p;
        if (p.isEmpty())
            break;
        p.truncate(std::max<qsizetype>(0, p.lastIndexOf(QLatin1Char('/'))));
    }
    return found;
}

// The tightest limit in `file` on every level, -1 when none is set.
std::int64_t tightestLimit(const QString &mount, const QString &path, const char *file, std::int64_t unlimitedFrom)
{
    std::int64_t tightest = -1;
    for (const QString &level : levels(mount, path)) {
        const std::int64_t limit = bytesIn(readSmallFile(level + QLatin1Char('/') + QLatin1String(file)));
        if (limit > 0 && limit < unlimitedFrom && (tightest < 0 || limit < tightest))
            tightest = limit;
    }
    return tightest;
}

std::int64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::int64_t(pages) * size : std::int64_t(4) << 30;
}

QString procSelfCgroupText() { return QString::fromUtf8(readSmallFile(QStringLiteral("/proc/self/cgroup"))); }

} // namespace

QString MemoryBudget::source() const
{
    return fromControlGroup
               ? QCoreApplication::translate("memory", "the memory limit of the control group this program runs in")
               : QCoreApplication::translate("memory", "the computer's memory");
}

MemoryBudget memoryBudgetFrom(const QString &procSelfCgroup, const QString &v2Mount, const QString &v1MemoryMount,
                              std::int64_t physicalBytes)
{
    const GroupPaths paths = groupPaths(procSelfCgroup);
    // A v1 group without a limit says so with a huge number (near 2^63).
    std::int64_t limit = -1;
    if (paths.hasV2 && !v2Mount.isEmpty())
        limit = tightestLimit(v2Mount, paths.v2, "memory.max", physicalBytes);
    if (paths.hasV1 && !v1MemoryMount.isEmpty()) {
        const std::int64_t v1 = tightestLimit(v1MemoryMount, paths.v1Memory, "memory.limit_in_bytes", physicalBytes);
        if (v1 > 0 && (limit < 0 || v1 < limit))
            limit = v1;
    }
    MemoryBudget budget;
    budget.fromControlGroup = limit > 0 && limit < physicalBytes;
    budget.bytes = budget.fromControlGroup ? limit : physicalBytes;
    return budget;
}

MemoryBudget memoryBudget()
{
    // Where the hierarchies are mounted on Debian: v2 alone at
    // /sys/fs/cgroup, or beside v1 at /sys/fs/cgroup/unified.
    const QString text = procSelfCgroupText();
    MemoryBudget budget = memoryBudgetFrom(text, QStringLiteral("/sys/fs/cgroup"),
                                           QStringLiteral("/sys/fs/cgroup/memory"), physicalMemory());
    if (!budget.fromControlGroup)
        budget = memoryBudgetFrom(text, QStringLiteral("/sys/fs/cgroup/unified"), QString(), physicalMemory());
    return budget;
}

std::int64_t outOfMemoryKillsFrom(const QString &procSelfCgroup, const QString &v2Mount, const QString &v1MemoryMount,
                                  const QString &vmstat)
{
    const GroupPaths paths = groupPaths(procSelfCgroup);
    // The deepest level that keeps the count; it includes every group below.
    if (paths.hasV2 && !v2Mount.isEmpty())
        for (const QString &level : levels(v2Mount, paths.v2)) {
            const std::int64_t n = keyed(readSmallFile(level + QStringLiteral("/memory.events")), "oom_kill");
            if (n >= 0)
                return n;
        }
    if (paths.hasV1 && !v1MemoryMount.isEmpty())
        for (const QString &level : levels(v1MemoryMount, paths.v1Memory)) {
            const std::int64_t n = keyed(readSmallFile(level + QStringLiteral("/memory.oom_control")), "oom_kill");
            if (n >= 0)
                return n;
        }
    return keyed(readSmallFile(vmstat), "oom_kill");
}

std::int64_t outOfMemoryKills()
{
    return outOfMemoryKillsFrom(procSelfCgroupText(), QStringLiteral("/sys/fs/cgroup"),
                                QStringLiteral("/sys/fs/cgroup/memory"), QStringLiteral("/proc/vmstat"));
}

int imageAllocationLimitMegabytes(const MemoryBudget &budget)
{
    const std::int64_t quarter = std::max<std::int64_t>(0, budget.bytes) / 4 / (1024 * 1024);
    return int(std::clamp<std::int64_t>(quarter, 128, std::numeric_limits<int>::max()));
}

void applyImageAllocationLimit(const MemoryBudget &budget)
{
    QImageReader::setAllocationLimit(imageAllocationLimitMegabytes(budget));
}
