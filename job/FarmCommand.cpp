/*
 * Carries the mirlonda-farm command line from parsing to exit status. One option table feeds the
 * parser, the help and the manual; options it does not know are checked against the render's and
 * passed on. A launch checks the sources, writes the work folder and counts the plans, then
 * submits Slurm jobs, runs the tasks as local processes, or writes a Kubernetes manifest. The jobs
 * come back through the same entry point with task or join and find what they need in the folder.
 * Plans must precede tasks, and segments the join; failure markers and join.status carry results
 * between processes.
 */
#include "job/FarmCommand.h"

#include "base/PrivateFolder.h"
#include "job/RenderCommand.h"
#include "job/RenderOptions.h"
#include "media/SourceFile.h"
#include "media/ToolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace {

// The exit statuses named in the help. A stop by signal gives a further one, 128 plus the signal
// number, from exitForStop.
enum FarmExit { FarmDone = 0, FarmFailed = 1, FarmUsage = 2 };

// The last three are called by the jobs themselves: they are accepted here, while the error
// messages name only the commands meant for users.
const char *const kCommands[] = {"slurm", "local", "k8s", "status", "resume", "task", "plan", "join"};

// One option of the farm: its spellings, the help's name for its value (none
// for a flag), its help, and what it does with the value.
struct FarmOptionSpec {
    // 0 when the option has no short spelling; farmSpec and farmUsage both test for that.
    char letter;
    const char *name;
    // Null marks a flag: the parser then refuses "=value" and passes an empty string to take.
    const char *valueName;
    // A newline starts a continuation line, which farmUsage indents to the help column.
    const char *help;
    // Stores the value and returns an empty string, or returns the message to show when the value
    // is refused.
    std::function<QString(FarmOptions &, const QString &)> take;
};

// Both ends of the range are included. On failure *out keeps its old value.
bool parseCount(const QString &text, int low, int high, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// The lambda captures by value because it outlives this call inside the static table. what is kept
// as a bare pointer, so it has to be a string literal or live as long as the table.
std::function<QString(FarmOptions &, const QString &)> count(int FarmOptions::*field, const char *what, int low, int high)
{
    return [=](FarmOptions &o, const QString &v) {
        if (!parseCount(v, low, high, &(o.*field)))
            return QStringLiteral("%1 expects a number from %2 to %3, not \"%4\"").arg(QLatin1String(what)).arg(low).arg(high).arg(v);
        return QString();
    };
}
// Takes any text, an empty one too; when the option is given twice, the last value stands.
std::function<QString(FarmOptions &, const QString &)> text(QString FarmOptions::*field)
{
    return [=](FarmOptions &o, const QString &v) {
        o.*field = v;
        return QString();
    };
}
std::function<QString(FarmOptions &, const QString &)> flag(bool FarmOptions::*field)
{
    return [=](FarmOptions &o, const QString &) {
        o.*field = true;
        return QString();
    };
}

// Built once on first use and not changed afterwards, so the pointers farmSpec hands out stay
// valid. An entry added here reaches the parser, the help and the manual alike.
const QList<FarmOptionSpec> &farmOptionSpecs()
{
    static const QList<FarmOptionSpec> specs = {
        {'o', "output", "FILE", "the result of the one SOURCE", text(&FarmOptions::outputFile)},
        {0, "out-dir", "DIR", "NAME.mp4 of each SOURCE into DIR (which must exist)", text(&FarmOptions::outDir)},
        {0, "segments", "N", "cut each video into N segments rendered side by side", count(&FarmOptions::segments, "--segments", 1, segments::kMaxSegments)},
        {0, "per-file", nullptr, "one task for each whole file, no segments", flag(&FarmOptions::perFile)},
        {0, "cpus-per-task", "C", "CPUs of each task (default 2); the render keeps to them", count(&FarmOptions::cpusPerTask, "--cpus-per-task", 1, 1024)},
        {0, "partition", "P", "the Slurm partition of every job", text(&FarmOptions::partition)},
        {0, "wait", nullptr, "wait for the join, and exit with its status", flag(&FarmOptions::wait)},
        {0, "work-dir", "DIR", "the work folder, on storage every node sees (default:\nbeside the result, .mirlonda-farm-NAME-TIME)", text(&FarmOptions::workDir)},
        {0, "parallel", "P", "local: tasks run at once (default all)", count(&FarmOptions::parallel, "--parallel", 1, 1024)},
        {0, "keep-work", nullptr, "local: keep the work folder after success", flag(&FarmOptions::keepWork)},
        {0, "image", "IMAGE", "k8s: the container image with mirlonda-farm and ffmpeg", [](FarmOptions &o, const QString &v) {
             // The helpers above take pointers to members of FarmOptions itself; the Kubernetes
             // settings lie one struct deeper, so these options carry their own lambdas.
             o.kubernetes.image = v;
             return QString();
         }},
        {0, "volume-claim", "NAME", "k8s: the claim of the shared volume", [](FarmOptions &o, const QString &v) {
             o.kubernetes.volumeClaim = v;
             return QString();
         }},
        {0, "mount", "PATH", "k8s: where the volume is mounted in the pods; the work\nfolder, sources and results lie below it", [](FarmOptions &o, const QString &v) {
             o.kubernetes.mountPath = v;
             return QString();
         }},
        {0, "name", "NAME", "k8s: the jobs' names (NAME-segments, NAME-join)", [](FarmOptions &o, const QString &v) {
             o.kubernetes.name = v;
             return QString();
         }},
        {0, "backoff-limit", "N", "k8s: retries of a failed pod (default 3)", [](FarmOptions &o, const QString &v) {
             // 0 is allowed here and means that a failed pod is not tried again.
             if (!parseCount(v, 0, 100, &o.kubernetes.backoffLimit))
                 return QStringLiteral("--backoff-limit expects a number from 0 to 100, not \"%1\"").arg(v);
             return QString();
         }},
        {0, "index", "K", "task: the task to run (default SLURM_ARRAY_TASK_ID or\nJOB_COMPLETION_INDEX)", count(&FarmOptions::taskIndex, "--index", 0, 1 << 24)},
        {0, "wait-for-segments", nullptr, "join: wait until every segment is written", flag(&FarmOptions::waitForSegments)},
        {'q', "quiet", nullptr, "print nothing but errors", flag(&FarmOptions::quiet)},
        {'v', "verbose", nullptr, "print the commands run", flag(&FarmOptions::verbose)},
        {'h', "help", nullptr, "show this help and exit", flag(&FarmOptions::help)},
        {'V', "version", nullptr, "show the version and exit", flag(&FarmOptions::version)},
    };
    return specs;
}

// Takes the name without its dashes. Abbreviations are not recognised: null sends the argument on
// to the check against the render's options.
const FarmOptionSpec *farmSpec(const QString &name)
{
    for (const FarmOptionSpec &s : farmOptionSpecs())
        if (name == QLatin1String(s.name) || (s.letter && name.size() == 1 && name[0] == QLatin1Char(s.letter)))
            return &s;
    return nullptr;
}

// Render options the farm sets itself for each task.
const QStringList kSetByFarm = {QStringLiteral("--segment"), QStringLiteral("--plan"), QStringLiteral("--write-plan"),
                                QStringLiteral("--join"), QStringLiteral("--threads"), QStringLiteral("--progress")};

} // namespace

