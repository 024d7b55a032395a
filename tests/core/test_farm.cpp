/*
 * Checks how one video's rendering is cut into segments, spread over farm tasks and joined again.
 * The split from segmentFrames underlies the rest: its ranges go into each segment's tag, give the
 * seek times their frame numbers, and are what joinProblem holds the finished files to. A farm
 * work item list is then flattened into numbered tasks, from which the render command lines, Slurm
 * arguments and Kubernetes manifests are built. Mostly pure functions are called on made-up
 * values; the status test alone writes files, since state is read back from the work folder.
 */
#include "job/Farm.h"
#include "job/FarmCommand.h"
#include "job/RenderOptions.h"
#include "job/Segments.h"
#include "job/StreamRender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace segments;

// Walks the segments in order and carries each range's end into the next one's expected start, so
// a gap or an overlap shows at once. Rounding k * frames / n down spreads the remainder: 9 frames
// in 4 segments start at 0, 2, 4 and 6, giving 2, 2, 2 and 3 frames. With fewer frames than
// segments some are empty: 2 frames in 3 segments give 0, 1 and 1.
TEST(Segments, FramesAreSharedExactlyAndContiguously)
{
    struct Case {
        int n;
        std::int64_t frames;
    };
    for (const Case c : {Case{1, 1}, Case{4, 100}, Case{4, 9}, Case{7, 150}, Case{3, 2}, Case{50, 172800}}) {
        std::int64_t next = 0;
        for (int k = 0; k < c.n; ++k) {
            const FrameRange r = segmentFrames(k, c.n, c.frames);
            EXPECT_EQ(r.first, std::int64_t(k) * c.frames / c.n);
            EXPECT_EQ(r.first, next) << "segment " << k << " of " << c.n << " does not follow the one before";
            EXPECT_LE(r.count(), c.frames / c.n + 1);
            next = r.end;
        }
        // Contiguity alone would still pass if the tail were lost, so the last end must equal the
        // frame count.
        EXPECT_EQ(next, c.frames) << c.n << " segments of " << c.frames << " frames";
    }
    // Indices run from 0 to n - 1; one outside gives an empty range instead of frames that belong
    // to nobody.
    EXPECT_EQ(segmentFrames(4, 4, 100).count(), 0);
    EXPECT_EQ(segmentFrames(-1, 4, 100).count(), 0);
}

TEST(Segments, SpecsAndTheIndexFromTheEnvironment)
{
    // An accepted "auto" spec carries index -1, meaning that the index is still to be found, while
    // an explicit "-1/4" is refused, so the two can't be confused.
    struct Case {
        const char *text;
        int index, count; // count 0: refused
    };
    for (const Case c : {Case{"0/4", 0, 4}, Case{"3/4", 3, 4}, Case{"auto/8", -1, 8}, Case{"4/4", 0, 0}, Case{"-1/4", 0, 0},
                         Case{"1/0", 0, 0}, Case{"2", 0, 0}, Case{"a/4", 0, 0}, Case{"1/4/2", 0, 0}, Case{"0/10001", 0, 0}}) {
        // Declared afresh for each case, so that a message left by an earlier refusal can't
        // satisfy the check.
        QString error;
        const std::optional<SegmentSpec> share = parseSegmentSpec(QString::fromLatin1(c.text), &error);
        if (c.count == 0) {
            EXPECT_FALSE(share) << c.text;
            EXPECT_TRUE(error.contains(QStringLiteral("--segment"))) << qPrintable(error);
            continue;
        }
        ASSERT_TRUE(share) << c.text << ": " << qPrintable(error);
        EXPECT_EQ(share->index, c.index);
        EXPECT_EQ(share->count, c.count);
    }
    QString error;
    // A default-constructed environment is empty, not a copy of the process's own, so the result
    // doesn't change when the tests themselves run inside a Slurm or Kubernetes job.
    QProcessEnvironment env;
    EXPECT_FALSE(indexFromEnvironment(env, 4, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("SLURM_ARRAY_TASK_ID"))) << qPrintable(error);
    env.insert(QStringLiteral("JOB_COMPLETION_INDEX"), QStringLiteral("2"));
    EXPECT_EQ(indexFromEnvironment(env, 4, &error), 2);
    env.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("3"));
    EXPECT_EQ(indexFromEnvironment(env, 4, &error), 3) << "Slurm's index comes first";
    // The Kubernetes index, 2, is still set and would be valid here: a bad Slurm index is an error
    // and doesn't fall back to it.
    env.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("4"));
    EXPECT_FALSE(indexFromEnvironment(env, 4, &error)) << "an index past the segments is refused";
}

