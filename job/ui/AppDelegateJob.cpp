#include "app/ui/AppDelegate.h"

#include "app/Folders.h"
#include "app/ui/MainWindow.h"
#include "effects/FrameEffectChain.h"
#include "job/ConversionJob.h"
#include "job/FramePipeline.h"
#include "job/OutputFiles.h"
#include "job/ui/WindowUniqueProgress.h"
#include "media/Probe.h"
#include "media/SourceFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <optional>

// The conversion job: eight steps chained by one-shot timers on the main
// thread, so the window stays responsive and Cancel is seen between steps
// and between the frames of step 4.

namespace {

constexpr int kStepDelayMs = 100;
// Step 4 goes on to the next frame at the next pass of the event loop: input
// is handled between frames, without an idle pause per frame.
constexpr int kNextFrameDelayMs = 0;

void setBar(Window_Unique_Progress *w, int minimum, int maximum, int value)
{
    if (!w || !w->progressBar)
        return;
    w->progressBar->setRange(minimum, maximum);
    w->progressBar->setValue(std::clamp(value, minimum, maximum));
    w->progressBar->repaint();
}

void setBarValue(Window_Unique_Progress *w, int value)
{
    if (!w || !w->progressBar)
        return;
    w->progressBar->setValue(std::clamp(value, w->progressBar->minimum(), w->progressBar->maximum()));
    w->progressBar->repaint();
}

void setStep(Window_Unique_Progress *w, const QString &text)
{
    if (w)
        w->setStepText(text);
}

// One watched tool run of the job, shown as `what`, that must end well and
// write `output` (when given). On a failure the job ends with the reason and
// false is returned.
bool runChecked(AppDelegate &app, const QString &what, const QStringList &arguments, std::uint64_t state,
                const QString &output)
{
    setStep(app.windowUniqueProgress, what + QStringLiteral("…"));
    const ToolRunResult run = app.Run_ffmpeg_And_Wait(arguments, state);
    const QString failure = conversion::checkToolRun(what, run, output, app.s_Output_Folder);
    if (failure.isEmpty())
        return true;
    app.FailWatermarking(failure);
    return false;
}

// A fresh name for the result in its final folder, so the final name is
// taken only by a complete result. On failure the job ends and false is
// returned.
bool reservePartialResult(AppDelegate &app, const QString &what)
{
    QTemporaryFile reserve(conversion::partialResultTemplate(app.s_Dest_Video_Path));
    if (!reserve.open()) {
        app.FailWatermarking(conversion::stepFailureMessage(
            what,
            QStringLiteral("nothing can be written in %1 (%2).")
                .arg(QDir::toNativeSeparators(app.s_Output_Folder_Final), reserve.errorString()),
            QString(), app.s_Output_Folder));
        return false;
    }
    app.s_Dest_Video_Path_Partial = reserve.fileName();
    reserve.close();
    reserve.remove(); // the tool writes the file anew
    return true;
}

// Everything that would make the job fail or harm a file, checked before
// anything runs: the reason in the user's words, or empty. Empties the
// working folder on the way (the room estimate writes a first frame there).
QString problemBeforeStarting(AppDelegate &app)
{
    const NodeImageInformation &video = *app.obj_Video;
    const QString source = video.sPath();
    const QString result = conversion::resultPath(app.s_Output_Folder_Final, source);
    if (const QString refused = sourceFileProblem(source); !refused.isEmpty())
        return messageCannotOpenSource(source, refused);
    if (isSameFile(source, result))
        return conversion::messageSourceIsResult(result);
    if (conversion::isInsideFolder(app.s_Output_Folder_Final, app.s_Output_Folder))
        return conversion::messageResultInWorkFolder(app.s_Output_Folder);
    if (conversion::isInsideFolder(source, app.s_Output_Folder))
        return conversion::messageSourceInWorkFolder(app.s_Output_Folder);
    QTemporaryFile probeWrite(conversion::partialResultTemplate(result));
    if (!probeWrite.open())
        return conversion::messageFolderNotWritable(app.s_Output_Folder_Final, probeWrite.errorString());
    probeWrite.remove();

    const MediaDescription description =
        parseMediaDescription(app.Run_ffmpeg_And_Read_Output(describeArguments(source)).output);
    if (!description.readable)
        return conversion::messageUnreadable(source, description.error);
    app.b_Job_Has_Audio = description.hasAudio;
    if (!conversion::canTrim(video.i_Duration_In_Seconds())
        && !conversion::isUntrimmed(app.f_Cut_Percent_Menor, app.f_Cut_Percent_Maior))
        return conversion::messageTooShort();
    if (!conversion::isUntrimmed(app.f_Cut_Percent_Menor, app.f_Cut_Percent_Maior)
        && !conversion::holdsAFrame(
            conversion::keptRange(video.i_Duration_In_Seconds(), app.f_Cut_Percent_Menor, app.f_Cut_Percent_Maior),
            video.f_FPS()))
        return conversion::messageRangeTooShort();

    app.RemoveAllContentInFolder(app.s_Output_Folder);
    ensureFolderExists(app.s_Output_Folder);
    // The frames need room twice (extracted and filtered), estimated from
    // the size of a first frame.
    const QString firstFrame = conversion::sizeProbeFrame(app.s_Output_Folder);
    app.Run_ffmpeg_And_Read_Output(conversion::firstFrameArguments(source, firstFrame));
    const std::int64_t frameBytes = QFileInfo(firstFrame).size();
    QFile::remove(firstFrame);
    const std::int64_t needed =
        conversion::roomNeeded(frameBytes, conversion::estimatedFrameCount(description.exactSeconds, video.f_FPS()));
    const QStorageInfo disk(app.s_Output_Folder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed)
        return conversion::messageNoRoom(app.s_Output_Folder, needed, disk.bytesAvailable());
    return {};
}

} // namespace