// Walks the arguments once: words become the command and then the positionals, the farm's options
// go into o, and the render's are kept in their order. The combination is checked only after the
// walk, so options may stand before or after the command. On failure the result holds a message
// and no options.
FarmOptionsParse parseFarmOptions(const QStringList &arguments)
{
    auto fail = [](const QString &message) { return FarmOptionsParse{std::nullopt, message}; };
    FarmOptions o;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // A lone "-" counts as a word. Once help or version has been seen, a word is no longer
        // taken as the command, which those two do not need.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            if (o.command.isEmpty() && !o.help && !o.version)
                o.command = a;
            else
                o.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const bool isLong = a.startsWith(QLatin1String("--"));
        // Strips the dashes and a value given with an equals sign: --segments=4 gives "segments"
        // and -o gives "o".
        const QString name = isLong ? a.mid(2).section(QLatin1Char('='), 0, 0) : a.mid(1, 1);
        // A short option is the farm's only when it stands alone: -oFILE is longer than two
        // characters and goes on to the render's check.
        const FarmOptionSpec *option = (isLong || a.size() == 2) ? farmSpec(name) : nullptr;
        if (option) {
            QString value;
            if (option->valueName) {
                // Takes everything after the first equals sign, so --output=a=b.mp4 keeps a=b.mp4.
                // Otherwise the next argument is consumed, even one that begins with a dash.
                if (isLong && a.contains(QLatin1Char('=')))
                    value = a.section(QLatin1Char('='), 1);
                else if (i + 1 < arguments.size())
                    value = arguments[++i];
                else
                    return fail(QStringLiteral("option \"%1\" needs a value").arg(a));
            } else if (isLong && a.contains(QLatin1Char('='))) {
                return fail(QStringLiteral("option \"--%1\" takes no value").arg(name));
            }
            if (const QString problem = option->take(o, value); !problem.isEmpty())
                return fail(problem);
            continue;
        }
        // Anything else is the render's, with its value.
        const std::optional<bool> takesValue = renderOptionTakesValue(a);
        if (!takesValue)
            return fail(QStringLiteral("unknown option \"%1\" (neither mirlonda-farm's nor mirlonda-render's)").arg(a));
        // Without its value, so that --threads=4 is caught as --threads. A short option leaves
        // this empty, which the list does not hold.
        const QString spelled = isLong ? QStringLiteral("--") + name : QString();
        if (kSetByFarm.contains(spelled))
            return fail(QStringLiteral("%1 is set by mirlonda-farm for each task; leave it out").arg(spelled));
        o.renderOptions << a;
        // The value follows its option into renderOptions at once; left in the walk, it would be
        // taken for the command or a source.
        if (*takesValue) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("option \"%1\" needs a value").arg(a));
            o.renderOptions << arguments[++i];
        }
    }
    // Returned before the checks below, so help and version work without a command or a source.
    if (o.help || o.version)
        return {o, {}};
    if (o.command.isEmpty())
        return fail(QStringLiteral("no command given: one of slurm, local, k8s, status, resume"));
    if (std::find_if(std::begin(kCommands), std::end(kCommands), [&](const char *c) { return o.command == QLatin1String(c); })
        == std::end(kCommands))
        return fail(QStringLiteral("unknown command \"%1\": one of slurm, local, k8s, status, resume").arg(o.command));
    // The render's own check of its options, on a stand-in input.
    const RenderOptionsParse render = parseRenderOptions(o.renderOptions + QStringList{QStringLiteral("--"), QStringLiteral("input")});
    // Refused once at launch, where the same mistake would otherwise fail in each queued task.
    if (!render.options)
        return fail(render.error);
    const bool launches = o.command == QLatin1String("slurm") || o.command == QLatin1String("local") || o.command == QLatin1String("k8s");
    if (launches) {
        if (o.positional.isEmpty())
            return fail(QStringLiteral("no source video given"));
        // The two tests agree when both options are given or neither is, so only exactly one of
        // them passes.
        if (o.outputFile.isEmpty() == o.outDir.isEmpty())
            return fail(QStringLiteral("give -o FILE for one source, or --out-dir DIR"));
        if (!o.outputFile.isEmpty() && o.positional.size() > 1)
            return fail(QStringLiteral("-o names one result, but %1 sources were given; use --out-dir").arg(o.positional.size()));
        if (o.perFile && o.segments > 0)
            return fail(QStringLiteral("give either --segments or --per-file, not both"));
        // 0 segments means the option was not given, as --segments starts at 1. A single source
        // must say how it is to be shared out; several sources fall back to one task for each
        // file.
        if (!o.perFile && o.segments == 0) {
            if (o.positional.size() == 1)
                return fail(QStringLiteral("give --segments N to cut the video, or --per-file"));
            o.perFile = true;
        }
        if (o.command == QLatin1String("k8s") && (o.kubernetes.image.isEmpty() || o.kubernetes.volumeClaim.isEmpty() || o.kubernetes.mountPath.isEmpty()))
            return fail(QStringLiteral("k8s needs --image, --volume-claim and --mount"));
    } else if (o.positional.size() != 1) {
        return fail(QStringLiteral("%1 takes the work folder, and nothing else").arg(o.command));
    }
    // An option not given leaves 0 here as well, and becomes the default of 2 that the help names.
    if (o.cpusPerTask == 0)
        o.cpusPerTask = 2;
    return {o, {}};
}

