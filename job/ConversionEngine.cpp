#include "job/ConversionEngine.h"

#include "base/Folders.h"
#include "base/Heap.h"
#include "base/OneShotTimer.h"
#include "base/ThreadHandoff.h"
#include "base/SystemMemory.h"
#include "effects/EffectWorkers.h"
#include "effects/FrameEffectChain.h"
#include "job/ConversionJob.h"
#include "job/FramePipeline.h"
#include "job/StreamRender.h"
#include "job/OutputFiles.h"
#include "job/StepTexts.h"
#include "media/Probe.h"
#include "media/SourceFile.h"
#include "media/ToolLocator.h"
#include "media/ToolRunGroup.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStorageInfo>

#include <algorithm>
#include <future>
#include <cmath>
#include <optional>

namespace {

constexpr int kStepDelayMs = 100;
// How long a tool stopped by a Cancel may take to quit before it is killed.
constexpr int kCancelGraceMs = 40;
// Step 4 goes on to the next frame at the next pass of the event loop: input
// is handled between frames, without an idle pause per frame.
constexpr int kNextFrameDelayMs = 0;

} // namespace

namespace conversion {

namespace {

// What the room of `job` depends on besides its frames' sizes.
WorkingRoom roomOf(const Job &job, double exactSeconds)
{
    WorkingRoom room;
    room.frameCount = estimatedFrameCount(exactSeconds, job.record->f_FPS());
    room.seconds = exactSeconds;
    room.withSound = job.hasAudio;
    room.trimmed = !isUntrimmed(job.cutStartPercent, job.cutEndPercent);
    return room;
}

} // namespace

std::int64_t estimatedWorkingRoom(const Job &job, double exactSeconds)
{
    const NodeImageInformation &video = *job.record;
    WorkingRoom room = roomOf(job, exactSeconds);
    const auto stopped = [&job] { return job.stop && job.stop->load(); };
    // Frames differ in size (a clip may start black), so several are
    // sampled across it, each also put through the effect as step 4 would.
    // Samples that share a key frame are taken in one decoding run from it;
    // the runs go side by side, each decoder with its own threads (bounded
    // for big frames as the job's are).
    const QList<double> times = sampleTimes(exactSeconds, kRoomSamples);
    QList<double> keyframes = times; // unknown: each sample decoded from wherever the tool seeks
    if (const QString ffprobe = ffprobeBeside(job.ffmpegPath); !ffprobe.isEmpty()) {
        const ToolRunResult listed =
            runToolAndReadOutput(ffprobe, sampleKeyframeArguments(video.sPath(), times, job.videoStream),
                                 kToolReadTimeLimitMs, job.stop, ToolOutput::OutputOnly);
        if (listed.ok())
            keyframes = parseSampleKeyframes(listed.output, int(times.size())).value_or(times);
    }
    const QList<SampleRun> runs = sampleRuns(times, keyframes, exactSeconds);
    const int threads =
        encoding::boundedDecoderThreads(job.frameSize.width(), job.frameSize.height(), effects::availableCpus());
    std::vector<std::future<void>> decoding;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        for (qsizetype k = 0; k < runs[r].at.size(); ++k)
            QFile::remove(sizeProbeFrame(job.workFolder, int(r + 1), int(k + 1)));
        decoding.push_back(std::async(std::launch::async, [&, r] {
            if (stopped())
                return;
            runToolAndReadOutput(job.ffmpegPath,
                                 sampleRunArguments(video.sPath(), runs[r], sizeProbePattern(job.workFolder, int(r + 1)),
                                                    job.videoStream, threads),
                                 kToolReadTimeLimitMs, job.stop);
        }));
    }
    for (std::future<void> &run : decoding)
        run.wait();
    // The effect spreads each frame over the workers already.
    for (qsizetype r = 0; r < runs.size(); ++r)
        for (qsizetype k = 0; k < runs[r].at.size(); ++k) {
            const QString sample = sizeProbeFrame(job.workFolder, int(r + 1), int(k + 1));
            if (!stopped()) {
                room.largestFrameBytes = std::max<std::int64_t>(room.largestFrameBytes, QFileInfo(sample).size());
                const QImage frame(sample);
                if (!frame.isNull())
                    room.largestFilteredBytes = std::max<std::int64_t>(
                        room.largestFilteredBytes, filteredFrameJpeg(frameEffectChain(frame, video)).size());
            }
            QFile::remove(sample);
        }
    return workingRoomNeeded(room);
}

