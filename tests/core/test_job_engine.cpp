// The conversion engine on its own, with no window: what it reports while it
// runs a job, and how it stops.
#include "job/ConversionEngine.h"
#include "effects/EffectWorkers.h"
#include "job/FramePipeline.h"
#include "media/Probe.h"
#include "tests/core/render_test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace rendertest;

// Only the application controller can make the key that drives a job.
static_assert(!std::is_default_constructible_v<conversion::ControllerKey>);

namespace {

// Probes the clip before the job is handed out, so the record already holds its rate and duration
// when the engine starts. start and end are percentages of the clip's length: 20 and 80 keep the
// middle three fifths. hasAudio is not set here; the tests run problemBeforeStarting on the job
// before they read it.
conversion::Job jobFor(const QString &clip, float start, float end)
{
    conversion::Job job;
    job.ffmpegPath = testenv::ffmpeg();
    auto record = std::make_shared<NodeImageInformation>();
    record->setSPath(clip);
    storeProbe(*record, probeMedia(job.ffmpegPath, clip));
    job.record = record;
    job.cutStartPercent = start;
    job.cutEndPercent = end;
    job.outputFolder = testenv::freshFolder("engine-out");
    job.workFolder = testenv::freshFolder("engine-work");
    return job;
}

struct Watched {
    QList<int> steps;            // the steps in the order they began (each once)
    QList<int> runs;             // the watched tool runs, as they started
    QList<double> overall;       // the job's progress
    std::optional<conversion::Outcome> outcome;
    std::optional<conversion::JobState> last; // as the last stateChanged told it
    QString message;

