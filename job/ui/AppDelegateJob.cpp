#include "app/ui/AppDelegate.h"

#include "app/RememberedState.h"

#include "app/ui/MainWindow.h"
#include "job/ui/WindowUniqueProgress.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// The conversion job as the window shows it: Save builds the job and hands
// it to the engine (job/ConversionEngine), the progress window watches the
// engine, and the engine's end closes the window and tells the user.

void AppDelegate::watchConversionEngine()
{
    ConversionEngine *engine = conversionEngine.get();
    engine->setLog([this](const QString &line) {
        if (log)
            log(line);
    });
    connect(engine, &ConversionEngine::finished, this, &AppDelegate::jobFinished);
}

void AppDelegate::OnSave()
{
    if (m_b_Saving) {
        // The same as the first press of Cancel: the job stops at its next step.
        m_b_Cancel_Saving = true;
        conversionEngine->requestCancel(conversion::CancelRequest::AtNextStep);
        if (windowUniqueProgress && conversionEngine->isRunning())
            windowUniqueProgress->showCancelRequest(conversion::CancelRequest::AtNextStep);
        return;
    }
    if (!obj_Video) {
        showErrorAlert(tr("There is no video opened."));
        return;
    }
    if (!ensureFfmpegAvailable())
        return;

    m_b_Cancel_Saving = false;
    m_b_Saving = true;
    const QString folder = prompts->chooseFolder(window, tr("Select an output folder to save the converted video."),
                                                 remembered->saveFolder());
    if (!folder.isEmpty())
        remembered->setSaveFolder(folder);
    if (folder.isEmpty()) {
        m_b_Cancel_Saving = false;
        m_b_Saving = false;
        return;
    }
    s_Output_Folder_Final = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());

    conversion::Job job;
    job.ffmpegPath = sffmpegPath;
    job.record = obj_Video;
    job.cutStartPercent = f_Cut_Percent_Menor;
    job.cutEndPercent = f_Cut_Percent_Maior;
    job.outputFolder = s_Output_Folder_Final;
    job.workFolder = s_Output_Folder;

    if (windowUniqueProgress)
        closeProgressWindow();
    windowUniqueProgress = new Window_Unique_Progress(window);
    windowUniqueProgress->watch(conversionEngine.get());
    connect(windowUniqueProgress, &Window_Unique_Progress::cancelRequested, this, &AppDelegate::OnCancelRequested);
    connect(windowUniqueProgress, &Window_Unique_Progress::stepShown, this, [this](const QString &line) {
        if (log)
            log(line);
    });
    // The progress window does not block the main window, so that Quit (the
    // menu, Ctrl+Q, the window's close button) still ends the process during
    // a conversion; the main window's controls are disabled instead, and its
    // Open and Save commands know that a job runs.
    windowUniqueProgress->setWindowModality(Qt::NonModal);
    setMainControlsEnabled(false);
    windowUniqueProgress->setStepText(tr("Checking the video and the room for the working files…"));
    windowUniqueProgress->show();

    // The checks run the media tool several times and filter sample frames:
    // on a worker, with the window up and Cancel and Quit working meanwhile.
    // The worker has its own copy of the job (the record it shares is only
    // read); its log lines are handed over with its answer.
    // A Cancel during the checks ends the tool they run at once; the worker
    // holds the flag as long as it runs.
    startCheckStop = std::make_shared<std::atomic<bool>>(false);
    job.stop = startCheckStop.get();
    startCheck->submit([job, stop = startCheckStop]() mutable {
        StartCheck check;
        check.problem = conversion::problemBeforeStarting(
            job, [&check](const QString &line) { check.logLines.append(line); });
        check.job = std::move(job);
        check.job.stop = nullptr; // the flag is the checks' own
        return check;
    });
}

void AppDelegate::startCheckArrived(const StartCheck &check)
{
    if (log)
        for (const QString &line : check.logLines)
            log(line);
    // Cancelled (or Quit) meanwhile: the answer is of no use.
    if (!m_b_Saving || !windowUniqueProgress)
        return;
    if (!check.problem.isEmpty()) {
        m_b_Cancel_Saving = false;
        m_b_Saving = false;
        closeProgressWindow();
        showErrorAlert(check.problem);
        return;
    }
    // A first Cancel during the checks stops the job before its first step.
    conversionEngine->start(check.job);
    if (m_b_Cancel_Saving)
        conversionEngine->requestCancel(conversion::CancelRequest::AtNextStep);
}