QString problemBeforeStarting(Job &job, const std::function<void(const QString &)> &log)
{
    const NodeImageInformation &video = *job.record;
    const QString source = video.sPath();
    const QString result = outputPath({job.outputFolder, source});
    if (const QString refused = sourceFileProblem(source); !refused.isEmpty())
        return messageCannotOpenSource(source, refused);
    if (isSameFile(source, result))
        return messageSourceIsResult(result);
    if (isInsideFolder(job.outputFolder, job.workFolder))
        return messageResultInWorkFolder(job.workFolder);
    if (isInsideFolder(source, job.workFolder))
        return messageSourceInWorkFolder(job.workFolder);
    {
        encoding::PrivateResult probeWrite;
        QString why;
        if (!probeWrite.create(result, &why))
            return messageFolderNotWritable(job.outputFolder, why);
    }

    const MediaDescription description =
        job.sourceDescription ? *job.sourceDescription : describeFile(job.ffmpegPath, source, job.stop);
    if (!description.readable)
        return messageUnreadable(source, description.error);
    job.hasAudio = description.hasAudio;
    job.sourceSeconds = description.exactSeconds;
    job.videoStream = description.videoStream;
    job.videoSeconds = description.videoSeconds;
    // The tracks, chapters, metadata and colour tags of the same report.
    job.frameSize = QSize(description.width, description.height);
    job.streams = mediaStreamsOf(description.info);
    job.colour = colourPlan(job.streams.colour);
    if (const QString why = colourRefusal(*job.colour, job.ffmpegPath); !why.isEmpty())
        return messageUnreadable(source, why);
    // Every frame is filtered at full size: one that cannot fit in the
    // memory this job may use is refused before anything runs.
    {
        const bool turned = (description.rotationDegrees / 90) % 2 != 0;
        const int width = turned ? description.height : description.width;
        const int height = turned ? description.width : description.height;
        if (const std::optional<Problem> tooBig = memoryProblem(width, height, effects::availableCpus(), memoryBudget()))
            return describe(*tooBig);
    }
    if (!canTrim(video.i_Duration_In_Seconds()) && !isUntrimmed(job.cutStartPercent, job.cutEndPercent))
        return messageTooShort();
    if (!isUntrimmed(job.cutStartPercent, job.cutEndPercent)
        && !holdsAFrame(keptRange(video.i_Duration_In_Seconds(), job.cutStartPercent, job.cutEndPercent), video.f_FPS()))
        return messageRangeTooShort();

    removeAllContentInFolder(job.workFolder, log ? log : [](const QString &) {});
    ensureFolderExists(job.workFolder);
    // Step 2 asks which filters the tool has; asked meanwhile, the answer is
    // there when it starts.
    const std::future<void> filters = std::async(std::launch::async, [&job] {
        if (!job.ffmpegPath.isEmpty())
            ffmpegHasFilter(job.ffmpegPath, QStringLiteral("zscale"));
    });
    const QStorageInfo disk(job.workFolder);
    if (!disk.isValid() || disk.bytesAvailable() < 0)
        return {};
    // Frames are sampled (decoded, and filtered) only where the disk might
    // not hold the files: a short clip on a roomy disk needs none.
    if (disk.bytesAvailable()
        >= workingRoomNeeded(mostWorkingRoom(roomOf(job, description.exactSeconds), description.width, description.height)))
        return {};
    const std::int64_t needed = estimatedWorkingRoom(job, description.exactSeconds);
    if (disk.bytesAvailable() < needed)
        return messageNoRoom(job.workFolder, needed, disk.bytesAvailable());
    return {};
}

} // namespace conversion

using namespace conversion;

ConversionEngine::ConversionEngine(QObject *parent) : QObject(parent) {}

ConversionEngine::~ConversionEngine()
{
    stopAllSteps();
    m_pipelineReleased.waitForFinished();
}

void ConversionEngine::setLog(std::function<void(const QString &)> log) { m_log = std::move(log); }

bool ConversionEngine::untrimmed() const { return isUntrimmed(m_job.cutStartPercent, m_job.cutEndPercent); }

void ConversionEngine::publish() { emit stateChanged(m_state); }