TEST(Segments, PlanAndTagRoundTripAndTheSeekLandsJustBeforeTheFrame)
{
    const Plan plan{QStringLiteral("/films/a b.mov"), 25.0, 0.0, 0.0, 1000, 8};
    QString error;
    EXPECT_EQ(parsePlan(planJson(plan), &error), plan);
    EXPECT_FALSE(parsePlan("{\"source\":\"x\",\"fps\":25,\"frames\":0,\"segments\":2}", &error));
    EXPECT_FALSE(parsePlan("not json", &error));

    // Segment 2 of 8 over 1000 frames starts at 250 and ends before 375, which is why the text
    // below with 376 is rejected although it is well formed.
    const SegmentTag tag{2, 8, segmentFrames(2, 8, 1000), 1000};
    EXPECT_EQ(parseSegmentTag(segmentTagText(tag)), tag);
    EXPECT_FALSE(parseSegmentTag(QStringLiteral("mirlonda segment 2/8 frames 250-376 of 1000")))
        << "a range that is not the segment's own is no tag";
    EXPECT_FALSE(parseSegmentTag(QStringLiteral("made by someone else")));

    // The first segment seeks as a single run does; the others a twentieth
    // of a frame before their frame, on the plan's range.
    EXPECT_DOUBLE_EQ(segmentSeekSeconds(plan, 0), 0.0);
    // Frame 250 is due at 10 s; seeking slightly earlier keeps rounding of the time from landing
    // past the frame and dropping it.
    EXPECT_NEAR(segmentSeekSeconds(plan, 250), (250 - kSeekLeadFrames) / 25.0, 1e-12);
    Plan trimmed = plan;
    // 2.01 s * 25 is 50.25, so the first frame at or after the start is 51. Frame numbers passed
    // in count from there: frame 10 of the range is source frame 61.
    trimmed.startSeconds = 2.01; // the range starts at source frame 51 (2.04 s)
    EXPECT_NEAR(segmentSeekSeconds(trimmed, 0), (51 - kSeekLeadFrames) / 25.0, 1e-12);
    EXPECT_NEAR(segmentSeekSeconds(trimmed, 10), (61 - kSeekLeadFrames) / 25.0, 1e-12);
    // A trimmed render seeks just before its first frame, which therefore
    // is not doubled, and keeps its end.
    StreamRenderJob job;
    job.fps = 25.0f;
    // The range is given in percent of a 4 s video, which at 25 frames/s has 100 frames, so the
    // percentages read directly as frame positions: 7.3 rounds up to frame 8, and 61.9 leaves 61
    // as the last. The end is placed just before frame 62 with the same lead as the start.
    keepRange(job, 4.0, 7.3, 61.9); // 0.292 s: the first frame is 8 (0.32 s)
    EXPECT_NEAR(job.startSeconds, (8 - kSeekLeadFrames) / 25.0, 1e-9);
    EXPECT_NEAR(job.startSeconds + job.durationSeconds, (62 - kSeekLeadFrames) / 25.0, 1e-9) << "2.476 s: frame 61 the last";
    // The job is reused, so this also shows that a start of zero replaces the earlier one, and
    // that no lead is taken off it, which would make it negative.
    keepRange(job, 4.0, 0.0, 50.0); // 2 s: frame 50 on the end is not kept
    EXPECT_EQ(job.startSeconds, 0.0);
    EXPECT_NEAR(job.durationSeconds, (50 - kSeekLeadFrames) / 25.0, 1e-9);
    keepRange(job, 4.0, 25.0, 100.0);
    EXPECT_NEAR(job.startSeconds + job.durationSeconds, 4.0, 1e-9) << "to the end of the video";
    // A range's frames end before its end, as a single run's -t ends them.
    EXPECT_EQ(rangeFrameCount(plan), std::nullopt) << "to the end of the video";
    // 5.21 s * 25 is 130.25, so frame 130 still lies inside, and 51 to 130 are 80 frames.
    trimmed.durationSeconds = 3.2; // 2.01 to 5.21: frames 51 to 130
    EXPECT_EQ(rangeFrameCount(trimmed), 80);
    // Both limits now fall exactly on frames: 10 at the start is kept and 90 at the end is not,
    // leaving 10 to 89.
    trimmed.startSeconds = 0.4; // 0.4 to 3.6, frame 90 on the end itself left out
    EXPECT_EQ(rangeFrameCount(trimmed), 80);
}

