#pragma once

#include "job/ConversionJob.h"
#include "job/Encoding.h"
#include "job/ProgressEstimate.h"
#include "media/ColourSpace.h"
#include "media/MediaStreams.h"
#include "media/Probe.h"
#include "media/ProgressScanner.h"
#include "media/ToolRun.h"
#include "media/ToolRunGroup.h"
#include "settings/NodeImageInformation.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class FramePipeline;

namespace conversion {

// One conversion job, as a value: what to convert with which look, which
// range to keep, where to write, and how to encode.
struct Job {
    QString ffmpegPath;
    // The opened video (path, duration, frame rate) and the look. Shared with
    // its owner: the filtering reads the look anew for every frame.
    RecordPtr record;
    float cutStartPercent = 0.0f; // the kept range, percent of the duration
    float cutEndPercent = 100.0f;
    QString outputFolder;         // the chosen folder of the result
    QString workFolder;           // scratch space, emptied at the start
    encoding::EncoderSettings encoder = encoding::jobEncoderSettings();
    bool hasAudio = false;        // the source has a sound stream (found by the checks)
    double sourceSeconds = 0.0;   // the source's duration with its fraction (found by the checks)
    QSize frameSize;              // the picture's size as coded (found by the checks)
    // What the source carries besides its picture and sound (kept in the
    // result), and how its colours are read and written (found by the
    // checks; without them the tool's defaults).
    MediaStreams streams;
    std::optional<ColourPlan> colour;
    int videoStream = -1;         // the picture stream every step reads (found by the checks), -1: the tool's choice
    double videoSeconds = 0.0;    // that stream's own length (found by the checks)
    // The source as a tool described it a moment before the checks (the
    // command-line front-ends probe it just before): the checks take it
    // instead of describing it again. The window's Save leaves it out: the
    // file may have changed since it was opened.
    std::optional<MediaDescription> sourceDescription;
    // Looked at by the checks before the start, which run the tool several
    // times: when it becomes true they end the running tool at once.
    const std::atomic<bool> *stop = nullptr;
};

enum class Outcome { Completed, Cancelled, Failed };
enum class CancelRequest {
    AtNextStep, // the job stops when its next step (or frame) starts
    AtOnce,     // the job stops now
};

// Everything that would make `job` fail or harm a file, checked before
// anything runs: the reason in the user's words, or empty. Learns whether
// the source has sound, and empties the working folder on the way (the room
// estimate writes a first frame there); failed removals go to `log`.
QString problemBeforeStarting(Job &job, const std::function<void(const QString &)> &log);
// The room the working files of `job` need at most (see workingRoomNeeded),
// from frames sampled across the source (into the working folder, removed
// again). `job.hasAudio` must be known.
std::int64_t estimatedWorkingRoom(const Job &job, double exactSeconds);

} // namespace conversion

namespace conversion {

// Where a job stands, as one immutable value: what those who watch a job
// read (the progress window, the tools, the controller's named fields).
struct JobState {
    bool running = false;          // a job runs: started and not yet ended
    bool cancelRequested = false;  // it stops when its next step (or frame) starts
    bool trimmed = false;          // a kept range is cut out (step 8 runs)
    bool hasAudio = false;
    int stepCount = 7;             // the steps this job counts ("Step N of M")
    int step = 0;                  // the step that runs (1..8), or the last one; 0 before the first
    int pendingStep = 0;           // the step whose timer is pending, 0 when none is
    QString stepText;              // what the step does, in words ("Filtering frame 3 of 50…")
    QStringList frameNames;        // the extracted frame files (step 3)
    qsizetype framesTaken = 0;     // frames handed to the filter (step 4)
    std::int64_t framesDone = 0;   // frames filtered and in place (step 4)
    QString resultPath;            // the result
    QString resultPathBeforeCut;   // the full-length MP4 of a trimmed job
    std::uint64_t segmentSeconds = 0; // whole seconds of the kept range (step 8)
    WatchedRun run = RunExtractSound; // the watched tool run that runs, or ran last
    bool toolRunning = false;         // a watched tool run is going
    int barMinimum = 0, barMaximum = 100, barValue = 0; // the step's bar, as the steps set it
    double stepPercent = 0.0;      // progress of the step that runs
    double overallPercent = 0.0;   // progress of the whole job (never goes back)
    std::optional<Outcome> outcome; // how the last job ended, once it has
    QString message;               // why it failed
};

// What only the application controller may do to a job: run a pending step
// at once, end a job, run a watched tool. Only the controller can make one.
class ControllerKey {
    friend class ::AppDelegate;
    ControllerKey() = default;
};

} // namespace conversion