void ConversionEngine::start(const Job &job)
{
    // The frames are loaded at full size: Qt's default limit (128 MB) is
    // less than one 8K frame.
    applyImageAllocationLimit();
    stopAllSteps();
    // The frames of the job before must be gone before this one's are written.
    m_pipelineReleased.waitForFinished();
    ++m_generation;
    m_job = job;
    m_state = JobState();
    m_state.running = true;
    m_state.trimmed = !untrimmed();
    m_state.hasAudio = job.hasAudio;
    m_state.stepCount = stepCount(m_state.trimmed);
    m_weights = stepWeights(job.hasAudio, m_state.trimmed, double(job.cutEndPercent) / 100.0);
    schedule(1, kStepDelayMs);
}

void ConversionEngine::requestCancel(CancelRequest how)
{
    if (!m_state.running)
        return;
    if (how == CancelRequest::AtOnce) {
        // The step that waits for the tool sees that the job ended when the
        // run returns. Its files are of no use now: it is killed, and the
        // window does not wait for it to go (a 4K frame extraction takes a
        // good part of a second to stop or to be torn down).
        m_toolRun.kill();
        m_toolRuns.stop(kCancelGraceMs);
        return cancel();
    }
    m_state.cancelRequested = true;
    publish();
}

void ConversionEngine::abandon()
{
    m_toolRun.stop(0);
    m_toolRuns.stop(0);
    stopAllSteps();
    m_state.running = false;
}

void ConversionEngine::schedule(int step, int milliseconds)
{
    scheduleOneShot(m_stepTimers[std::size_t(step - 1)], this, milliseconds, [this, step] {
        m_state.pendingStep = 0;
        runStep(step);
    });
    m_state.pendingStep = step;
    publish();
}

bool ConversionEngine::runPendingStep(ControllerKey, int step)
{
    if (!m_state.running || step < 1 || step > kSteps || m_state.pendingStep != step)
        return false;
    QPointer<QTimer> &slot = m_stepTimers[std::size_t(step - 1)];
    if (slot) {
        slot->stop();
        slot->deleteLater();
    }
    slot = nullptr;
    m_state.pendingStep = 0;
    runStep(step);
    return true;
}

void ConversionEngine::complete(ControllerKey) { complete(); }

void ConversionEngine::fail(ControllerKey, const QString &message) { fail(message); }

void ConversionEngine::runStep(int step)
{
    if (!m_state.running)
        return;
    // Every step begins by looking for a cancel request.
    if (m_state.cancelRequested)
        return cancel();
    switch (step) {
    case 1: return step1();
    case 2: return step2();
    case 3: return step3();
    case 4: return step4();
    case 5: return step5();
    case 6: return step6();
    case 7: return step7();
    case 8: return step8();
    default: return;
    }
}

void ConversionEngine::beginStep(int step, const QString &what)
{
    if (step != m_state.step)
        m_state.stepPercent = 0.0;
    m_state.step = step;
    m_state.stepText = what;
    // The state first: who watches it has shown the step when the signal comes.
    publish();
    emit stepStarted(step, what);
}

void ConversionEngine::setBar(int minimum, int maximum, int value)
{
    m_state.barMinimum = minimum;
    m_state.barMaximum = maximum;
    m_state.barValue = value;
    emit barChanged(minimum, maximum, value);
    publish();
}

void ConversionEngine::setBarValue(int value) { setBar(m_state.barMinimum, m_state.barMaximum, value); }

// The whole job's progress from the measured weights of its steps; it never
// goes back, also when a step starts its own count again.
void ConversionEngine::reportProgress(int step, double stepPercent)
{
    const double clamped = std::isfinite(stepPercent) ? std::clamp(stepPercent, 0.0, 100.0) : 0.0;
    m_state.stepPercent = clamped;
    if (m_state.running)
        m_state.overallPercent =
            std::max(m_state.overallPercent, 100.0 * overallFraction(m_weights, step, clamped / 100.0));
    publish();
    emit progress(clamped, m_state.overallPercent);
}

ToolRunResult ConversionEngine::runWatched(ControllerKey, const QString &ffmpegPath, const QStringList &arguments,
                                           WatchedRun run, double denominator)
{
    return watchRun(ffmpegPath, arguments, run, denominator, stepOfRun(run));
}