TEST(Segments, TheJoinRefusesWhatIsNotOneWholeVideo)
{
    // Builds the facts of an intact segment k of n. A negative `have` stands for the count its tag
    // promises; passing a number makes the file's real length disagree with the tag.
    auto facts = [](int k, int n, std::int64_t frames, std::int64_t have = -1) {
        SegmentFacts f;
        f.path = QStringLiteral("seg%1.mp4").arg(k);
        f.readable = true;
        f.startsWithKeyframe = true;
        f.tag = SegmentTag{k, n, segmentFrames(k, n, frames), frames};
        f.frames = have >= 0 ? have : f.tag->range.count();
        return f;
    };
    const QList<SegmentFacts> whole = {facts(0, 4, 9), facts(1, 4, 9), facts(2, 4, 9), facts(3, 4, 9)};
    EXPECT_EQ(joinProblem(whole), QString());
    // The last runs to the end of the range, whatever the plan's estimate.
    for (const std::int64_t lastFrames : {1, 2, 7}) {
        // The tag promises 3 frames here, so both a shorter and a longer last segment pass. The
        // segments before it get no such freedom, as the "a frame short" case below shows.
        QList<SegmentFacts> longer = whole;
        longer[3].frames = lastFrames;
        EXPECT_EQ(joinProblem(longer), QString()) << lastFrames;
    }

    struct Case {
        const char *what;
        std::function<void(QList<SegmentFacts> &)> damage;
        const char *named; // what the message must say
    };
    // Each case breaks one rule of an otherwise good list. Dropping the last segment leaves three
    // files that agree with each other, so the gap is found from the count in their tags. For a
    // split of 10 frames the segment number and count still match, and the differing total gives
    // it away.
    const QList<Case> cases = {
        {"a missing file", [](QList<SegmentFacts> &s) { s[2].readable = false; }, "seg2.mp4 is missing"},
        {"one left out", [](QList<SegmentFacts> &s) { s.removeAt(2); }, "segment 2 of 4 is missing"},
        {"the last left out", [](QList<SegmentFacts> &s) { s.removeLast(); }, "segment 3 of 4 is missing"},
        // 2,2,2,3 with the third one short is 2,2,1,3: no split of 8 frames.
        {"a frame short", [&](QList<SegmentFacts> &s) { s[2] = facts(2, 4, 9, 1); }, "seg2.mp4 has 1 frames where it should have 2"},
        {"out of order", [](QList<SegmentFacts> &s) { std::swap(s[1], s[2]); }, "segment 1 of 4 is missing"},
        {"given twice", [&](QList<SegmentFacts> &s) { s[2] = facts(1, 4, 9); }, "given again or out of order"},
        {"of another split", [&](QList<SegmentFacts> &s) { s[3] = facts(3, 4, 10); }, "another split"},
        {"not a segment", [](QList<SegmentFacts> &s) { s[1].tag.reset(); }, "not a segment"},
        {"no keyframe first", [](QList<SegmentFacts> &s) { s[3].startsWithKeyframe = false; }, "keyframe"},
    };
    for (const Case &c : cases) {
        // Damage is done to a copy, so `whole` stays intact for the next case.
        QList<SegmentFacts> given = whole;
        c.damage(given);
        const QString problem = joinProblem(given);
        EXPECT_TRUE(problem.contains(QString::fromLatin1(c.named))) << c.what << ": " << qPrintable(problem);
    }

    // The list gives each file its exact duration, and quotes the names.
    QList<SegmentFacts> named = {facts(0, 2, 50), facts(1, 2, 50)};
    // Inside single quotes a quote can't be escaped, so the name is closed, an escaped quote
    // added, and the name reopened. The durations follow from the split: 50 frames in 2 segments
    // are 25 each, 1 s at 25 frames/s.
    named[1].path = QStringLiteral("/w/it's.mp4");
    const QByteArray list = concatList(named, 25.0);
    EXPECT_TRUE(list.contains("duration 1.000000000\n"));
    EXPECT_TRUE(list.contains("file '/w/it'\\''s.mp4'\n")) << list.constData();
}