QString farmUsage()
{
    QString options;
    for (const FarmOptionSpec &s : farmOptionSpecs()) {
        // The help text starts at column 26. The spelling "  -o, --output=FILE" has 19 characters
        // and is padded up to it; one of 26 or more gets a line of its own with the help below.
        QString spelling = s.letter ? QStringLiteral("  -%1, ").arg(QLatin1Char(s.letter)) : QStringLiteral("      ");
        spelling += QStringLiteral("--") + QLatin1String(s.name);
        if (s.valueName)
            spelling += QLatin1Char('=') + QLatin1String(s.valueName);
        const QStringList lines = QString::fromLatin1(s.help).split(QLatin1Char('\n'));
        options += (spelling.size() < 26 ? spelling.leftJustified(26) : spelling + QStringLiteral("\n") + QString(26, QLatin1Char(' ')))
                   + lines.first() + QLatin1Char('\n');
        for (const QString &line : lines.mid(1))
            options += QString(26, QLatin1Char(' ')) + line + QLatin1Char('\n');
    }
    return QStringLiteral(
               "Usage: mirlonda-farm slurm|local|k8s [OPTION]... [RENDER OPTION]... (-o OUT SOURCE | --out-dir DIR SOURCE...)\n"
               "       mirlonda-farm status|resume WORKDIR\n"
               "Renders videos with a Mirlonda look on many machines: each video cut into segments\n"
               "(--segments N) or each file whole (--per-file), every share a task, the segments\n"
               "joined without re-encoding the picture and the sound encoded once.\n"
               "\n"
               "Commands:\n"
               "  slurm     plan, then submit a job array of the tasks and a join that depends on it\n"
               "  local     run the same tasks as processes on this machine\n"
               "  k8s       write a Kubernetes Indexed Job and a join Job (WORKDIR/k8s.yaml)\n"
               "  status    show each task's state and progress, and the time left\n"
               "  resume    submit again the tasks that are missing or failed, and a new join\n"
               "  task, plan, join   run by the jobs themselves\n"
               "\n"
               "Options:\n%1"
               "\n"
               "Every other option is mirlonda-render's (see mirlonda-render --help) and is\n"
               "given to each task. The work folder must lie on storage that every node sees.\n"
               "Exit status: 0 when done (or submitted), 1 when anything failed, 2 for wrong usage.\n")
        .arg(options);
}

