/*
 * Turns one render shared out over many machines into command lines, job manifests and status,
 * with the work folder as the only shared state. A Work is read from or written to its JSON
 * description, numbers its tasks across the videos, and derives paths from the item and segment.
 * The argument builders put those paths into the render, sbatch and Kubernetes commands.
 * workStatus later walks the same task numbers and judges each from its plan, progress, result and
 * failure marker. No process is started here: the caller counts plans before the tasks run and
 * joins after the segments are there.
 */
#include "job/Farm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace farm {

namespace {

QJsonArray toArray(const QStringList &list)
{
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

QStringList toStrings(const QJsonValue &v)
{
    QStringList list;
    for (const QJsonValue &s : v.toArray())
        list << s.toString();
    return list;
}

// Pads the number to five digits so that names sort in segment order: "segment", 3 and ".mp4" give
// segment-00003.mp4.
QString numbered(const char *stem, int segment, const char *suffix)
{
    return QStringLiteral("%1-%2%3").arg(QLatin1String(stem)).arg(segment, 5, 10, QLatin1Char('0')).arg(QLatin1String(suffix));
}

QByteArray readSmall(const QString &path)
{
    // Reads at most 1 MiB from the start. A file that cannot be opened reads as empty, which
    // lastProgress takes as no report and parseWork refuses.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray();
}

bool overwriting(const QStringList &renderOptions)
{
    return std::any_of(renderOptions.begin(), renderOptions.end(), [](const QString &o) {
        return o == QLatin1String("-y") || o == QLatin1String("--overwrite");
    });
}

// A string as YAML reads it: in double quotes, escaped as JSON escapes it
// (JSON strings are YAML strings).
QString yamlString(const QString &s)
{
    // QJsonDocument holds only arrays and objects at the top, so the string travels in a
    // one-element array and the two brackets are cut off: ["a b"] becomes "a b", quotes kept.
    const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString yamlList(const QStringList &items)
{
    QStringList quoted;
    for (const QString &s : items)
        quoted << yamlString(s);
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// Two videos of 3 and 2 segments make 5 tasks, or 2 when perFile is set. task() has to count the
// same way.
int Work::taskCount() const
{
    int n = 0;
    for (const WorkItem &item : items)
        n += perFile ? 1 : item.segments;
    return n;
}

std::pair<int, int> Work::task(int t) const
{
    // Walks the videos in list order and takes off each one's share until t falls inside one. With
    // videos of 3 and 2 segments, task 4 leaves 4 - 3 = 1 and gives {1, 1}. The order of items
    // must therefore stay as it is once tasks are submitted.
    for (int i = 0; i < items.size(); ++i) {
        const int n = perFile ? 1 : items[i].segments;
        if (t < n)
            return {i, t};
        t -= n;
    }
    // Reached for t at or past taskCount(); runTask tests for the negative item before it indexes
    // the list. t itself must not be negative.
    return {-1, -1};
}

// Folders are numbered by the video's place in the list, so two sources with the same file name do
// not share segments.
QString Work::itemFolder(int item) const { return QDir(folder).filePath(QStringLiteral("items/%1").arg(item)); }
QString Work::planPath(int item) const { return QDir(itemFolder(item)).filePath(QLatin1String(segments::kPlanFileName)); }
QString Work::segmentPath(int item, int segment) const { return QDir(itemFolder(item)).filePath(numbered("segment", segment, ".mp4")); }
QString Work::progressPath(int item, int segment) const
{
    return QDir(itemFolder(item)).filePath(numbered("segment", segment, ".progress"));
}
QString Work::failedPath(int item, int segment) const { return QDir(itemFolder(item)).filePath(numbered("segment", segment, ".failed")); }
QString Work::logFolder() const { return QDir(folder).filePath(QStringLiteral("logs")); }

// The keys have to match those parseWork reads: a field added to Work must be added in both, or it
// is lost when a job reads the folder.
QByteArray workJson(const Work &work)
{
    QJsonObject o;
    o[QStringLiteral("folder")] = work.folder;
    o[QStringLiteral("render")] = work.renderProgram;
    o[QStringLiteral("farm")] = work.farmProgram;
    o[QStringLiteral("render_options")] = toArray(work.renderOptions);
    QJsonArray items;
    for (const WorkItem &item : work.items)
        items.append(QJsonObject{{QStringLiteral("source"), item.source},
                                 {QStringLiteral("output"), item.output},
                                 {QStringLiteral("segments"), item.segments}});
    o[QStringLiteral("items")] = items;
    o[QStringLiteral("per_file")] = work.perFile;
    o[QStringLiteral("cpus_per_task")] = work.cpusPerTask;
    o[QStringLiteral("partition")] = work.partition;
    o[QStringLiteral("array_jobs")] = toArray(work.arrayJobs);
    o[QStringLiteral("join_job")] = work.joinJob;
    return QJsonDocument(o).toJson();
}

std::optional<Work> parseWork(const QByteArray &json, QString *error)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) {
        *error = QStringLiteral("it is not a work description (%1)").arg(QLatin1String(kWorkFileName));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    Work work;
    work.folder = o.value(QStringLiteral("folder")).toString();
    work.renderProgram = o.value(QStringLiteral("render")).toString();
    work.farmProgram = o.value(QStringLiteral("farm")).toString();
    work.renderOptions = toStrings(o.value(QStringLiteral("render_options")));
    // Missing keys read as empty strings or 0, so an incomplete entry fails the check below. One
    // bad video refuses the whole work, since dropping it would renumber the tasks after it.
    for (const QJsonValue &v : o.value(QStringLiteral("items")).toArray()) {
        const QJsonObject i = v.toObject();
        WorkItem item{i.value(QStringLiteral("source")).toString(), i.value(QStringLiteral("output")).toString(),
                      i.value(QStringLiteral("segments")).toInt()};
        if (item.source.isEmpty() || item.output.isEmpty() || item.segments < 1 || item.segments > segments::kMaxSegments) {
            *error = QStringLiteral("a video of the work lacks its source, output or segments");
            return std::nullopt;
        }
        work.items << item;
    }
    work.perFile = o.value(QStringLiteral("per_file")).toBool();
    work.cpusPerTask = std::max(1, o.value(QStringLiteral("cpus_per_task")).toInt());
    work.partition = o.value(QStringLiteral("partition")).toString();
    work.arrayJobs = toStrings(o.value(QStringLiteral("array_jobs")));
    work.joinJob = o.value(QStringLiteral("join_job")).toString();
    // A work that passes has at least one video of at least one segment, hence at least one task.
    if (work.folder.isEmpty() || work.renderProgram.isEmpty() || work.items.isEmpty()) {
        *error = QStringLiteral("the work description lacks its folder, its render program or its videos");
        return std::nullopt;
    }
    return work;
}

std::optional<Work> readWork(const QString &folder, QString *error)
{
    const QString path = QDir(folder).filePath(QLatin1String(kWorkFileName));
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1 is not a work folder of mirlonda-farm (it has no %2)").arg(folder, QLatin1String(kWorkFileName));
        return std::nullopt;
    }
    QString why;
    // The folder named in the description, not the argument, becomes work.folder and the root of
    // the later paths, so a work folder has to stay at the path it was made with.
    std::optional<Work> work = parseWork(readSmall(path), &why);
    if (!work)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return work;
}

bool writeWork(const Work &work, QString *error)
{
    // QSaveFile writes a temporary file and renames it on commit, so a job reading the description
    // meanwhile gets the old or the new one whole. A failure before commit leaves the earlier file
    // as it was. The folder must already exist.
    QSaveFile file(QDir(work.folder).filePath(QLatin1String(kWorkFileName)));
    if (!file.open(QIODevice::WriteOnly) || file.write(workJson(work)) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

QStringList taskRenderArguments(const Work &work, int t)
{
    const auto [item, segment] = work.task(t);
    if (item < 0)
        return {};
    const WorkItem &w = work.items[item];
    QStringList args = work.renderOptions;
    // Each task has a progress file of its own, so tasks side by side do not mix their reports,
    // and --threads follows the CPUs asked of the scheduler.
    args << QStringLiteral("--quiet") << QStringLiteral("--threads") << QString::number(work.cpusPerTask)
         << QStringLiteral("--progress") << work.progressPath(item, segment);
    if (work.perFile) {
        // A whole file goes straight to its final name; only the user's own render options can
        // allow it to replace an existing one.
        args << QStringLiteral("-o") << w.output;
    } else {
        // A segment run again replaces what an earlier try left.
        args << QStringLiteral("--segment") << QStringLiteral("%1/%2").arg(segment).arg(w.segments) << QStringLiteral("--plan")
             << work.planPath(item) << QStringLiteral("--overwrite") << QStringLiteral("-o") << work.segmentPath(item, segment);
    }
    args << QStringLiteral("--") << w.source;
    return args;
}

QStringList joinRenderArguments(const Work &work, int item)
{
    if (work.perFile || item < 0 || item >= work.items.size())
        return {};
    const WorkItem &w = work.items[item];
    QStringList args = {QStringLiteral("--join"), QStringLiteral("--quiet"), QStringLiteral("--plan"), work.planPath(item),
                        QStringLiteral("-o"), w.output};
    // The join is not given the render options, only the one that concerns its output.
    if (overwriting(work.renderOptions))
        args << QStringLiteral("--overwrite");
    args << QStringLiteral("--") << w.source;
    for (int k = 0; k < w.segments; ++k)
        args << work.segmentPath(item, k);
    return args;
}

QStringList planRenderArguments(const Work &work, int item)
{
    // item must be a valid index, as it is not checked here; runPlans walks the list. The plan may
    // be counted again on a resume, hence --overwrite.
    const WorkItem &w = work.items[item];
    // The render's options give the range (--trim) the frames are counted in.
    return work.renderOptions
           + QStringList{QStringLiteral("--quiet"), QStringLiteral("--overwrite"), QStringLiteral("--write-plan"),
                         QString::number(w.segments), QStringLiteral("--plan"), work.planPath(item), QStringLiteral("--"), w.source};
}

namespace {
QStringList sbatchCommon(const Work &work, const char *name)
{
    // --parsable makes sbatch print the bare job id, which Runner::submit relies on. These options
    // must stand before the script, because sbatch hands whatever follows the script on to it.
    QStringList args = {QStringLiteral("--parsable"), QStringLiteral("--job-name=mirlonda-%1").arg(QLatin1String(name)),
                        QStringLiteral("--cpus-per-task=%1").arg(work.cpusPerTask), QStringLiteral("--ntasks=1")};
    if (!work.partition.isEmpty())
        args << QStringLiteral("--partition=%1").arg(work.partition);
    return args;
}
QStringList runScript(const Work &work, const char *what)
{
    return {QDir(work.folder).filePath(QStringLiteral("run.sh")), QLatin1String(what), work.folder};
}
} // namespace

QStringList sbatchArrayArguments(const Work &work, const QString &indices, const QString &afterJob)
{
    QStringList args = sbatchCommon(work, "segments");
    // Slurm fills in %a with the array index and %j with the job id, so each task logs to a file
    // of its own.
    args << QStringLiteral("--array=%1").arg(indices)
         << QStringLiteral("--output=%1").arg(QDir(work.logFolder()).filePath(QStringLiteral("task-%a-%j.log")));
    // afterok holds the array back until that job has succeeded; if it fails,
    // --kill-on-invalid-dep removes the array instead of leaving it pending.
    if (!afterJob.isEmpty())
        args << QStringLiteral("--dependency=afterok:%1").arg(afterJob) << QStringLiteral("--kill-on-invalid-dep=yes");
    return args << runScript(work, "task");
}

QStringList sbatchJoinArguments(const Work &work, const QStringList &after, const QStringList &anyOf, bool wait)
{
    QStringList args = sbatchCommon(work, "join");
    args << QStringLiteral("--output=%1").arg(QDir(work.logFolder()).filePath(QStringLiteral("join-%j.log")));
    // A comma means both parts must hold, and colons separate job ids. With after = {12} and anyOf
    // = {10, 11} this gives afterok:12,afterany:10:11, so 12 must succeed while 10 and 11 need
    // only end. With both empty no dependency is set and the join may start at once.
    QStringList dependency;
    if (!after.isEmpty())
        dependency << QStringLiteral("afterok:") + after.join(QLatin1Char(':'));
    if (!anyOf.isEmpty())
        dependency << QStringLiteral("afterany:") + anyOf.join(QLatin1Char(':'));
    if (!dependency.isEmpty())
        args << QStringLiteral("--dependency=") + dependency.join(QLatin1Char(',')) << QStringLiteral("--kill-on-invalid-dep=yes");
    if (wait)
        args << QStringLiteral("--wait");
    return args << runScript(work, "join");
}

QString arrayIndices(const QList<int> &tasks)
{
    // Sorts a copy, then folds runs of consecutive numbers: {5, 0, 1, 2} becomes "0-2,5". An empty
    // list gives an empty string, so resumeSlurm tests for that before it submits.
    QList<int> sorted = tasks;
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        parts << (j > i ? QStringLiteral("%1-%2").arg(sorted[i]).arg(sorted[j]) : QString::number(sorted[i]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

ProgressFacts lastProgress(const QByteArray &text)
{
    ProgressFacts facts;
    // The last complete report: the lines before the last "progress=".
    const qsizetype end = text.lastIndexOf("progress=");
    if (end < 0)
        return facts;
    // lastIndexOf takes -1 as "from the end", so a match at 0 is handled apart. The report runs
    // from the previous progress line to the last one: with frame=10, progress=continue, frame=20,
    // progress=end, frame=25 on successive lines it yields frame 20 and ended, and the unfinished
    // frame=25 is ignored.
    const qsizetype begin = end > 0 ? text.lastIndexOf("progress=", end - 1) : -1;
    qsizetype stop = text.indexOf('\n', end);
    if (stop < 0)
        stop = text.size();
    const qsizetype from = begin < 0 ? 0 : begin;
    const QList<QByteArray> lines = text.mid(from, stop - from).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1).trimmed();
        bool ok = false;
        if (key == "frame") {
            const qlonglong v = value.toLongLong(&ok);
            if (ok && v >= 0)
                facts.frame = v;
        } else if (key == "total_frames") {
            const qlonglong v = value.toLongLong(&ok);
            // Text that is not a number leaves the default 0, which workStatus reads as a length
            // not yet known.
            if (ok && v >= 0)
                facts.totalFrames = v;
        } else if (key == "fps") {
            const double v = value.toDouble(&ok);
            if (ok && std::isfinite(v) && v >= 0)
                facts.fps = v;
        } else if (key == "progress") {
            // The range can begin with the previous report's progress line; the last line comes
            // after it, so its value stands.
            facts.ended = value == "end";
        }
    }
    return facts;
}

WorkStatus workStatus(const Work &work)
{
    WorkStatus status;
    std::int64_t done = 0, total = 0;
    double rate = 0.0;
    for (int t = 0; t < work.taskCount(); ++t) {
        const auto [item, segment] = work.task(t);
        TaskStatus s;
        s.task = t;
        s.item = item;
        s.segment = segment;
        QString why;
        // Segments take their length from the plan, so a waiting task already counts in the total.
        // Without a readable plan the length stays 0 and the progress file may supply it below.
        if (!work.perFile)
            if (const std::optional<segments::Plan> plan = segments::readPlan(work.planPath(item), &why))
                s.frames = segments::segmentFrames(segment, work.items[item].segments, plan->frames).count();
        const QString result = work.perFile ? work.items[item].output : work.segmentPath(item, segment);
        const ProgressFacts progress = lastProgress(readSmall(work.progressPath(item, segment)));
        if (s.frames == 0)
            s.frames = progress.totalFrames;
        s.framesDone = progress.frame;
        // The order of these tests decides the state. A failure marker wins over any progress left
        // behind, and done needs both a finished report and the result file, so an old output
        // alone does not count. Other progress is taken as running, even if the task was killed,
        // and no progress file leaves the task pending.
        if (QFileInfo::exists(work.failedPath(item, segment))) {
            s.state = TaskState::Failed;
        } else if (progress.ended && QFileInfo::exists(result)) {
            s.state = TaskState::Done;
            s.framesDone = std::max(s.framesDone, s.frames);
        } else if (QFileInfo::exists(work.progressPath(item, segment))) {
            s.state = TaskState::Running;
            s.fps = progress.fps;
            rate += progress.fps;
        }
        // Caps a task at its range: a report of 130 frames out of 120 adds 120, so one task cannot
        // hide another's missing frames.
        done += std::min(s.framesDone, s.frames > 0 ? s.frames : s.framesDone);
        total += s.frames;
        status.tasks << s;
    }
    // An output may be there from before when overwriting is allowed, so it counts as joined only
    // once every task of the work is done. For whole files the count stays 0.
    for (const WorkItem &item : work.items)
        if (!work.perFile && QFileInfo::exists(item.output)
            && std::all_of(status.tasks.begin(), status.tasks.end(), [](const TaskStatus &s) { return s.state == TaskState::Done; }))
            ++status.itemsJoined;
    status.percent = total > 0 ? 100.0 * double(done) / double(total) : 0.0;
    // With 1000 frames in all, 500 done and two tasks running at 30 and 20 fps, 500 / 50 gives 10
    // seconds. When no speed is reported and frames remain, the default -1 stays.
    if (rate > 0 && total >= done)
        status.secondsLeft = double(total - done) / rate;
    else if (total > 0 && done >= total)
        status.secondsLeft = 0.0;
    return status;
}

QString statusText(const Work &work, const WorkStatus &status)
{
    // Indexed by the value of TaskState: a state added there needs a slot here and a name in names
    // below, in the same order.
    int counts[4] = {0, 0, 0, 0};
    for (const TaskStatus &s : status.tasks)
        ++counts[int(s.state)];
    const QString unit = work.perFile ? QStringLiteral("files") : QStringLiteral("segments");
    QString text = QStringLiteral("%1: %2 of %3 %4 done, %5 running, %6 failed, %7 waiting; %8 % of the frames")
                       .arg(work.folder)
                       .arg(counts[int(TaskState::Done)])
                       .arg(status.tasks.size())
                       .arg(unit)
                       .arg(counts[int(TaskState::Running)])
                       .arg(counts[int(TaskState::Failed)])
                       .arg(counts[int(TaskState::Pending)])
                       .arg(status.percent, 0, 'f', 1);
    if (status.secondsLeft > 0) {
        // Rounded up before it is split: 3725.2 seconds becomes 3726 and prints as 01:02:06.
        const qint64 s = qint64(std::ceil(status.secondsLeft));
        text += QStringLiteral(", about %1:%2:%3 left")
                    .arg(s / 3600, 2, 10, QLatin1Char('0'))
                    .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    text += QLatin1Char('\n');
    static const char *const names[] = {"waiting", "running", "done", "failed"};
    for (const TaskStatus &s : status.tasks) {
        const WorkItem &item = work.items[s.item];
        text += QStringLiteral("  %1  %2  %3  %4")
                    .arg(s.task, 5)
                    .arg(QFileInfo(item.source).fileName())
                    .arg(work.perFile ? QStringLiteral("whole") : QStringLiteral("%1/%2").arg(s.segment).arg(item.segments), -9)
                    .arg(QLatin1String(names[int(s.state)]), -7);
        if (s.frames > 0)
            text += QStringLiteral("  %1/%2 frames").arg(s.framesDone).arg(s.frames);
        if (s.state == TaskState::Running && s.fps > 0)
            text += QStringLiteral("  %1 fps").arg(s.fps, 0, 'f', 1);
        text += QLatin1Char('\n');
    }
    if (!work.perFile)
        for (const WorkItem &item : work.items)
            text += QStringLiteral("  join  %1 -> %2: %3\n")
                        .arg(QFileInfo(item.source).fileName(), item.output,
                             status.itemsJoined == work.items.size() ? QStringLiteral("written") : QStringLiteral("not yet"));
    return text;
}

QList<int> tasksToResume(const WorkStatus &status)
{
    // Running tasks are included because the folder cannot tell a live task from a killed one;
    // resumeSlurm takes out those the queue still holds.
    QList<int> tasks;
    for (const TaskStatus &s : status.tasks)
        if (s.state != TaskState::Done)
            tasks << s.task;
    return tasks;
}

QString kubernetesManifests(const Work &work, const KubernetesSettings &k)
{
    const int n = work.taskCount();
    const QString cpus = QString::number(work.cpusPerTask);
    // Both jobs share this pod layout. The six values go in with one arg() call, so a %1 inside a
    // path or image name is not taken for a placeholder. With restartPolicy Never a retry is a new
    // pod, counted against backoffLimit.
    auto podSpec = [&](const QString &container, const QStringList &command) {
        return QStringLiteral("  template:\n"
                              "    spec:\n"
                              "      restartPolicy: Never\n"
                              "      containers:\n"
                              "      - name: %1\n"
                              "        image: %2\n"
                              "        command: %3\n"
                              "        resources:\n"
                              "          requests: {cpu: %4}\n"
                              "          limits: {cpu: %4}\n"
                              "        volumeMounts:\n"
                              "        - {name: work, mountPath: %5}\n"
                              "      volumes:\n"
                              "      - name: work\n"
                              "        persistentVolumeClaim: {claimName: %6}\n")
            .arg(container, yamlString(k.image), yamlList(command), yamlString(cpus), yamlString(k.mountPath), yamlString(k.volumeClaim));
    };
    QString yaml;
    yaml += QStringLiteral("# The tasks: pod i renders task i (JOB_COMPLETION_INDEX) of the work in %1.\n").arg(work.folder);
    // An Indexed Job numbers its pods from 0 to completions - 1, which matches the task numbers,
    // and equal parallelism lets them run at the same time.
    yaml += QStringLiteral("apiVersion: batch/v1\nkind: Job\nmetadata:\n  name: %1\nspec:\n"
                           "  completionMode: Indexed\n  completions: %2\n  parallelism: %2\n  backoffLimit: %3\n")
                .arg(yamlString(k.name + QStringLiteral("-segments")))
                .arg(n)
                .arg(k.backoffLimit);
    yaml += podSpec(QStringLiteral("segment"), {work.farmProgram, QStringLiteral("task"), work.folder});
    // Kubernetes Jobs have no dependencies like Slurm's, so the join pod starts alongside the
    // tasks and waits by watching the folder.
    yaml += QStringLiteral("---\n# The join: waits until every segment is written (or one has failed), then joins.\n");
    yaml += QStringLiteral("apiVersion: batch/v1\nkind: Job\nmetadata:\n  name: %1\nspec:\n  completions: 1\n  parallelism: 1\n  backoffLimit: %2\n")
                .arg(yamlString(k.name + QStringLiteral("-join")))
                .arg(k.backoffLimit);
    yaml += podSpec(QStringLiteral("join"), {work.farmProgram, QStringLiteral("join"), QStringLiteral("--wait-for-segments"), work.folder});
    return yaml;
}

} // namespace farm