namespace {
// Two items give 3 + 2 = 5 tasks when split, or one task each when `perFile` is set. Later
// expectations such as "0-4" and "completions: 5" rest on these counts.
farm::Work sampleWork(bool perFile)
{
    farm::Work work;
    work.folder = QStringLiteral("/shared/work");
    work.renderProgram = QStringLiteral("/opt/m/mirlonda-render");
    work.farmProgram = QStringLiteral("/opt/m/mirlonda-farm");
    work.renderOptions = {QStringLiteral("--preset"), QStringLiteral("2"), QStringLiteral("-y")};
    work.items = {{QStringLiteral("/in/a.mov"), QStringLiteral("/out/a.mp4"), perFile ? 1 : 3},
                  {QStringLiteral("/in/b.mov"), QStringLiteral("/out/b.mp4"), perFile ? 1 : 2}};
    work.perFile = perFile;
    work.cpusPerTask = 4;
    work.partition = QStringLiteral("gpu");
    return work;
}
} // namespace

TEST(Farm, TasksAndTheirCommandLines)
{
    const farm::Work work = sampleWork(false);
    QString error;
    EXPECT_EQ(farm::parseWork(farm::workJson(work), &error), work);
    ASSERT_EQ(work.taskCount(), 5);
    // Tasks are numbered through the items in order: 0 to 2 are the first item's segments, 3 and 4
    // the second's. Task 3 is therefore item 1, segment 0, and 5 is past the end.
    EXPECT_EQ(work.task(3), std::make_pair(1, 0));
    EXPECT_EQ(work.task(5), std::make_pair(-1, -1));

    const QStringList task = farm::taskRenderArguments(work, 4);
    for (const char *expected : {"--segment", "1/2", "--plan", "/shared/work/items/1/plan.json", "--threads", "4", "--progress",
                                 "/shared/work/items/1/segment-00001.progress", "/shared/work/items/1/segment-00001.mp4"})
        EXPECT_TRUE(task.contains(QString::fromLatin1(expected))) << expected << " in " << qPrintable(task.join(' '));
    EXPECT_EQ(task.mid(task.size() - 2), (QStringList{"--", "/in/b.mov"})) << "the source comes last, after --";
    EXPECT_EQ(task.mid(0, 3), work.renderOptions);
    const QStringList join = farm::joinRenderArguments(work, 0);
    EXPECT_EQ(join.mid(join.size() - 5),
              (QStringList{"--", "/in/a.mov", "/shared/work/items/0/segment-00000.mp4", "/shared/work/items/0/segment-00001.mp4",
                           "/shared/work/items/0/segment-00002.mp4"}));
    EXPECT_TRUE(join.contains(QStringLiteral("--overwrite"))) << "the user's -y reaches the join";

    // With a task per file, each task writes the final output itself, so there is no segment
    // option and an empty argument list says that there is nothing to join.
    const farm::Work files = sampleWork(true);
    EXPECT_EQ(files.taskCount(), 2);
    const QStringList whole = farm::taskRenderArguments(files, 1);
    EXPECT_FALSE(whole.contains(QStringLiteral("--segment")));
    EXPECT_TRUE(whole.contains(QStringLiteral("/out/b.mp4")));
    EXPECT_TRUE(farm::joinRenderArguments(files, 0).isEmpty());
}