    explicit Watched(ConversionEngine &engine)
    {
        QObject::connect(&engine, &ConversionEngine::stepStarted, [this](int step, const QString &) {
            if (steps.isEmpty() || steps.last() != step)
                steps << step;
        });
        QObject::connect(&engine, &ConversionEngine::toolRunStarted, [this](WatchedRun run, double) { runs << run; });
        QObject::connect(&engine, &ConversionEngine::progress, [this](double, double all) { overall << all; });
        QObject::connect(&engine, &ConversionEngine::stateChanged,
                         [this](const conversion::JobState &state) { last = state; });
        QObject::connect(&engine, &ConversionEngine::finished, [this](conversion::Outcome o, const QString &m) {
            outcome = o;
            message = m;
        });
    }
    void waitForEnd(ConversionEngine &engine)
    {
        QEventLoop loop;
        QObject::connect(&engine, &ConversionEngine::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(90000, &loop, &QEventLoop::quit);
        if (!outcome)
            loop.exec();
    }
};

} // namespace

TEST(JobEngine, RunsTheStepsInOrderAndReportsTheOutcome)
{
    struct Case {
        const char *name;
        float start, end;
        QList<int> steps, runs;
    } cases[] = {
        {"whole", 0, 100, {1, 2, 4, 5, 6, 7}, {RunExtractSound, RunExtractFrames, RunEncodeFrames, RunAddSound, RunEncodeMp4}},
        {"trimmed", 20, 80, {1, 2, 4, 5, 6, 7, 8},
         {RunExtractSound, RunExtractFrames, RunEncodeFrames, RunAddSound, RunEncodeMp4, RunCut}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        conversion::Job job = jobFor(testenv::makeClip("engine.mp4", 2, "160x120", "25", 2), c.start, c.end);
        ASSERT_EQ(conversion::problemBeforeStarting(job, {}), QString());
        EXPECT_TRUE(job.hasAudio);
        ConversionEngine engine;
        Watched seen(engine);
        engine.start(job);
        EXPECT_TRUE(engine.isRunning());
        seen.waitForEnd(engine);
        ASSERT_EQ(seen.outcome, conversion::Outcome::Completed) << qPrintable(seen.message);
        EXPECT_FALSE(engine.isRunning());
        EXPECT_EQ(seen.steps, c.steps); // step 3 names no work of its own
        EXPECT_EQ(seen.runs, c.runs);
        ASSERT_FALSE(seen.overall.isEmpty());
        EXPECT_TRUE(std::is_sorted(seen.overall.begin(), seen.overall.end()));
        EXPECT_DOUBLE_EQ(seen.overall.last(), 100.0);
        EXPECT_EQ(filesIn(job.outputFolder), QStringList{"engine.mp4"});
        // The state the signals carried last is the engine's own, and tells
        // the end.
        ASSERT_TRUE(seen.last);
        const conversion::JobState &end = *seen.last;
        EXPECT_FALSE(end.running);
        EXPECT_EQ(end.outcome, conversion::Outcome::Completed);
        EXPECT_EQ(end.frameNames.size(), 50);
        EXPECT_EQ(end.framesDone, 50);
        EXPECT_EQ(end.pendingStep, 0);
        EXPECT_FALSE(end.toolRunning);
        EXPECT_EQ(end.stepCount, c.start == 0 ? 7 : 8);
        EXPECT_EQ(end.resultPath, job.outputFolder + "/engine.mp4");
        EXPECT_DOUBLE_EQ(end.overallPercent, 100.0);
        EXPECT_EQ(engine.state().resultPath, end.resultPath);
        // Step 5's parts (two, on two CPUs or more) were joined into the one
        // silent video, every frame at its own time, and removed.
        const QStringList work = filesIn(job.workFolder);
        EXPECT_TRUE(work.filter(QStringLiteral("_part")).isEmpty()) << qPrintable(work.join(' '));
        const QString silent = conversion::silentVideoFile(job.workFolder);
        EXPECT_EQ(testenv::probeEntries(silent, "stream=nb_frames", "v").section('=', 1).toInt(), 50)
            << qPrintable(testenv::probeEntries(silent, "stream=nb_frames", "v"));
        // The job's own x264 preset ("faster": subpixel refinement 4, where
        // the stream's "fast" has 6) with one reference frame, as the
        // encoder wrote it into the result.
        QFile result(end.resultPath);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        const QByteArray bytes = result.readAll();
        EXPECT_TRUE(bytes.contains("x264 - core") && bytes.contains(" subme=4 ") && bytes.contains(" ref=1 "))
            << "not the job's encoder settings";
    }
}

// The room check samples no frames where the disk holds the most the files
// can take: every frame the job writes (extracted, filtered, in the silent
// AVI) of pure noise, the largest a picture makes, stays below that most,
// and so does the sampled estimate.
TEST(JobEngine, NoFrameOfNoiseOutgrowsTheMostTheRoomCheckCountsPerPixel)
{
    const QString clip = testenv::freshFolder("engine-noise") + "/noise.mkv";
    int status = -1;
    testenv::runProgram(testenv::ffmpeg(),
                        {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                         "nullsrc=s=256x256:r=25,format=yuv444p,geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255'",
                         "-frames:v", "10", "-c:v", "ffv1", clip},
                        &status);
    ASSERT_EQ(status, 0);
    conversion::Job job = jobFor(clip, 0, 100);
    ASSERT_EQ(conversion::problemBeforeStarting(job, {}), QString());
    const MediaDescription d = describeFile(job.ffmpegPath, clip);
    conversion::WorkingRoom room;
    room.frameCount = conversion::estimatedFrameCount(d.exactSeconds, job.record->f_FPS());
    room.seconds = d.exactSeconds;
    EXPECT_LE(conversion::estimatedWorkingRoom(job, d.exactSeconds),
              conversion::workingRoomNeeded(conversion::mostWorkingRoom(room, 256, 256)));

    ConversionEngine engine;
    Watched seen(engine);
    engine.start(job);
    seen.waitForEnd(engine);
    ASSERT_EQ(seen.outcome, conversion::Outcome::Completed) << qPrintable(seen.message);
    const std::int64_t most = 256 * 256 * conversion::kMostFrameBytesPerPixel;
    const QFileInfoList frames = QDir(job.workFolder).entryInfoList({"*.jpg"}, QDir::Files);
    ASSERT_EQ(frames.size(), 20);
    for (const QFileInfo &frame : frames)
        EXPECT_LT(frame.size(), most / 3) << qPrintable(frame.fileName()); // noise makes about 2.2 bytes a pixel
    const QStringList packets =
        testenv::runProgram(testenv::ffprobe(), {"-v", "error", "-select_streams", "v", "-show_entries", "packet=size", "-of",
                                                 "csv=p=0", conversion::silentVideoFile(job.workFolder)})
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(packets.size(), 10);
    for (const QString &packet : packets)
        EXPECT_LT(packet.toLongLong(), most / 3);
}

// A link planted where the result goes, after the checks: the job fails
// and says so; nothing is written through the link or over it.
TEST(JobEngine, ALinkAtTheResultsNameIsNeitherFollowedNorReplaced)
{
    conversion::Job job = jobFor(testenv::makeClip("engine-link.mp4", 0.4, "160x120", "10", 0), 0, 100);
    ASSERT_EQ(conversion::problemBeforeStarting(job, {}), QString());
    const QString victim = testenv::freshFolder("engine-victim") + "/precious.txt";
    ASSERT_TRUE(writeFile(victim, "precious"));
    const QString result = job.outputFolder + "/engine-link.mp4";
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(result).constData()), 0);
    ConversionEngine engine;
    Watched seen(engine);
    engine.start(job);
    seen.waitForEnd(engine);
    ASSERT_EQ(seen.outcome, conversion::Outcome::Failed);
    EXPECT_TRUE(seen.message.contains(result + " is not a file but a link")) << qPrintable(seen.message);
    EXPECT_TRUE(seen.message.contains("choose another output folder")) << qPrintable(seen.message);
    EXPECT_TRUE(QFileInfo(result).isSymLink());
    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    EXPECT_EQ(filesIn(job.outputFolder), QStringList{"engine-link.mp4"});
}