void AppDelegate::OnSave()
{
    if (m_b_Saving) {
        // The same as the first press of Cancel: the job stops at its next step.
        m_b_Cancel_Saving = true;
        return;
    }
    if (!obj_Video) {
        showErrorAlert(QStringLiteral("There is no video opened."));
        return;
    }
    if (!ensureFfmpegAvailable())
        return;

    m_b_Cancel_Saving = false;
    m_b_Saving = true;
    const QString folder = prompts->chooseFolder(window, QStringLiteral("Select an output folder to save the converted video."));
    if (folder.isEmpty()) {
        m_b_Cancel_Saving = false;
        m_b_Saving = false;
        return;
    }
    s_Output_Folder_Final = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());

    const QString problem = problemBeforeStarting(*this);
    if (!problem.isEmpty()) {
        m_b_Cancel_Saving = false;
        m_b_Saving = false;
        return showErrorAlert(problem);
    }

    if (windowUniqueProgress)
        closeProgressWindow();
    windowUniqueProgress = new Window_Unique_Progress(this, window);
    windowUniqueProgress->open();
    s_Dest_Video_Path_Partial.clear();
    scheduleTimer(timerWatermarkVideoStep1, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep1);
}

void AppDelegate::TimerWatermarkVideoRoutineStep1()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();

    RemoveAllContentInFolder(s_Output_Folder);
    ensureFolderExists(s_Output_Folder);
    const QString source = obj_Video->sPath();
    s_Dest_Video_Path_Before_Cut = conversion::beforeCutFile(s_Output_Folder);
    s_Dest_Video_Path = conversion::resultPath(s_Output_Folder_Final, source);
    setBar(windowUniqueProgress, 0, 100, 0);

    if (b_Job_Has_Audio
        && !runChecked(*this, QStringLiteral("Extracting the sound"),
                       conversion::extractSoundArguments(source, s_Output_Folder), 0,
                       conversion::soundFile(s_Output_Folder)))
        return;
    scheduleTimer(timerWatermarkVideoStep2, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep2);
}

void AppDelegate::TimerWatermarkVideoRoutineStep2()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();

    if (!runChecked(*this, QStringLiteral("Extracting the frames"),
                    conversion::extractFramesArguments(obj_Video->sPath(), s_Output_Folder, obj_Video->f_FPS()), 1,
                    QString()))
        return;
    scheduleTimer(timerWatermarkVideoStep3, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep3);
}

void AppDelegate::TimerWatermarkVideoRoutineStep3()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();

    arrayImages = conversion::frameNames(QDir(s_Output_Folder).entryList(QDir::Files | QDir::NoDotAndDotDot));
    if (arrayImages.isEmpty())
        return FailWatermarking(conversion::messageNoFrames(s_Output_Folder));
    setBar(windowUniqueProgress, 0, int(arrayImages.size()),
           windowUniqueProgress && windowUniqueProgress->progressBar ? windowUniqueProgress->progressBar->value() : 0);
    i_Current_Image_Index = 0;
    QStringList inputs, outputs;
    for (const QString &name : std::as_const(arrayImages)) {
        inputs.append(QDir(s_Output_Folder).filePath(name));
        outputs.append(QDir(s_Output_Folder).filePath(conversion::filteredFrameName(name)));
    }
    framePipeline = std::make_shared<FramePipeline>(inputs, outputs);
    scheduleTimer(timerWatermarkVideoStep4, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep4);
}