// Runs a conversion job: the eight steps, one after the other on the
// calling thread's event loop, chained by the engine's own one-shot timers,
// so the loop stays responsive and a cancel request is seen between steps
// and between the frames of step 4. It knows nothing of windows: it tells
// what it does through its signals and its state, and takes cancel
// requests. Its state is its own; nothing outside can run a step.
class ConversionEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kSteps = 8;

    explicit ConversionEngine(QObject *parent = nullptr);
    ~ConversionEngine() override;

    // Starts `job` (checked with problemBeforeStarting): schedules step 1.
    void start(const conversion::Job &job);
    // AtNextStep: the job stops when its next step (or frame) starts.
    // AtOnce: a running tool is asked to quit (and killed when it does not
    // within a moment), the unfinished result is removed, and the job ends.
    void requestCancel(conversion::CancelRequest how);
    // For a process that is about to end: the running tool is killed and
    // the unfinished result removed, without any signal. The working files
    // stay.
    void abandon();

    // The frame workers of a stopped job have ended and its unfinished
    // frames are gone (a stop does not wait for them).
    bool workersStopped() const { return m_pipelineReleased.isFinished(); }

    // Where the job stands now.
    const conversion::JobState &state() const { return m_state; }
    bool isRunning() const { return m_state.running; }
    // The job as it was started.
    const conversion::Job &job() const { return m_job; }
    // Where failed removals in the working folder go ("oops: …").
    void setLog(std::function<void(const QString &)> log);

    // ---- For the application controller only ----
    // Runs step `step` now when it is the one whose timer is pending (its
    // timer is stopped); false, and nothing happens, otherwise.
    bool runPendingStep(conversion::ControllerKey, int step);
    // The end of the job: the result checked and put in place; or, on a
    // failure, the reason.
    void complete(conversion::ControllerKey);
    void fail(conversion::ControllerKey, const QString &message);
    // Runs the tool as a watched run `run`, with its progress reported
    // (toolProgress, and the job's progress) as percent of `denominator`
    // seconds, and returns when it has ended.
    ToolRunResult runWatched(conversion::ControllerKey, const QString &ffmpegPath, const QStringList &arguments,
                             WatchedRun run, double denominator);

signals:
    // The state changed (every signal below comes with a new state too).
    void stateChanged(const conversion::JobState &state);
    // A step (or the frame of step 4) begins, with what it does in words.
    void stepStarted(int step, const QString &what);
    // The bar as the steps set it: its range and value.
    void barChanged(int minimum, int maximum, int value);
    // A watched tool run reported its time: percent of the run's whole.
    void toolProgress(float percent);
    // Progress in percent of the step and of the whole job.
    void progress(double stepPercent, double overallPercent);
    // A watched tool run starts (with the seconds its progress counts to) and ends.
    void toolRunStarted(WatchedRun run, double denominator);
    void toolRunEnded(WatchedRun run);
    // The job ended; `message` tells why when it failed.
    void finished(conversion::Outcome outcome, const QString &message);

private:
    void runStep(int step);
    void complete();
    void fail(const QString &message);
    void cancel();
    void publish();
    bool untrimmed() const;
    void schedule(int step, int milliseconds);
    void stopAllSteps();
    void end(conversion::Outcome outcome, const QString &message);
    ToolRunResult watchRun(const QString &ffmpegPath, const QStringList &arguments, WatchedRun run, double denominator,
                           int step);
    bool runChecked(WatchedRun run, const QString &what, const QStringList &arguments, const QString &output);
    void startFramePipeline(const QStringList &inputs, const QStringList &outputs);
    bool settleFilteredFrames(bool all);
    bool checkFrameCount(std::int64_t got, std::int64_t expected);
    bool checkWrittenFrames(std::int64_t expected);
    bool reserveResult(const QString &what);
    void setBar(int minimum, int maximum, int value);
    void setBarValue(int value);
    void reportProgress(int step, double stepPercent);
    void beginStep(int step, const QString &what);

    // What the result's encode adds: the colour, and (`fromSource`) the
    // source's other tracks, chapters and metadata.
    conversion::ResultExtras resultExtras(bool fromSource) const;
    // Step 2's matrix conversion with zscale (see jpegFramesFilter).
    bool exactMatrixConversion() const;
    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    bool encodeFramesInParts(const QList<conversion::FrameChunk> &chunks, int cpus);
    void step6();
    void step7();
    void step8();

    conversion::Job m_job;
    conversion::JobState m_state;
    conversion::StepWeights m_weights;
    std::function<void(const QString &)> m_log;
    // The pending timer of each step, if any (index 0 is step 1).
    std::array<QPointer<QTimer>, kSteps> m_stepTimers;
    std::shared_ptr<FramePipeline> m_framePipeline; // the frame files of step 4, read and written by workers
    QFuture<void> m_pipelineReleased;               // a stopped pipeline's workers ending (off this thread)
    encoding::PrivateResult m_result;
    std::shared_ptr<const NodeImageInformation> m_filterLook; // the look the frames are filtered ahead with
    ToolRunResult m_lastRun;        // the last tool run that ended, with its text
    WatchedRunStop m_toolRun;       // the tool run that a step waits for
    ToolRunGroupStop m_toolRuns;    // the runs side by side that a step waits for
    unsigned m_generation = 0;      // counts the jobs started, so a run knows its own job
};