// The one watched tool run: its reports move the step's progress (percent of
// `denominator` seconds), and it returns when the tool has ended.
ToolRunResult ConversionEngine::watchRun(const QString &ffmpegPath, const QStringList &arguments, WatchedRun run,
                                         double denominator, int step)
{
    m_state.run = run;
    m_state.toolRunning = true;
    emit toolRunStarted(run, denominator);
    publish();
    ToolRunResult result = runToolAndWait(ffmpegPath, arguments, [&](const QByteArray &bytes) {
        const std::optional<std::int64_t> seconds = lastReportedSeconds(bytes);
        if (!seconds)
            return;
        const std::optional<float> percent = progressPercent(*seconds, denominator);
        if (!percent)
            return;
        emit toolProgress(*percent);
        reportProgress(step, double(*percent));
    }, {}, &m_toolRun);
    m_state.toolRunning = false;
    emit toolRunEnded(run);
    publish();
    return result;
}

bool ConversionEngine::runChecked(WatchedRun run, const QString &what, const QStringList &arguments,
                                  const QString &output)
{
    const int step = stepOfRun(run);
    beginStep(step, stepLine(step, m_state.stepCount));
    const double denominator =
        progressDenominator(run, m_job.record ? m_job.record->i_Duration_In_Seconds() : 0, m_state.segmentSeconds);
    if (!m_state.running)
        return false;
    const unsigned generation = m_generation;
    const ToolRunResult result = watchRun(m_job.ffmpegPath, arguments, run, denominator, step);
    m_lastRun = result;
    // Stopped at once while the tool ran (and perhaps a new job started
    // meanwhile): this run's job is over.
    if (generation != m_generation || !m_state.running)
        return false;
    const QString failure = checkToolRun(what, result, output, m_job.workFolder);
    if (failure.isEmpty())
        return true;
    fail(failure);
    return false;
}

// The result is written in a private folder beside its final name, so the
// final name is taken only by a complete result and nobody can put a link
// where the tool writes. On failure the job ends and false is returned.
bool ConversionEngine::reserveResult(const QString &what)
{
    QString why;
    if (m_result.create(m_state.resultPath, &why))
        return true;
    if (const QString refused = encoding::outputRefusal(m_state.resultPath, encoding::OutputTargets::FilesOnly);
        !refused.isEmpty()) {
        fail(stepFailureMessage(what,
                                QCoreApplication::translate("conversion",
                                                            "%1 is not a file but a link, a folder or a device; nothing "
                                                            "is written through it or over it. Remove it, or choose "
                                                            "another output folder.")
                                    .arg(QDir::toNativeSeparators(m_state.resultPath)),
                                QString(), m_job.workFolder));
        return false;
    }
    fail(stepFailureMessage(what,
                            QCoreApplication::translate("conversion", "nothing can be written in %1 (%2).")
                                .arg(QDir::toNativeSeparators(m_job.outputFolder), why),
                            QString(), m_job.workFolder));
    return false;
}

void ConversionEngine::step1()
{
    removeAllContentInFolder(m_job.workFolder, m_log ? m_log : [](const QString &) {});
    ensureFolderExists(m_job.workFolder);
    const QString source = m_job.record->sPath();
    m_state.resultPathBeforeCut = beforeCutFile(m_job.workFolder);
    m_state.resultPath = outputPath({m_job.outputFolder, source});
    setBar(0, 100, 0);

    if (m_job.hasAudio
        && !runChecked(RunExtractSound, stepTitle(1),
                       extractSoundArguments(source, m_job.workFolder), soundFile(m_job.workFolder)))
        return;
    schedule(2, kStepDelayMs);
}

void ConversionEngine::step2()
{
    if (!runChecked(RunExtractFrames, stepTitle(2),
                    extractFramesArguments(m_job.record->sPath(), m_job.workFolder, m_job.record->f_FPS(),
                                           m_job.videoStream,
                                           m_job.colour ? jpegFramesFilter(*m_job.colour, exactMatrixConversion())
                                                        : QString()),
                    QString()))
        return;
    schedule(3, kStepDelayMs);
}