namespace {

// The outputs whose writes have finished are put in place (`all`: waiting
// for every one); false when one failed, and the job has ended.
bool settleFilteredFrames(AppDelegate &app, bool all)
{
    FramePipeline &frames = *app.framePipeline;
    const std::optional<FramePipeline::WriteFailure> failure = all ? frames.finish() : frames.settle();
    app.i_Current_Image_Index = frames.written();
    if (!failure)
        return true;
    const QString output = QFileInfo(app.framePipeline->outputPath(failure->index)).fileName();
    app.FailWatermarking(conversion::stepFailureMessage(
        QStringLiteral("Filtering frame %1").arg(failure->index + 1),
        QStringLiteral("%1 could not be written (%2).").arg(output, failure->reason), QString(), app.s_Output_Folder));
    return false;
}

} // namespace

// One frame per tick, filtered here with the record as it is now; the next
// frames are read, and the filtered ones written, by the pipeline's workers
// meanwhile. `i_Current_Image_Index` counts the frames whose output is in
// place.
void AppDelegate::TimerWatermarkVideoRoutineStep4()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();
    if (!framePipeline || framePipeline->taken() >= framePipeline->size())
        return FailWatermarking(conversion::messageNoFrames(s_Output_Folder));
    // A write that failed since the last tick ends the job before another
    // frame is filtered.
    if (!settleFilteredFrames(*this, false))
        return;

    FramePipeline &frames = *framePipeline;
    const qsizetype index = frames.taken();
    const QString name = QFileInfo(frames.inputPath(index)).fileName();
    setStep(windowUniqueProgress,
            QStringLiteral("Filtering frame %1 of %2…").arg(index + 1).arg(frames.size()));

    const QString what = QStringLiteral("Filtering frame %1").arg(index + 1);
    const QImage frame = frames.takeNext();
    if (frame.isNull())
        return FailWatermarking(conversion::stepFailureMessage(
            what, QStringLiteral("%1 could not be read as an image.").arg(name), QString(), s_Output_Folder));
    const QImage filtered = frameEffectChain(frame, *obj_Video);
    if (filtered.isNull() || filtered.size() != frame.size())
        return FailWatermarking(conversion::stepFailureMessage(
            what, QStringLiteral("the effect gave no picture for %1.").arg(name), QString(), s_Output_Folder));
    frames.submit(filtered);

    const bool last = frames.taken() >= frames.size();
    if (!settleFilteredFrames(*this, last))
        return;
    setBarValue(windowUniqueProgress, int(index));
    if (last) {
        framePipeline.reset();
        setBarValue(windowUniqueProgress, 0);
        scheduleTimer(timerWatermarkVideoStep5, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep5);
    } else {
        scheduleTimer(timerWatermarkVideoStep4, kNextFrameDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep4);
    }
}

void AppDelegate::TimerWatermarkVideoRoutineStep5()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();

    setBar(windowUniqueProgress, 0, 100, 0);
    if (!runChecked(*this, QStringLiteral("Encoding the filtered frames"),
                    conversion::encodeFramesArguments(s_Output_Folder, obj_Video->f_FPS()), 2,
                    conversion::silentVideoFile(s_Output_Folder)))
        return;
    scheduleTimer(timerWatermarkVideoStep6, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep6);
}

void AppDelegate::TimerWatermarkVideoRoutineStep6()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();

    if (b_Job_Has_Audio
        && !runChecked(*this, QStringLiteral("Adding the sound"),
                       conversion::addSoundArguments(s_Output_Folder, obj_Video->f_FPS()), 3,
                       conversion::soundVideoFile(s_Output_Folder)))
        return;
    scheduleTimer(timerWatermarkVideoStep7, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep7);
}

void AppDelegate::TimerWatermarkVideoRoutineStep7()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();

    const bool untrimmed = conversion::isUntrimmed(f_Cut_Percent_Menor, f_Cut_Percent_Maior);
    const QString what = QStringLiteral("Writing the MP4 video");
    if (untrimmed) {
        if (!reservePartialResult(*this, what))
            return;
    } else {
        QFile::remove(s_Dest_Video_Path_Before_Cut);
    }
    const QString target = untrimmed ? s_Dest_Video_Path_Partial : s_Dest_Video_Path_Before_Cut;
    if (!runChecked(*this, what,
                    conversion::encodeMp4Arguments(conversion::finalEncodeInput(s_Output_Folder, b_Job_Has_Audio),
                                                   target, b_Job_Has_Audio),
                    4, target))
        return;
    if (untrimmed)
        return CompleteWatermarking();
    scheduleTimer(timerWatermarkVideoStep8, kStepDelayMs, &AppDelegate::TimerWatermarkVideoRoutineStep8);
}