TEST(Farm, SlurmJobsDependOnEachOther)
{
    const farm::Work work = sampleWork(false);
    const QStringList array = farm::sbatchArrayArguments(work, QStringLiteral("0-4"), QStringLiteral("17"));
    for (const char *expected : {"--parsable", "--array=0-4", "--cpus-per-task=4", "--partition=gpu", "--dependency=afterok:17",
                                 "/shared/work/run.sh", "task", "/shared/work"})
        EXPECT_TRUE(array.contains(QString::fromLatin1(expected))) << expected << " in " << qPrintable(array.join(' '));
    // The comma in a Slurm dependency means that both parts must hold: 17 and 18 have succeeded,
    // and 12 has ended in whatever way. If 17 fails, the join could never start; killing it on an
    // invalid dependency keeps it from staying queued, and `--wait` from blocking on it.
    const QStringList join = farm::sbatchJoinArguments(work, {"17", "18"}, {"12"}, true);
    EXPECT_TRUE(join.contains(QStringLiteral("--dependency=afterok:17:18,afterany:12")));
    EXPECT_TRUE(join.contains(QStringLiteral("--wait")));
    EXPECT_TRUE(join.contains(QStringLiteral("--kill-on-invalid-dep=yes")));
    // The input is unsorted on purpose: indices are ordered before neighbours are merged into
    // runs, and the gap between 5 and 9 starts a new entry.
    EXPECT_EQ(farm::arrayIndices({5, 2, 3, 4, 9}), QStringLiteral("2-5,9"));
    EXPECT_EQ(farm::arrayIndices({2, 5}), QStringLiteral("2,5"));
}

TEST(Farm, StatusAndResumeComeFromTheWorkFolder)
{
    QTemporaryDir dir;
    farm::Work work = sampleWork(false);
    work.folder = dir.path();
    work.items.removeLast();
    // Creates the parent folders first, as the work folder starts out empty. The file closes when
    // the lambda returns, so its bytes are on disk before the status is read.
    auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The plan supplies the totals: 300 frames in 3 segments, so 100 each, also for the failed
    // one, which has no progress file.
    write(work.planPath(0), planJson(Plan{QStringLiteral("/in/a.mov"), 25.0, 0.0, 0.0, 300, 3}));
    // Segment 0 done, 1 half-way at 50 frames/s, 2 failed.
    write(work.segmentPath(0, 0), "x");
    write(work.progressPath(0, 0), "frame=50\nprogress=continue\nframe=100\nfps=40.0\nprogress=end\n");
    // A report ends with its "progress=" line. The trailing "frame=5" has none and could be the
    // start of a longer number, so it must not replace the 50 before it.
    write(work.progressPath(0, 1), "frame=10\nprogress=continue\nframe=50\nfps=50.0\ntotal_frames=100\nprogress=continue\nframe=5");
    write(work.failedPath(0, 2), "exit status 1\n");

    const farm::WorkStatus status = farm::workStatus(work);
    ASSERT_EQ(status.tasks.size(), 3);
    EXPECT_EQ(status.tasks[0].state, farm::TaskState::Done);
    EXPECT_EQ(status.tasks[1].state, farm::TaskState::Running);
    EXPECT_EQ(status.tasks[1].framesDone, 50) << "the last complete report counts, not a report half written";
    EXPECT_EQ(status.tasks[2].state, farm::TaskState::Failed);
    // 100 + 50 + 0 of 300 frames are done. For the time left, just the running task's speed
    // counts: adding the finished one's 40 frames/s would give 150 / 90, about 1.7 s, instead of
    // 3.
    EXPECT_NEAR(status.percent, 50.0, 1e-9);
    EXPECT_NEAR(status.secondsLeft, 3.0, 1e-9) << "150 frames left at 50 frames/s";
    // Resuming takes in the running task as well as the failed one; a task is left out here
    // because it is done.
    EXPECT_EQ(farm::tasksToResume(status), (QList<int>{1, 2}));
    const QString text = farm::statusText(work, status);
    EXPECT_TRUE(text.contains(QStringLiteral("1 of 3 segments done, 1 running, 1 failed"))) << qPrintable(text);
}