void ConversionEngine::step3()
{
    m_state.frameNames = conversion::frameNames(QDir(m_job.workFolder).entryList(QDir::Files | QDir::NoDotAndDotDot));
    if (m_state.frameNames.isEmpty())
        return fail(messageNoFrames(m_job.workFolder));
    // A source cut short (or damaged) gives fewer frames than its duration
    // holds, and the tool still ends with success.
    // Counted against the picture stream's own length: its sound may last
    // longer.
    const double pictureSeconds = m_job.videoSeconds > 0 ? m_job.videoSeconds : m_job.sourceSeconds;
    if (!checkFrameCount(m_state.frameNames.size(), estimatedFrameCount(pictureSeconds, m_job.record->f_FPS())))
        return;
    setBar(0, int(m_state.frameNames.size()), m_state.barValue);
    if (!m_state.running)
        return;
    m_state.framesDone = 0;
    QStringList inputs, outputs;
    for (const QString &name : std::as_const(m_state.frameNames)) {
        inputs.append(QDir(m_job.workFolder).filePath(name));
        outputs.append(QDir(m_job.workFolder).filePath(filteredFrameName(name)));
    }
    startFramePipeline(inputs, outputs);
    schedule(4, kStepDelayMs);
}

// The frames are read, filtered and encoded ahead by workers, with the look
// as it is now, as many at once as the CPUs and the byte budget of the
// frames in flight allow (the frame size from the first file's header);
// each tick then completes one frame.
void ConversionEngine::startFramePipeline(const QStringList &inputs, const QStringList &outputs)
{
    const QSize size = QImageReader(inputs.first()).size();
    const StreamBudget budget =
        streamBudget(size.width(), size.height(), effects::availableCpus(), 0, memoryBudget().bytes);
    FramePipeline::Limits limits;
    limits.filterWorkers = budget.workers;
    limits.threadsPerFrame = budget.threadsPerFrame;
    limits.readAhead = budget.queueFrames;
    m_filterLook = std::make_shared<const NodeImageInformation>(*m_job.record);
    const std::shared_ptr<const NodeImageInformation> look = m_filterLook;
    m_framePipeline = std::make_shared<FramePipeline>(
        inputs, outputs, limits,
        [look](const QImage &frame, std::span<const QImage> previous) { return frameEffectChain(frame, previous, *look); });
}

// False, with the job failed, when `got` frames fall short of `expected`;
// the tool's words are those of the last run.
bool ConversionEngine::checkFrameCount(std::int64_t got, std::int64_t expected)
{
    if (!framesFallShort(got, expected, m_job.record->f_FPS()))
        return true;
    fail(messageSourceDamaged(m_job.record->sPath(), got, expected, m_lastRun.errorLines(), m_job.workFolder));
    return false;
}

// The same for the frames the last run wrote, as its last report counts
// them (no report, or one that is no count: nothing to compare).
bool ConversionEngine::checkWrittenFrames(std::int64_t expected)
{
    const std::optional<std::int64_t> written = lastFrameCount(m_lastRun.output);
    return !written || checkFrameCount(*written, expected);
}

// The outputs whose writes have finished are put in place (`all`: waiting
// for every one); false when one failed, and the job has ended.
bool ConversionEngine::settleFilteredFrames(bool all)
{
    const std::shared_ptr<FramePipeline> pipeline = m_framePipeline;
    FramePipeline &frames = *pipeline;
    const std::optional<FramePipeline::WriteFailure> failure = all ? frames.finish() : frames.settle();
    m_state.framesDone = frames.written();
    if (!failure)
        return true;
    const QString output = QFileInfo(frames.outputPath(failure->index)).fileName();
    fail(stepFailureMessage(
        stepTitle(4, failure->index + 1),
        QCoreApplication::translate("conversion", "%1 could not be written (%2).").arg(output, failure->reason),
        QString(), m_job.workFolder));
    return false;
}

