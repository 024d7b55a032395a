#pragma once

#include "job/ConversionJob.h"
#include "job/Encoding.h"
#include "media/ColourSpace.h"
#include "media/MediaStreams.h"
#include "media/ProgressScanner.h"
#include "media/ToolRun.h"
#include "settings/NodeImageInformation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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
    encoding::EncoderSettings encoder;
    bool hasAudio = false;        // the source has a sound stream (found by the checks)
    double sourceSeconds = 0.0;   // the source's duration with its fraction (found by the checks)
    // What the source carries besides its picture and sound (kept in the
    // result), and how its colours are read and written (found by the
    // checks; without them the tool's defaults).
    MediaStreams streams;
    std::optional<ColourPlan> colour;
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

// Runs a conversion job: the eight steps, one after the other on the
// calling thread's event loop, chained by one-shot timers, so the loop
// stays responsive and a cancel request is seen between steps and between
// the frames of step 4. It knows nothing of windows: it tells what it does
// through its signals and takes cancel requests.
class ConversionEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kSteps = 8;

    explicit ConversionEngine(QObject *parent = nullptr);
    ~ConversionEngine() override;

    // Starts `job` (checked with problemBeforeStarting): schedules step 1.
    void start(const conversion::Job &job);
    bool isRunning() const { return m_running; }
    bool cancelRequested() const { return m_cancelRequested; }
    // AtNextStep: the job stops when its next step (or frame) starts.
    // AtOnce: a running tool is asked to quit (and killed when it does not
    // within a moment), the unfinished result is removed, and the job ends.
    void requestCancel(conversion::CancelRequest how);
    // For a process that is about to end: the running tool is killed and
    // the unfinished result removed, without any signal. The working files
    // stay.
    void abandon();

    // Runs step 1 to 8 now (each is normally run by its timer).
    void runStep(int step);
    // The end of the job: the result checked and put in place; or, on a
    // failure, the reason.
    void complete();
    void fail(const QString &message);
    void cancel();

    // Failed removals in the working folder ("oops: …").
    std::function<void(const QString &)> log;

    // The job and where it stands, for those who watch it.
    const conversion::Job &job() const { return m_job; }
    bool untrimmed() const;
    // The pending timer of each step, if any (index 0 is step 1).
    std::array<QPointer<QTimer>, kSteps> stepTimers;
    QStringList frameNames;                       // the extracted frame files (step 3)
    std::int64_t currentImageIndex = 0;           // the frames filtered and in place (step 4)
    std::shared_ptr<FramePipeline> framePipeline; // the frame files of step 4, read and written by workers
    QString destVideoPath;                        // the result
    QString destVideoPathBeforeCut;               // the full-length MP4 of a trimmed job
    std::uint64_t segmentSeconds = 0;             // whole seconds of the kept range (step 8)

signals:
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
    void schedule(int step, int milliseconds);
    void stopAllSteps();
    void end(conversion::Outcome outcome, const QString &message);
    bool runChecked(WatchedRun run, const QString &what, const QStringList &arguments, const QString &output);
    void startFramePipeline(const QStringList &inputs, const QStringList &outputs);
    bool settleFilteredFrames(bool all);
    bool checkFrameCount(std::int64_t got, std::int64_t expected);
    bool checkWrittenFrames(std::int64_t expected);
    bool reserveResult(const QString &what);
    void setBar(int minimum, int maximum, int value);
    void setBarValue(int value);
    void reportProgress(int step, double stepPercent);

    // What the result's encode adds: the colour, and (`fromSource`) the
    // source's other tracks, chapters and metadata.
    conversion::ResultExtras resultExtras(bool fromSource) const;
    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    void step6();
    void step7();
    void step8();

    conversion::Job m_job;
    bool m_running = false;
    bool m_cancelRequested = false;
    int m_barMinimum = 0, m_barMaximum = 100, m_barValue = 0;
    encoding::PrivateResult m_result;
    std::shared_ptr<const NodeImageInformation> m_filterLook; // the look the frames are filtered ahead with
    ToolRunResult m_lastRun;        // the last tool run that ended, with its text
    WatchedRunStop m_toolRun;       // the tool run that a step waits for
    unsigned m_generation = 0;      // counts the jobs started, so a run knows its own job
};
