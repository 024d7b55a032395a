#pragma once

#include "job/ConversionEngine.h"
#include "job/ProgressEstimate.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The progress window of a running conversion, shown window-modal over the
// main window. It watches the conversion engine and shows: which step runs
// ("Step 4 of 8: filtering frame 312 of 600"), the step's own bar as the
// job sets it, a bar for the whole job, the time left once it can be
// estimated, and, after Cancel, what is going to happen. It asks for a
// cancel with a signal; the controller decides and tells it what it asked.
class Window_Unique_Progress : public QDialog {
    Q_OBJECT
public:
    explicit Window_Unique_Progress(QWidget *parent);

    QPointer<QProgressBar> progressBar;        // the step's bar (range and value set by the job)
    QPointer<QProgressBar> progressBarOverall; // the whole job, in tenths of a percent
    QPointer<QLabel> labelStep;                // which step runs, in words
    QPointer<QLabel> labelTimeLeft;
    QPointer<QLabel> labelCancel;              // what Cancel is doing; hidden until pressed
    QPointer<QPushButton> btnCancel;

    // Seconds since the job started; replaced in tests to drive the clock.
    std::function<double()> clock;

    // Shows what `engine` does from now on (call before it starts the job;
    // watching the engine it already watches changes nothing).
    void watch(ConversionEngine *engine);
    // The button: asks for a cancel (the controller decides how).
    void OnCancel();
    // Shows what a cancel request will do: stop after the running step, or
    // stop now.
    void showCancelRequest(conversion::CancelRequest how);

    // Shown as it is; mostly the engine's step reports set it.
    void setStepText(const QString &text);
    QString stepText() const;
    QString timeLeftText() const;

signals:
    void cancelRequested();
    // A new step is shown: its line ("Step 2 of 7: extracting the frames").
    void stepShown(const QString &line);

protected:
    void reject() override;                       // Escape acts as Cancel
    void closeEvent(QCloseEvent *event) override; // so does the window's close button

private:
    void showState(const conversion::JobState &state);
    void setBar(int minimum, int maximum, int value);
    void setBarPercent(float percent);
    void refreshTimeLeft();
    static QString timeLeftWords(double seconds);

    QPointer<ConversionEngine> m_engine;
    QElapsedTimer m_elapsed;
    QTimer *m_tick = nullptr;
    conversion::TimeLeftEstimator m_estimate;
    bool m_started = false; // the job has begun a step
    int m_loggedStep = 0;
    double m_overall = 0.0; // 0..1
};