// One frame per tick, filtered here with the record as it is now; the next
// frames are read, and the filtered ones written, by the pipeline's workers
// meanwhile. `m_state.framesDone` counts the frames whose output is in place.
void ConversionEngine::step4()
{
    if (!m_framePipeline || m_framePipeline->taken() >= m_framePipeline->size())
        return fail(messageNoFrames(m_job.workFolder));
    // A write that failed since the last tick ends the job before another
    // frame is filtered.
    if (!settleFilteredFrames(false))
        return;

    // Held here: whoever watches the signals may stop the job meanwhile.
    const std::shared_ptr<FramePipeline> pipeline = m_framePipeline;
    FramePipeline &frames = *pipeline;
    // The event loop never waits for a worker: while the next frame is
    // still being filtered, the step comes back when it is done.
    if (!frames.nextReady()) {
        const unsigned generation = m_generation;
        frames.notifyWhenNextReady([this, generation] {
            // On the worker's thread: the step is run from this one's loop.
            postToThreadOf(this, [this, generation] {
                if (generation == m_generation && m_state.running && m_state.pendingStep == 0)
                    schedule(4, kNextFrameDelayMs);
            });
        });
        return;
    }
    const qsizetype index = frames.taken();
    const QString name = QFileInfo(frames.inputPath(index)).fileName();
    m_state.framesTaken = index;
    beginStep(4, stepLine(4, m_state.stepCount, index + 1, frames.size()));
    if (!m_state.running)
        return;

    const QString what = stepTitle(4, index + 1);
    bool unreadable = false;
    const QImage frame = frames.takeNext(&unreadable);
    if (unreadable)
        return fail(stepFailureMessage(
            what, QCoreApplication::translate("conversion", "%1 could not be read as an image.").arg(name), QString(),
            m_job.workFolder));
    // The frames were filtered ahead with the look as it was; one changed
    // meanwhile is filtered here with the record as it is now.
    const bool lookChanged = !m_filterLook || !m_filterLook->sameEffectSettings(*m_job.record);
    const QImage filtered =
        lookChanged ? frameEffectChain(QImage(frames.inputPath(index)), frames.framesBefore(index), *m_job.record) : frame;
    if (filtered.isNull() || filtered.size() != QImageReader(frames.inputPath(index)).size())
        return fail(stepFailureMessage(
            what, QCoreApplication::translate("conversion", "the effect gave no picture for %1.").arg(name), QString(),
            m_job.workFolder));
    frames.submit(filtered);
    m_state.framesTaken = frames.taken();

    const bool last = frames.taken() >= frames.size();
    if (!settleFilteredFrames(last))
        return;
    setBarValue(int(index));
    reportProgress(4, double(index + 1) * 100.0 / double(frames.size()));
    if (!m_state.running)
        return;
    if (last) {
        m_framePipeline.reset();
        setBarValue(0);
        schedule(5, kStepDelayMs);
    } else {
        schedule(4, kNextFrameDelayMs);
    }
}

void ConversionEngine::step5()
{
    setBar(0, 100, 0);
    const int cpus = effects::availableCpus();
    const QList<FrameChunk> chunks = frameChunks(std::int64_t(m_state.frameNames.size()), cpus);
    if (chunks.size() <= 1) {
        if (!runChecked(RunEncodeFrames, stepTitle(5),
                        encodeFramesArguments(m_job.workFolder, m_job.record->f_FPS(), cpus),
                        silentVideoFile(m_job.workFolder)))
            return;
    } else if (!encodeFramesInParts(chunks, cpus)) {
        return;
    }
    schedule(6, kStepDelayMs);
}