TEST(JobEngine, AFailedPartOfStep5NamesItsFramesAndEndsTheJob)
{
    conversion::Job job = jobFor(testenv::makeClip("engine.mp4", 2, "160x120", "25", 2), 0, 100);
    ASSERT_EQ(conversion::problemBeforeStarting(job, {}), QString());
    const QList<conversion::FrameChunk> chunks = conversion::frameChunks(50, effects::availableCpus());
    if (chunks.size() < 2)
        GTEST_SKIP() << "one CPU: step 5 runs whole";
    ConversionEngine engine;
    Watched seen(engine);
    // The first frame of the second part goes missing before the step.
    QObject::connect(&engine, &ConversionEngine::stepStarted, [&](int step, const QString &) {
        if (step == 5)
            QFile::remove(QString("%1/w_output_%2.jpg").arg(job.workFolder).arg(chunks[1].first, 8, 10, QChar('0')));
    });
    engine.start(job);
    seen.waitForEnd(engine);
    ASSERT_EQ(seen.outcome, conversion::Outcome::Failed);
    EXPECT_TRUE(seen.message.contains(QString("(frames %1 to %2)").arg(chunks[1].first).arg(chunks[1].first + chunks[1].count - 1)))
        << qPrintable(seen.message);
    EXPECT_TRUE(filesIn(job.outputFolder).isEmpty());
}

TEST(JobEngine, ACancelStopsAtTheNextStepOrAtOnceAndLeavesNoResult)
{
    for (conversion::CancelRequest how : {conversion::CancelRequest::AtNextStep, conversion::CancelRequest::AtOnce}) {
        conversion::Job job = jobFor(testenv::makeClip("engine.mp4", 2, "160x120", "25", 2), 0, 100);
        ASSERT_EQ(conversion::problemBeforeStarting(job, {}), QString());
        ConversionEngine engine;
        Watched seen(engine);
        int framesAtRequest = -1;
        QObject::connect(&engine, &ConversionEngine::stepStarted, [&](int step, const QString &) {
            if (step == 4 && framesAtRequest < 0 && engine.state().framesDone >= 3) {
                // The frames filtered so far: those written lag behind by the
                // writes still in flight, which the stop lets finish.
                framesAtRequest = int(engine.state().framesTaken);
                engine.requestCancel(how);
            }
        });
        engine.start(job);
        seen.waitForEnd(engine);
        ASSERT_EQ(seen.outcome, conversion::Outcome::Cancelled);
        EXPECT_FALSE(engine.isRunning());
        EXPECT_FALSE(engine.state().cancelRequested);
        EXPECT_EQ(engine.state().pendingStep, 0);
        EXPECT_EQ(engine.state().outcome, conversion::Outcome::Cancelled);
        EXPECT_EQ(seen.steps.last(), 4);
        EXPECT_LE(engine.state().framesDone, framesAtRequest + 1);
        EXPECT_TRUE(filesIn(job.outputFolder).isEmpty());
    }
}