void AppDelegate::TimerWatermarkVideoRoutineStep8()
{
    if (m_b_Cancel_Saving)
        return CancelWatermarking();

    const conversion::KeptRange range =
        conversion::keptRange(obj_Video->i_Duration_In_Seconds(), f_Cut_Percent_Menor, f_Cut_Percent_Maior);
    u_Duration_Segment_in_Seconds = range.segmentSeconds;
    if (!conversion::holdsAFrame(range, obj_Video->f_FPS()))
        return FailWatermarking(conversion::messageRangeTooShort());

    const QString what = QStringLiteral("Cutting the kept range");
    if (!reservePartialResult(*this, what))
        return;
    setBar(windowUniqueProgress, 0, 100, 0);
    if (!runChecked(*this, what,
                    conversion::cutArguments(s_Dest_Video_Path_Before_Cut, range.startText, range.lengthText,
                                             s_Dest_Video_Path_Partial, b_Job_Has_Audio),
                    5, s_Dest_Video_Path_Partial))
        return;
    CompleteWatermarking();
}

void AppDelegate::closeProgressWindow()
{
    if (!windowUniqueProgress)
        return;
    Window_Unique_Progress *w = windowUniqueProgress;
    windowUniqueProgress = nullptr;
    w->hide();
    w->deleteLater();
}

namespace {

void stopAllSteps(AppDelegate &app)
{
    // Waits for the frame workers; outputs not yet in place are dropped.
    app.framePipeline.reset();
    for (QPointer<QTimer> *slot :
         {&app.timerWatermarkVideoStep1, &app.timerWatermarkVideoStep2, &app.timerWatermarkVideoStep3,
          &app.timerWatermarkVideoStep4, &app.timerWatermarkVideoStep5, &app.timerWatermarkVideoStep6,
          &app.timerWatermarkVideoStep7, &app.timerWatermarkVideoStep8}) {
        if (*slot) {
            (*slot)->stop();
            (*slot)->deleteLater();
        }
        *slot = nullptr;
    }
}

// The unfinished result is ours alone (a fresh hidden name): it goes.
void removePartialResult(QString &partial)
{
    if (!partial.isEmpty())
        QFile::remove(partial);
    partial.clear();
}

} // namespace

void AppDelegate::CancelWatermarking()
{
    stopAllSteps(*this);
    m_b_Cancel_Saving = false;
    m_b_Saving = false;
    closeProgressWindow();
    removePartialResult(s_Dest_Video_Path_Partial);
    emit jobEnded(false);
}

void AppDelegate::FailWatermarking(const QString &message)
{
    stopAllSteps(*this);
    m_b_Cancel_Saving = false;
    m_b_Saving = false;
    closeProgressWindow();
    removePartialResult(s_Dest_Video_Path_Partial);
    showErrorAlert(message);
    emit jobEnded(false);
}

void AppDelegate::CompleteWatermarking()
{
    // The result must play before it takes the final name.
    const QString partial = s_Dest_Video_Path_Partial;
    const ToolRunResult described = Run_ffmpeg_And_Read_Output(describeArguments(partial));
    const MediaDescription description = parseMediaDescription(described.output);
    if (!description.readable)
        return FailWatermarking(conversion::stepFailureMessage(
            QStringLiteral("Checking the converted video"), QStringLiteral("the written video cannot be read."),
            described.lastLines(), s_Output_Folder));
    if (obj_Video && isSameFile(obj_Video->sPath(), s_Dest_Video_Path))
        return FailWatermarking(conversion::messageSourceIsResult(s_Dest_Video_Path));
    // The user chose this folder, so an earlier result of the same name is replaced.
    QString why;
    if (moveIntoPlace(partial, s_Dest_Video_Path, true, &why) != MoveResult::Moved)
        return FailWatermarking(conversion::stepFailureMessage(
            QStringLiteral("Saving the converted video"),
            QStringLiteral("it could not be named %1 (%2).").arg(QDir::toNativeSeparators(s_Dest_Video_Path), why),
            QString(), s_Output_Folder));
    s_Dest_Video_Path_Partial.clear();

    // A cancel request made during the last tool run is dropped: the job is over.
    stopAllSteps(*this);
    m_b_Saving = false;
    m_b_Cancel_Saving = false;
    closeProgressWindow();
    const int chosen = prompts->alert(window, QStringLiteral("Success"), QStringLiteral("Video was converted successfully."),
                                      {QStringLiteral("Open Output Folder"), QStringLiteral("Close")});
    if (chosen == 0)
        prompts->openUrl(QUrl::fromLocalFile(s_Output_Folder_Final));
    emit jobEnded(true);
}