// Step 5 as parts encoded side by side, watched as one run: the progress is
// the sum of the parts', a cancel stops them all, a failure names the part.
// The parts are then joined, copied, into the one silent video and removed.
bool ConversionEngine::encodeFramesInParts(const QList<FrameChunk> &chunks, int cpus)
{
    beginStep(5, stepLine(5, m_state.stepCount));
    if (!m_state.running)
        return false;
    const QString &folder = m_job.workFolder;
    const float fps = m_job.record->f_FPS();
    const int threads = std::max(1, (cpus + int(chunks.size()) - 1) / int(chunks.size()));
    std::vector<QStringList> runs;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        QFile::remove(silentVideoPart(folder, int(i)));
        runs.push_back(encodeFramesChunkArguments(folder, fps, chunks[i], threads, silentVideoPart(folder, int(i))));
    }
    const double denominator = progressDenominator(RunEncodeFrames, m_job.record->i_Duration_In_Seconds(), 0);
    std::vector<std::int64_t> seconds(runs.size(), 0);
    const unsigned generation = m_generation;
    m_state.run = RunEncodeFrames;
    m_state.toolRunning = true;
    emit toolRunStarted(RunEncodeFrames, denominator);
    publish();
    const std::vector<ToolRunResult> results =
        runToolsAndWait(m_job.ffmpegPath, runs, [&](std::size_t index, const QByteArray &bytes) {
            const std::optional<std::int64_t> reported = lastReportedSeconds(bytes);
            if (!reported)
                return;
            seconds[index] = *reported;
            std::int64_t sum = 0;
            for (std::int64_t s : seconds)
                sum += s;
            const std::optional<float> percent = progressPercent(sum, denominator);
            if (!percent)
                return;
            emit toolProgress(*percent);
            reportProgress(5, double(*percent));
        }, &m_toolRuns);
    m_state.toolRunning = false;
    emit toolRunEnded(RunEncodeFrames);
    publish();
    if (generation != m_generation || !m_state.running)
        return false;
    for (std::size_t i = 0; i < results.size(); ++i) {
        m_lastRun = results[i];
        const FrameChunk &chunk = chunks[qsizetype(i)];
        const QString what = QCoreApplication::translate("conversion", "%1 (frames %2 to %3)")
                                 .arg(stepTitle(5))
                                 .arg(chunk.first)
                                 .arg(chunk.first + chunk.count - 1);
        if (const QString failure = checkToolRun(what, results[i], silentVideoPart(folder, int(i)), folder);
            !failure.isEmpty()) {
            fail(failure);
            return false;
        }
        // A frame file missing inside a part ends that part early, with
        // success: its share must be whole.
        if (const std::optional<std::int64_t> written = lastFrameCount(results[i].output);
            written && *written != chunk.count) {
            fail(stepFailureMessage(what,
                                    QCoreApplication::translate("conversion", "only %1 of its %2 frames could be read.")
                                        .arg(*written)
                                        .arg(chunk.count),
                                    results[i].errorLines(), folder));
            return false;
        }
    }

    QFile list(silentVideoPartList(folder));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(partListText(int(chunks.size()))) < 0
        || !list.flush()) {
        fail(stepFailureMessage(stepTitle(5),
                                QCoreApplication::translate("conversion", "%1 could not be written (%2).")
                                    .arg(QFileInfo(list.fileName()).fileName(), list.errorString()),
                                QString(), folder));
        return false;
    }
    list.close();
    QFile::remove(silentVideoFile(folder));
    const ToolRunResult joined = runToolAndWait(m_job.ffmpegPath, joinFramePartsArguments(folder), {}, {}, &m_toolRun);
    m_lastRun = joined;
    if (generation != m_generation || !m_state.running)
        return false;
    if (const QString failure = checkToolRun(stepTitle(5), joined, silentVideoFile(folder), folder); !failure.isEmpty()) {
        fail(failure);
        return false;
    }
    for (qsizetype i = 0; i < chunks.size(); ++i)
        QFile::remove(silentVideoPart(folder, int(i)));
    QFile::remove(list.fileName());
    reportProgress(5, 100.0);
    return m_state.running;
}

void ConversionEngine::step6()
{
    if (m_job.hasAudio
        && !runChecked(RunAddSound, stepTitle(6),
                       addSoundArguments(m_job.workFolder, m_job.record->f_FPS()), soundVideoFile(m_job.workFolder)))
        return;
    schedule(7, kStepDelayMs);
}

bool ConversionEngine::exactMatrixConversion() const
{
    // zscale takes 4:2:0 pictures only with even sides.
    const bool even = m_job.frameSize.width() % 2 == 0 && m_job.frameSize.height() % 2 == 0;
    return even && !m_job.frameSize.isEmpty() && ffmpegHasFilter(m_job.ffmpegPath, QStringLiteral("zscale"));
}

ResultExtras ConversionEngine::resultExtras(bool fromSource) const
{
    ResultExtras extras;
    if (m_job.colour) {
        extras.colour = *m_job.colour;
        extras.zscale = ffmpegHasFilter(m_job.ffmpegPath, QStringLiteral("zscale")); // after padding to even sides
    }
    if (fromSource && m_job.streams.ok) {
        extras.source = m_job.record->sPath();
        extras.streams = m_job.streams;
    }
    return extras;
}

