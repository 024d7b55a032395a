#pragma once

#include "job/Segments.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// mirlonda-farm: one render shared out over many machines. A work folder on
// storage every machine sees holds what the tasks share: the list of videos
// with the render's own options ("farm.json"), each video's plan, its
// segments as they are written, their progress, and a marker for each that
// failed. Every task and the join read only that folder, so a task runs
// anywhere, any number of times: a segment is written under a temporary
// name and takes its name only when complete.
namespace farm {

// One video of the work: where it comes from and goes to, and in how many
// segments (1 for a whole file rendered by one task).
struct WorkItem {
    QString source; // absolute
    QString output; // absolute
    int segments = 1;
    bool operator==(const WorkItem &) const = default;
};

// What the launcher decided, kept in the work folder.
struct Work {
    QString folder;            // absolute
    QString renderProgram;     // absolute path of mirlonda-render
    QString farmProgram;       // absolute path of mirlonda-farm
    QStringList renderOptions; // the look and the encoder, as mirlonda-render takes them
    QList<WorkItem> items;
    bool perFile = false;      // one task per file, no segments, no join
    int cpusPerTask = 1;
    QString partition;
    QStringList arrayJobs;     // the Slurm array jobs submitted, oldest first
    QString joinJob;           // the Slurm join job now in force
    bool operator==(const Work &) const = default;

    int taskCount() const;
    // Task t of the array: which video, and which of its segments.
    std::pair<int, int> task(int t) const;
    QString itemFolder(int item) const;
    QString planPath(int item) const;
    QString segmentPath(int item, int segment) const;
    QString progressPath(int item, int segment) const;
    QString failedPath(int item, int segment) const;
    QString logFolder() const;
};
inline constexpr const char *kWorkFileName = "farm.json";
QByteArray workJson(const Work &work);
std::optional<Work> parseWork(const QByteArray &json, QString *error);
std::optional<Work> readWork(const QString &folder, QString *error);
bool writeWork(const Work &work, QString *error);

// The command line of one task: mirlonda-render with the work's options, its
// CPUs, its share of the frames (or the whole file) and its progress file.
QStringList taskRenderArguments(const Work &work, int t);
// The command lines of the join of each video (none for whole files).
QStringList joinRenderArguments(const Work &work, int item);
// The command line that counts a video's frames into its plan.
QStringList planRenderArguments(const Work &work, int item);

// Slurm: the sbatch command lines of the array of tasks (`indices` like
// "0-7" or "2,5"; after `afterJob` where not empty), and of the join that
// waits for `after` (the arrays that must all succeed) and `anyOf` (arrays,
// still running, whose earlier failures a resubmission replaced). The plans
// are a probe each, made by the launcher before it submits.
QStringList sbatchArrayArguments(const Work &work, const QString &indices, const QString &afterJob);
QStringList sbatchJoinArguments(const Work &work, const QStringList &after, const QStringList &anyOf, bool wait);
// "0-3" for every task, else the listed ones ("2,5"), as --array takes them.
QString arrayIndices(const QList<int> &tasks);

// Where each task stands, from the work folder alone.
enum class TaskState { Pending, Running, Done, Failed };
struct TaskStatus {
    int task = 0;
    int item = 0, segment = 0;
    TaskState state = TaskState::Pending;
    std::int64_t framesDone = 0;
    std::int64_t frames = 0;   // of its range; 0 while unknown
    double fps = 0.0;          // its speed while running
};
struct WorkStatus {
    QList<TaskStatus> tasks;
    int itemsJoined = 0;
    double percent = 0.0;
    double secondsLeft = -1.0; // unknown
};
WorkStatus workStatus(const Work &work);
QString statusText(const Work &work, const WorkStatus &status);
// The tasks not done: failed, waiting, or running where no queue still
// holds them (a task killed leaves its progress unfinished).
QList<int> tasksToResume(const WorkStatus &status);

// The last key=value report of a --progress file.
struct ProgressFacts {
    std::int64_t frame = 0;
    std::int64_t totalFrames = 0;
    double fps = 0.0;
    bool ended = false;
};
ProgressFacts lastProgress(const QByteArray &text);

// Kubernetes: an Indexed Job of the tasks and a Job that joins once their
// segments are all there, on a volume that holds the work folder at the same
// path in every pod.
struct KubernetesSettings {
    QString name = QStringLiteral("mirlonda");
    QString image;
    QString volumeClaim;
    QString mountPath;  // where the claim is mounted: holds the work folder, sources and outputs
    int backoffLimit = 3;
};
QString kubernetesManifests(const Work &work, const KubernetesSettings &settings);

} // namespace farm