// Copies the same table the help is made from. A flag's null value name becomes an empty string,
// and the newlines in the help texts are kept.
QList<ManualOption> farmManualOptions()
{
    QList<ManualOption> options;
    for (const FarmOptionSpec &s : farmOptionSpecs())
        options.append({s.letter, QString::fromLatin1(s.name), QString::fromLatin1(s.valueName ? s.valueName : ""),
                        QString::fromLatin1(s.help)});
    return options;
}

QString farmVersion() { return QStringLiteral("mirlonda-farm %1\n").arg(QStringLiteral(MIRLONDA_VERSION)); }

namespace {

// What each step of a command needs. It holds references and a pointer only, so it must not
// outlive the locals of runFarmCommand. Local tasks share one Runner, so the console's callbacks
// can be called from several threads at once.
struct Runner {
    const FarmConsole &console;
    const FarmPrograms &programs;
    const FarmOptions &options;
    const std::atomic<int> *stopSignal;

    // A null pointer means the caller offers no way to stop, and the command runs to its end.
    bool stopped() const { return stopSignal && stopSignal->load() != 0; }
    void say(const QString &text) const
    {
        if (!options.quiet)
            console.out(text);
    }
    // Shown even with --quiet, which silences only say().
    void complain(const QString &text) const { console.err(QStringLiteral("mirlonda-farm: %1\n").arg(text)); }