void ConversionEngine::step7()
{
    const QString what = stepTitle(7);
    if (untrimmed()) {
        if (!reserveResult(what))
            return;
    } else {
        QFile::remove(m_state.resultPathBeforeCut);
    }
    const QString target = untrimmed() ? m_result.path() : m_state.resultPathBeforeCut;
    if (!runChecked(RunEncodeMp4, what,
                    encodeMp4Arguments(finalEncodeInput(m_job.workFolder, m_job.hasAudio), target, m_job.hasAudio,
                                       encoding::forLook(m_job.encoder, m_job.record->u_Type()),
                                       resultExtras(untrimmed())),
                    target))
        return;
    if (untrimmed()) {
        if (!checkWrittenFrames(std::int64_t(m_state.frameNames.size())))
            return;
        return complete();
    }
    schedule(8, kStepDelayMs);
}

void ConversionEngine::step8()
{
    const KeptRange range = keptRange(m_job.record->i_Duration_In_Seconds(), m_job.cutStartPercent, m_job.cutEndPercent);
    m_state.segmentSeconds = range.segmentSeconds;
    if (!holdsAFrame(range, m_job.record->f_FPS()))
        return fail(messageRangeTooShort());

    const QString what = stepTitle(8);
    if (!reserveResult(what))
        return;
    setBar(0, 100, 0);
    if (!runChecked(RunCut, what,
                    cutArguments(m_state.resultPathBeforeCut, range.startText, range.lengthText, m_result.path(),
                                 m_job.hasAudio, encoding::forLook(m_job.encoder, m_job.record->u_Type()),
                                 resultExtras(true)),
                    m_result.path()))
        return;
    if (!checkWrittenFrames(std::int64_t(std::floor(double(range.length) * double(m_job.record->f_FPS())))))
        return;
    complete();
}

void ConversionEngine::stopAllSteps()
{
    // The frame workers finish the frames they are filtering, and their
    // outputs not yet in place are removed, on a thread of their own, so a
    // Cancel does not wait for them; a new job waits for that first.
    if (m_framePipeline) {
        m_pipelineReleased.waitForFinished();
        m_pipelineReleased = runInPool([pipeline = std::move(m_framePipeline)]() mutable { pipeline.reset(); });
    }
    for (QPointer<QTimer> &slot : m_stepTimers) {
        if (slot) {
            slot->stop();
            slot->deleteLater();
        }
        slot = nullptr;
    }
    m_state.pendingStep = 0;
    // The unfinished result is ours alone, in our private folder: it goes.
    m_result.discard();
}

void ConversionEngine::end(Outcome outcome, const QString &message)
{
    stopAllSteps();
    const bool wasRunning = m_state.running;
    m_state.running = false;
    m_state.cancelRequested = false;
    if (!wasRunning)
        return;
    m_state.outcome = outcome;
    m_state.message = message;
    // The frames of the job are freed, and their memory goes back to the
    // system, off this thread (giving back gigabytes takes a while), once
    // the stopped workers have ended.
    m_pipelineReleased = runInPool([workers = m_pipelineReleased]() mutable {
        workers.waitForFinished();
        heap::releaseFreeMemory();
    });
    publish();
    emit finished(outcome, message);
}

void ConversionEngine::cancel() { end(Outcome::Cancelled, QString()); }

void ConversionEngine::fail(const QString &message) { end(Outcome::Failed, message); }

void ConversionEngine::complete()
{
    if (!m_state.running)
        return;
    // The result must play before it takes the final name.
    const MediaDescription described = describeFile(m_job.ffmpegPath, m_result.path());
    if (!described.readable)
        return fail(stepFailureMessage(QCoreApplication::translate("conversion", "Checking the converted video"),
                                       QCoreApplication::translate("conversion", "the written video cannot be read."),
                                       described.error, m_job.workFolder));
    if (m_job.record && isSameFile(m_job.record->sPath(), m_state.resultPath))
        return fail(messageSourceIsResult(m_state.resultPath));
    // The user chose this folder, so an earlier result of the same name is replaced.
    QString why;
    if (m_result.commit(true, &why) != MoveResult::Moved)
        return fail(stepFailureMessage(QCoreApplication::translate("conversion", "Saving the converted video"),
                                       QCoreApplication::translate("conversion", "it could not be named %1 (%2).")
                                           .arg(QDir::toNativeSeparators(m_state.resultPath), why),
                                       QString(), m_job.workFolder));
    reportProgress(untrimmed() ? 7 : 8, 100.0);
    // A cancel request made during the last tool run is dropped: the job is over.
    end(Outcome::Completed, QString());
}