// The segments become one Indexed Job with a completion per task, whose pods get their number in
// JOB_COMPLETION_INDEX. Kubernetes Jobs can't depend on each other as Slurm's do, so the join is a
// second Job that is told to wait for the segments itself. The work folder has to lie under the
// mount path for the pods to see it.
TEST(Farm, KubernetesManifestsAreIndexedJobsOnTheSharedVolume)
{
    const farm::Work work = sampleWork(false);
    farm::KubernetesSettings k;
    k.image = QStringLiteral("registry.example/mirlonda:1");
    k.volumeClaim = QStringLiteral("films");
    k.mountPath = QStringLiteral("/shared");
    const QString yaml = farm::kubernetesManifests(work, k);
    for (const char *expected : {"completionMode: Indexed", "completions: 5", "parallelism: 5", "restartPolicy: Never", "backoffLimit: 3",
                                 "claimName: \"films\"", "mountPath: \"/shared\"", "image: \"registry.example/mirlonda:1\"",
                                 "command: [\"/opt/m/mirlonda-farm\", \"task\", \"/shared/work\"]",
                                 "command: [\"/opt/m/mirlonda-farm\", \"join\", \"--wait-for-segments\", \"/shared/work\"]",
                                 "limits: {cpu: \"4\"}", "name: \"mirlonda-segments\"", "name: \"mirlonda-join\""})
        EXPECT_TRUE(yaml.contains(QString::fromLatin1(expected))) << expected << "\n" << qPrintable(yaml);
    EXPECT_EQ(yaml.count(QStringLiteral("kind: Job")), 2);
}

TEST(Farm, OptionsSplitBetweenTheFarmAndTheRender)
{
    struct Case {
        QStringList args;
        const char *error; // nullptr: accepted
    };
    // The first entry is parsed again after the loop, so it has to stay first and stay accepted.
    // The `--crf 99` case shows that values meant for the render are checked before anything is
    // launched.
    const QList<Case> cases = {
        {{"slurm", "--segments", "4", "--preset", "3", "--crf=18", "-qy", "-o", "out.mp4", "in.mov"}, nullptr},
        {{"local", "--per-file", "--out-dir", "out", "a.mov", "b.mov"}, nullptr},
        {{"slurm", "--out-dir", "out", "a.mov", "b.mov"}, nullptr},
        {{"slurm", "-o", "out.mp4", "in.mov"}, "--segments N"},
        {{"slurm", "--segments", "4", "--segment", "1/4", "-o", "o.mp4", "in.mov"}, "set by mirlonda-farm"},
        {{"slurm", "--segments", "4", "--frobnicate", "-o", "o.mp4", "in.mov"}, "unknown option \"--frobnicate\""},
        {{"slurm", "--segments", "4", "--crf", "99", "-o", "o.mp4", "in.mov"}, "--crf"},
        {{"slurm", "--segments", "0", "-o", "o.mp4", "in.mov"}, "--segments expects"},
        {{"slurm", "--segments", "2", "-o", "o.mp4", "a.mov", "b.mov"}, "--out-dir"},
        {{"k8s", "--segments", "2", "-o", "o.mp4", "a.mov"}, "--image"},
        {{"status"}, "work folder"},
        {{"launch", "x"}, "unknown command"},
        {{}, "no command"},
    };
    for (const Case &c : cases) {
        const FarmOptionsParse p = parseFarmOptions(c.args);
        if (!c.error) {
            EXPECT_TRUE(p.options) << qPrintable(c.args.join(' ')) << ": " << qPrintable(p.error);
            continue;
        }
        EXPECT_FALSE(p.options) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(p.error.contains(QString::fromLatin1(c.error))) << qPrintable(c.args.join(' ')) << ": " << qPrintable(p.error);
    }
    const FarmOptions o = *parseFarmOptions(cases[0].args).options;
    // The farm's own `--segments` and `-o` are taken out with their values, and the rest keeps its
    // order and spelling, so "--crf=18" and the grouped "-qy" pass through unsplit.
    EXPECT_EQ(o.renderOptions, (QStringList{"--preset", "3", "--crf=18", "-qy"}));
    EXPECT_EQ(o.positional, QStringList{"in.mov"});
    EXPECT_EQ(o.cpusPerTask, 2);
    EXPECT_TRUE(parseFarmOptions({"slurm", "--out-dir", "o", "a", "b"}).options->perFile) << "many files default to a task each";
    // Three answers are possible: the next word is the value, the option needs no further word (in
    // "-qj4" the value is attached), or the option is unknown. Splitting depends on this, or the
    // "3" after `--preset` would be taken for a source file.
    EXPECT_EQ(renderOptionTakesValue(QStringLiteral("-qj")), true);
    EXPECT_EQ(renderOptionTakesValue(QStringLiteral("-qj4")), false);
    EXPECT_EQ(renderOptionTakesValue(QStringLiteral("--nonsense")), std::nullopt);
}