    ToolRunResult run(const QString &program, const QStringList &arguments) const
    {
        // Joined with spaces for reading, without shell quoting; the call below passes the
        // arguments separately.
        if (options.verbose)
            console.err(QStringLiteral("+ %1 %2\n").arg(program, arguments.join(QLatin1Char(' '))));
        return runToolAndReadOutput(program, arguments, -1);
    }
    // sbatch --parsable: the job id, else empty with the reason told.
    QString submit(const QStringList &arguments) const
    {
        const ToolRunResult r = run(programs.sbatch, arguments);
        const QString id = r.output.trimmed().section(QLatin1Char('\n'), -1).section(QLatin1Char(';'), 0, 0).trimmed();
        bool numeric = false;
        id.toLongLong(&numeric);
        // Only a numeric id counts as a submission; the empty result tells the callers to give up.
        if (!r.started || !numeric) {
            complain(QStringLiteral("sbatch failed: %1").arg(r.started ? r.lastLines(4).trimmed() : r.startError));
            return {};
        }
        return id;
    }
};

bool writeRunScript(const farm::Work &work, QString *why)
{
    QByteArray program = QFile::encodeName(work.farmProgram);
    // Inside single quotes a shell takes everything literally except the quote itself, so each
    // quote is closed, escaped and reopened: it's ends up as 'it'\''s'.
    program.replace('\'', "'\\''");
    QSaveFile file(QDir(work.folder).filePath(QStringLiteral("run.sh")));
    // exec replaces the shell, so the job's exit status is mirlonda-farm's own, which the afterok
    // dependencies rely on. "$@" passes each argument whole, a folder name with spaces too.
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n# Each job of this work runs mirlonda-farm task, plan or join on it.\nexec '" + program + "' \"$@\"\n") < 0
        || !file.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    // Set after the commit, when the file has its final name. Owner and group may run it; others
    // get no access.
    QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return true;
}

// Makes the work folder and its description for a launch.
std::optional<farm::Work> prepareWork(const Runner &r)
{
    const FarmOptions &o = r.options;
    // Only the two output fields are filled in; plannedOutputPath then applies the render's own
    // naming, so the farm need not repeat it.
    RenderOptions naming;
    naming.outputFile = o.outputFile;
    naming.outDir = o.outDir;
    const bool overwrite = o.renderOptions.contains(QStringLiteral("-y")) || o.renderOptions.contains(QStringLiteral("--overwrite"));
    farm::Work work;
    work.renderProgram = r.programs.render;
    work.farmProgram = r.programs.farm;
    work.renderOptions = o.renderOptions;
    work.perFile = o.perFile;
    work.cpusPerTask = o.cpusPerTask;
    work.partition = o.partition;
    if (!o.outDir.isEmpty() && !QFileInfo(o.outDir).isDir()) {
        r.complain(QStringLiteral("the folder %1 does not exist").arg(o.outDir));
        return std::nullopt;
    }
    for (const QString &source : o.positional) {
        if (const std::optional<Problem> problem = checkSourceFile(source)) {
            r.complain(QStringLiteral("%1: %2").arg(source, describe(*problem)));
            return std::nullopt;
        }
        const QString output = QFileInfo(plannedOutputPath(source, naming)).absoluteFilePath();
        // Refused before anything is rendered, since the join would meet the existing file only at
        // the very end.
        if (QFileInfo::exists(output) && !overwrite) {
            r.complain(QStringLiteral("the output %1 already exists; pass --overwrite to replace it").arg(output));
            return std::nullopt;
        }
        if (!QFileInfo(QFileInfo(output).absolutePath()).isDir()) {
            r.complain(QStringLiteral("the folder of %1 does not exist").arg(output));
            return std::nullopt;
        }
        // Paths are made absolute because the tasks may start in another directory or on another
        // machine.
        work.items << farm::WorkItem{QFileInfo(source).absoluteFilePath(), output, o.perFile ? 1 : o.segments};
    }
    QString folder = o.workDir;
    // The first output's base name and the time to the second make up the default name, so a later
    // launch beside the same result gets a folder of its own.
    if (folder.isEmpty())
        folder = QDir(QFileInfo(work.items.first().output).absolutePath())
                     .filePath(QStringLiteral(".mirlonda-farm-%1-%2")
                                   .arg(QFileInfo(work.items.first().output).completeBaseName(),
                                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    work.folder = QFileInfo(folder).absoluteFilePath();
    // A description already there lists jobs that may still be running; writing over it would lose
    // their ids and could change what the task numbers mean.
    if (QFileInfo::exists(QDir(work.folder).filePath(QLatin1String(farm::kWorkFileName)))) {
        r.complain(QStringLiteral("%1 already holds a work; use mirlonda-farm resume or status on it, or another --work-dir").arg(work.folder));
        return std::nullopt;
    }
    QString why;
    // The log folder lies inside the work folder, so making it creates both. Slurm does not create
    // the folder of an --output path, so it must be there before the first job.
    bool made = QDir().mkpath(work.logFolder());
    for (int i = 0; made && i < work.items.size(); ++i)
        made = QDir().mkpath(work.itemFolder(i));
    if (!made) {
        r.complain(QStringLiteral("cannot make the work folder %1").arg(work.folder));
        return std::nullopt;
    }
    if (!writeWork(work, &why) || !writeRunScript(work, &why)) {
        r.complain(why);
        return std::nullopt;
    }
    return work;
}

// Follows the shell's convention for an end by signal: signal 2 gives 130. Call it only after
// stopped() returned true, since it reads stopSignal without a null test.
int exitForStop(const Runner &r) { return 128 + r.stopSignal->load(); }

// Counts each video's frames into its plan.
int runPlans(const Runner &r, const farm::Work &work)
{
    // Whole files are not cut, so there are no ranges to work out.
    if (work.perFile)
        return FarmDone;
    for (int i = 0; i < work.items.size(); ++i) {
        if (r.stopped())
            return exitForStop(r);
        const ToolRunResult result = r.run(work.renderProgram, farm::planRenderArguments(work, i));
        // The first failure ends the loop, because the tasks of that video would be sent out
        // without their plan.
        if (!result.ok()) {
            r.complain(QStringLiteral("counting the frames of %1 failed:\n%2").arg(work.items[i].source, result.lastLines(6).trimmed()));
            return FarmFailed;
        }
    }
    return FarmDone;
}

int runTask(const Runner &r, const farm::Work &work, int t)
{
    const auto [item, segment] = work.task(t);
    // Tested before items is indexed, as the number can come from --index or the environment.
    if (item < 0) {
        r.complain(QStringLiteral("there is no task %1: the work has %2").arg(t).arg(work.taskCount()));
        return FarmUsage;
    }
    // An old marker has to go before the render starts: workStatus tests it first and would report
    // the new try as failed, and a join that waits would give up.
    QFile::remove(work.failedPath(item, segment));
    const auto started = std::chrono::steady_clock::now();
    const ToolRunResult result = r.run(work.renderProgram, farm::taskRenderArguments(work, t));
    if (!result.output.trimmed().isEmpty())
        r.console.err(result.output.trimmed() + QLatin1Char('\n'));
    // What the task cost, in its log: the render and its tools, waited for
    // (a task of its own process; local tasks share one).
    struct rusage used {};
    if (r.options.command == QLatin1String("task") && ::getrusage(RUSAGE_CHILDREN, &used) == 0)
        r.console.err(QStringLiteral("task %1: wall_seconds=%2 cpu_seconds=%3\n")
                          .arg(t)
                          .arg(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 0, 'f', 3)
                          .arg(double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6,
                               0, 'f', 3));
    if (result.ok())
        return FarmDone;
    // Leaves the reason in the folder: the exit status or "killed", then the last 8 lines of
    // output. If the marker cannot be written, the return value still reports the failure to
    // whoever started the task.
    QSaveFile marker(work.failedPath(item, segment));
    if (marker.open(QIODevice::WriteOnly)) {
        marker.write((result.normalExit ? QStringLiteral("exit status %1\n").arg(result.exitCode) : QStringLiteral("killed\n")).toUtf8()
                     + result.lastLines(8).toUtf8() + '\n');
        marker.commit();
    }
    r.complain(QStringLiteral("task %1 (%2, segment %3) failed").arg(t).arg(work.items[item].source).arg(segment));
    return FarmFailed;
}

// Where the join job leaves its exit status, for a launcher that waits.
QString joinStatusPath(const farm::Work &work) { return QDir(work.folder).filePath(QStringLiteral("join.status")); }

// For whole files this only checks that the outputs exist; otherwise it joins video by video. The
// join command uses the result both as its exit status and as the content of join.status.
int runJoins(const Runner &r, const farm::Work &work)
{
    if (work.perFile) {
        for (const farm::WorkItem &item : work.items)
            if (!QFileInfo::exists(item.output)) {
                r.complain(QStringLiteral("%1 was not written (see the tasks' logs in %2)").arg(item.output, work.logFolder()));
                return FarmFailed;
            }
        return FarmDone;
    }
    if (r.options.waitForSegments) {
        // Until every segment is there, or one has failed for good.
        for (;;) {
            if (r.stopped())
                return exitForStop(r);
            // Read afresh each round, because the tasks run in other processes and share nothing
            // but the folder with this one.
            const farm::WorkStatus status = farm::workStatus(work);
            // Tested before completeness, so the wait ends on the first marker seen, even while
            // other segments are still being rendered.
            const bool failed = std::any_of(status.tasks.begin(), status.tasks.end(),
                                            [](const farm::TaskStatus &s) { return s.state == farm::TaskState::Failed; });
            if (failed) {
                r.complain(QStringLiteral("a segment failed; see mirlonda-farm status %1").arg(work.folder));
                return FarmFailed;
            }
            if (std::all_of(status.tasks.begin(), status.tasks.end(), [](const farm::TaskStatus &s) { return s.state == farm::TaskState::Done; }))
                break;
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }
    int status = FarmDone;
    for (int i = 0; i < work.items.size(); ++i) {
        if (r.stopped())
            return exitForStop(r);
        const ToolRunResult result = r.run(work.renderProgram, farm::joinRenderArguments(work, i));
        // One video that cannot be joined does not hold back the others; the status kept here
        // still makes the command fail.
        if (!result.ok()) {
            r.complain(QStringLiteral("joining %1 failed:\n%2").arg(work.items[i].output, result.lastLines(6).trimmed()));
            status = FarmFailed;
            continue;
        }
        r.say(QStringLiteral("%1 -> %2\n").arg(work.items[i].source, work.items[i].output));
    }
    return status;
}

// Runs every task here, `parallel` at a time.
int runLocalTasks(const Runner &r, const farm::Work &work, int parallel)
{
    // Each task gets a thread, but the loop waits for a free slot before it starts one. With
    // parallel = 2 and 5 tasks, tasks 0 and 1 start and task 2 waits until either ends. parallel
    // must be at least 1, or the first wait would never return.
    const int count = work.taskCount();
    // Guards running and failures, which the task threads change while the loop reads them.
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return running < parallel; });
        // Looked at after the wait, so a failure that happened during it also stops new tasks.
        // Those already started run to their end.
        if (r.stopped() || failures)
            break;
        // Counted while the lock is still held and before the thread exists, so the next round
        // sees the slot as taken.
        ++running;
        // t is copied because the loop moves on; the other captures are locals that outlive the
        // threads, which are joined below.
        threads.emplace_back([&, t] {
            const int status = runTask(r, work, t);
            std::lock_guard<std::mutex> done(mutex);
            --running;
            if (status != FarmDone)
                ++failures;
            changed.notify_all();
        });
    }
    // Needed after an early break too: destroying a thread that is still joinable ends the
    // program. Once they are joined, failures can be read without the lock.
    for (std::thread &t : threads)
        t.join();
    if (r.stopped())
        return exitForStop(r);
    return failures ? FarmFailed : FarmDone;
}

// The Slurm arrays of the work that are still queued or running, and the
// tasks they still hold.
struct LiveTasks {
    QStringList arrays;
    QSet<int> tasks;
};
// Asks squeue about each recorded array: -h drops the header, -r prints one line for each array
// element, and "%F %K" gives the array's job id and the element's index. The line "1234 5" marks
// task 5 as still held by array 1234.
LiveTasks liveTasks(const Runner &r, const farm::Work &work)
{
    LiveTasks live;
    for (const QString &id : work.arrayJobs) {
        const ToolRunResult q = r.run(r.programs.squeue, {QStringLiteral("-h"), QStringLiteral("-r"), QStringLiteral("-j"), id,
                                                          QStringLiteral("-o"), QStringLiteral("%F %K")});
        // A query that fails, for instance on an id Slurm has forgotten, counts as an array that
        // holds nothing.
        if (!q.ok())
            continue;
        for (const QString &line : q.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.simplified().split(QLatin1Char(' '));
            bool numeric = false;
            const int task = fields.value(1).toInt(&numeric);
            // value() yields an empty string for a missing field, so a short line fails the number
            // test rather than reading out of range.
            if (fields.value(0) != id || !numeric)
                continue;
            if (!live.arrays.contains(id))
                live.arrays << id;
            live.tasks.insert(task);
        }
    }
    return live;
}

// work is a copy, because the job ids are added to it on the way and saved from there.
int launchSlurm(const Runner &r, farm::Work work)
{
    // The plans are a probe of each video: made here, before anything is
    // queued, so the tasks need not wait for a job of their own.
    if (const int planned = runPlans(r, work); planned != FarmDone)
        return planned;
    // Task numbers start at 0, so 8 tasks ask for 0-7. The one id returned stands for the whole
    // array.
    const QString array = r.submit(farm::sbatchArrayArguments(work, QStringLiteral("0-%1").arg(work.taskCount() - 1), QString()));
    if (array.isEmpty())
        return FarmFailed;
    // Recorded before the join is submitted, so that resume can find the array even if that
    // submission fails.
    work.arrayJobs << array;
    QString why;
    writeWork(work, &why);
    r.say(QStringLiteral("work folder: %1\n").arg(work.folder));
    r.say(QStringLiteral("task array: %1 (%2 tasks)\n").arg(array).arg(work.taskCount()));
    // A status left by an earlier join would be read as this one's, so it goes before the new join
    // can write its own.
    QFile::remove(joinStatusPath(work));
    const QString join = r.submit(farm::sbatchJoinArguments(work, {array}, {}, false));
    if (join.isEmpty())
        return FarmFailed;
    work.joinJob = join;
    writeWork(work, &why);
    r.say(QStringLiteral("join job: %1\n").arg(join));
    if (!r.options.wait)
        return FarmDone;
    // Watched here, once a second (sbatch --wait polls ever more slowly):
    // the join has ended when the queue no longer holds it, and it leaves
    // its status in the work folder (a join cancelled, or killed, leaves none).
    r.say(QStringLiteral("waiting for the join job to end\n"));
    for (;;) {
        // Ends only the waiting; the submitted jobs stay in the queue.
        if (r.stopped())
            return exitForStop(r);
        const ToolRunResult q = r.run(r.programs.squeue, {QStringLiteral("-h"), QStringLiteral("-j"), join, QStringLiteral("-o"), QStringLiteral("%i")});
        // Both are required: empty output from a squeue that failed says nothing about the job.
        if (q.ok() && q.output.trimmed().isEmpty())
            break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    QFile status(joinStatusPath(work));
    // A missing file and any other number count alike as failure; the join command writes 0 only
    // when runJoins succeeded.
    if (!status.open(QIODevice::ReadOnly) || status.readAll().trimmed() != "0") {
        r.complain(QStringLiteral("the join job %1 did not succeed; see mirlonda-farm status %2 and the logs in %3")
                       .arg(join, work.folder, work.logFolder()));
        return FarmFailed;
    }
    for (const farm::WorkItem &item : work.items)
        r.say(QStringLiteral("%1 -> %2\n").arg(item.source, item.output));
    return FarmDone;
}

int resumeSlurm(const Runner &r, farm::Work work)
{
    // With tasks 2 and 5 failed and 6 still running in array 100, the status offers 2, 5 and 6,
    // the queue holds 6, and so 2 and 5 are sent again. The new join then needs the new array to
    // succeed and array 100 merely to end.
    const farm::WorkStatus status = farm::workStatus(work);
    const LiveTasks live = liveTasks(r, work);
    const QStringList &still = live.arrays;
    // A task still queued or running in an earlier array is left to it.
    QList<int> again;
    for (int t : farm::tasksToResume(status))
        if (!live.tasks.contains(t))
            again << t;
    if (!work.joinJob.isEmpty())
        r.run(r.programs.scancel, {work.joinJob}); // it waits on arrays that failed: it would never run
    bool plansMissing = false;
    // A launch stopped while counting leaves videos without the plan their tasks are pointed to.
    // If even one is missing, runPlans counts the whole list again.
    for (int i = 0; i < work.items.size() && !work.perFile; ++i)
        plansMissing = plansMissing || !QFileInfo::exists(work.planPath(i));
    if (plansMissing)
        if (const int planned = runPlans(r, work); planned != FarmDone)
            return planned;
    QStringList after;
    if (!again.isEmpty()) {
        // Cleared before the array is submitted, so the tasks show as waiting or running rather
        // than failed while the queue holds them.
        for (int t : again) {
            const auto [item, segment] = work.task(t);
            QFile::remove(work.failedPath(item, segment));
        }
        const QString array = r.submit(farm::sbatchArrayArguments(work, farm::arrayIndices(again), QString()));
        if (array.isEmpty())
            return FarmFailed;
        work.arrayJobs << array;
        after << array;
        r.say(QStringLiteral("task array: %1 (tasks %2)\n").arg(array, farm::arrayIndices(again)));
    } else {
        // The join is submitted all the same, since the segments may be complete and only the join
        // missing.
        r.say(QStringLiteral("no task to run again\n"));
    }
    // Earlier arrays are tied in by afterany, because a failed task in one of them would keep
    // afterok from ever holding, although that task has been sent again.
    QStringList anyOf;
    for (const QString &id : still)
        if (!after.contains(id))
            anyOf << id;
    QFile::remove(joinStatusPath(work));
    // When no array is left to wait for, both lists are empty and the join is free to start right
    // away.
    const QString join = r.submit(farm::sbatchJoinArguments(work, after, anyOf, false));
    if (join.isEmpty())
        return FarmFailed;
    work.joinJob = join;
    QString why;
    if (!writeWork(work, &why)) {
        r.complain(why);
        return FarmFailed;
    }
    r.say(QStringLiteral("join job: %1\n").arg(join));
    return FarmDone;
}

} // namespace

int runFarmCommand(const QStringList &arguments, const FarmConsole &console, const FarmPrograms &programs,
                   const std::atomic<int> *stopSignal)
{
    const FarmOptionsParse parsed = parseFarmOptions(arguments);
    if (!parsed.options) {
        console.err(QStringLiteral("mirlonda-farm: %1\nTry 'mirlonda-farm --help' for more information.\n").arg(parsed.error));
        return FarmUsage;
    }
    const FarmOptions &o = *parsed.options;
    // Answered before the render program is looked for, so help and version work even where it is
    // missing.
    if (o.help) {
        console.out(farmUsage());
        return FarmDone;
    }
    if (o.version) {
        console.out(farmVersion());
        return FarmDone;
    }
    const Runner r{console, programs, o, stopSignal};
    // Tested for each command, status included, and before a launch makes any folder or job.
    if (programs.render.isEmpty() || !QFileInfo(programs.render).isExecutable()) {
        r.complain(QStringLiteral("mirlonda-render is missing beside mirlonda-farm (%1)").arg(programs.render));
        return FarmFailed;
    }

    if (o.command == QLatin1String("slurm") || o.command == QLatin1String("local") || o.command == QLatin1String("k8s")) {
        std::optional<farm::Work> work = prepareWork(r);
        if (!work)
            return FarmFailed;
        if (o.command == QLatin1String("slurm"))
            return launchSlurm(r, *work);
        if (o.command == QLatin1String("k8s")) {
            // The pods read the plans from the shared folder: counted here, once.
            if (const int planned = runPlans(r, *work); planned != FarmDone)
                return planned;
            // The manifest is only written here; the jobs start when the user applies it.
            QSaveFile manifest(QDir(work->folder).filePath(QStringLiteral("k8s.yaml")));
            if (!manifest.open(QIODevice::WriteOnly) || manifest.write(farm::kubernetesManifests(*work, o.kubernetes).toUtf8()) < 0
                || !manifest.commit()) {
                r.complain(QStringLiteral("cannot write %1: %2").arg(manifest.fileName(), manifest.errorString()));
                return FarmFailed;
            }
            r.say(QStringLiteral("work folder: %1\nmanifests: %2 (kubectl apply -f %2)\n").arg(work->folder, manifest.fileName()));
            return FarmDone;
        }
        // Plans, tasks and joins run in turn, each only if the step before succeeded, so status
        // carries the first failure to the end.
        int status = runPlans(r, *work);
        // Without --parallel there is a slot for each task, and they start together.
        if (status == FarmDone)
            status = runLocalTasks(r, *work, o.parallel > 0 ? o.parallel : work->taskCount());
        if (status == FarmDone)
            status = runJoins(r, *work);
        // Removed only after full success, as the segments, markers and plans are what a look into
        // a failure needs.
        if (status == FarmDone && !o.keepWork)
            files::removeTree(work->folder); // by descriptor: a link put in its place goes itself
        else if (status != FarmDone)
            r.complain(QStringLiteral("the work folder %1 is kept; see mirlonda-farm status on it").arg(work->folder));
        return status;
    }

    QString why;
    // The parser let these commands through only with exactly one positional, so first() has
    // something to return.
    const std::optional<farm::Work> work = farm::readWork(o.positional.first(), &why);
    if (!work) {
        r.complain(why);
        return FarmFailed;
    }
    if (o.command == QLatin1String("status")) {
        // Printed whatever --quiet says, as the text is the very result asked for. The exit status
        // is 0 even when tasks have failed.
        console.out(farm::statusText(*work, farm::workStatus(*work)));
        return FarmDone;
    }
    if (o.command == QLatin1String("resume"))
        return resumeSlurm(r, *work);
    if (o.command == QLatin1String("plan"))
        return runPlans(r, *work);
    if (o.command == QLatin1String("join")) {
        // The result is stored for failure as well as success, and renamed into place whole, so a
        // launcher that waits does not read half a file.
        const int status = runJoins(r, *work);
        QSaveFile told(joinStatusPath(*work));
        if (told.open(QIODevice::WriteOnly) && told.write(QByteArray::number(status) + '\n') > 0)
            told.commit();
        return status;
    }
    // task
    int t = o.taskIndex;
    // A negative index means --index was not given, as that option accepts 0 and up; the number
    // then comes from the scheduler's environment.
    if (t < 0) {
        const std::optional<int> k = segments::indexFromEnvironment(QProcessEnvironment::systemEnvironment(), work->taskCount(), &why);
        if (!k) {
            // The message is worded for the render's --segment auto/N, which users of the farm do
            // not give, so that phrase is turned into "task of N".
            r.complain(why.replace(QStringLiteral("--segment auto/"), QStringLiteral("task of ")));
            return FarmUsage;
        }
        t = *k;
    }
    return runTask(r, *work, t);
}