// Each runs its step now when it is the one pending; the engine's timers run
// them otherwise, so a step never runs out of its order.
void AppDelegate::TimerWatermarkVideoRoutineStep1() { conversionEngine->runPendingStep(conversion::ControllerKey(), 1); }
void AppDelegate::TimerWatermarkVideoRoutineStep2() { conversionEngine->runPendingStep(conversion::ControllerKey(), 2); }
void AppDelegate::TimerWatermarkVideoRoutineStep3() { conversionEngine->runPendingStep(conversion::ControllerKey(), 3); }
void AppDelegate::TimerWatermarkVideoRoutineStep4() { conversionEngine->runPendingStep(conversion::ControllerKey(), 4); }
void AppDelegate::TimerWatermarkVideoRoutineStep5() { conversionEngine->runPendingStep(conversion::ControllerKey(), 5); }
void AppDelegate::TimerWatermarkVideoRoutineStep6() { conversionEngine->runPendingStep(conversion::ControllerKey(), 6); }
void AppDelegate::TimerWatermarkVideoRoutineStep7() { conversionEngine->runPendingStep(conversion::ControllerKey(), 7); }
void AppDelegate::TimerWatermarkVideoRoutineStep8() { conversionEngine->runPendingStep(conversion::ControllerKey(), 8); }

void AppDelegate::OnCancelRequested()
{
    // During the checks before the first step: stopped at once.
    if (startCheck->busy() && !conversionEngine->isRunning()) {
        startCheck->drop();
        if (startCheckStop)
            startCheckStop->store(true);
        return jobFinished(conversion::Outcome::Cancelled, QString());
    }
    // The window says at once what the press will do; the job then stops
    // after its running step, or, on a second press, now.
    const conversion::CancelRequest how =
        m_b_Cancel_Saving ? conversion::CancelRequest::AtOnce : conversion::CancelRequest::AtNextStep;
    if (windowUniqueProgress && conversionEngine->isRunning())
        windowUniqueProgress->showCancelRequest(how);
    if (how == conversion::CancelRequest::AtOnce)
        return CancelWatermarking();
    m_b_Cancel_Saving = true;
    conversionEngine->requestCancel(conversion::CancelRequest::AtNextStep);
}

void AppDelegate::setMainControlsEnabled(bool enabled)
{
    if (window && window->centralWidget())
        window->centralWidget()->setEnabled(enabled);
}

void AppDelegate::closeProgressWindow()
{
    setMainControlsEnabled(true);
    if (!windowUniqueProgress)
        return;
    Window_Unique_Progress *w = windowUniqueProgress;
    windowUniqueProgress = nullptr;
    w->hide();
    w->deleteLater();
}

void AppDelegate::CancelWatermarking()
{
    startCheck->drop();
    if (startCheckStop)
        startCheckStop->store(true);
    if (conversionEngine->isRunning())
        return conversionEngine->requestCancel(conversion::CancelRequest::AtOnce);
    jobFinished(conversion::Outcome::Cancelled, QString());
}

void AppDelegate::FailWatermarking(const QString &message)
{
    if (conversionEngine->isRunning())
        return conversionEngine->fail(conversion::ControllerKey(), message);
    jobFinished(conversion::Outcome::Failed, message);
}

void AppDelegate::CompleteWatermarking() { conversionEngine->complete(conversion::ControllerKey()); }

void AppDelegate::jobFinished(conversion::Outcome outcome, const QString &message)
{
    // A cancel request made during the last tool run is dropped: the job is over.
    m_b_Cancel_Saving = false;
    m_b_Saving = false;
    closeProgressWindow();
    switch (outcome) {
    case conversion::Outcome::Cancelled:
        break;
    case conversion::Outcome::Failed:
        showErrorAlert(message);
        break;
    case conversion::Outcome::Completed: {
        // The written file is named after the usual text, so the user knows
        // where to look; the path on a line of its own, where it fits whole
        // (a line may otherwise break after any "/").
        const int chosen = prompts->alert(window, tr("Success"), tr("Video was converted successfully."),
                                          {tr("Open Output Folder"), tr("Close")},
                                          tr("It was saved as:\n%1").arg(QDir::toNativeSeparators(s_Dest_Video_Path())));
        if (chosen == 0)
            showFolder(s_Output_Folder_Final);
        break;
    }
    }
    emit jobEnded(outcome == conversion::Outcome::Completed);
}
