#include "job/ui/WindowUniqueProgress.h"

#include "job/StepTexts.h"
#include "media/ProgressScanner.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The whole job's bar counts tenths of a percent, so it moves smoothly.
constexpr int kOverallSteps = 1000;
// How often the time left is counted down between reports.
constexpr int kTickMs = 500;

} // namespace

Window_Unique_Progress::Window_Unique_Progress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Window_Unique_Progress"));
    setWindowTitle(tr("Converting"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(460);

    auto *layout = new QVBoxLayout(this);
    auto *step = new QLabel(tr("Preparing…"), this);
    step->setObjectName(QStringLiteral("labelStep"));
    layout->addWidget(step);
    auto *bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setAccessibleName(tr("Progress of the step"));
    layout->addWidget(bar);

    auto *overallTitle = new QLabel(tr("Whole conversion:"), this);
    layout->addSpacing(6);
    layout->addWidget(overallTitle);
    auto *overall = new QProgressBar(this);
    overall->setObjectName(QStringLiteral("progressBarOverall"));
    overall->setRange(0, kOverallSteps);
    overall->setValue(0);
    overall->setFormat(tr("%p% done"));
    overall->setAccessibleName(tr("Progress of the whole conversion"));
    overallTitle->setBuddy(overall);
    layout->addWidget(overall);
    auto *left = new QLabel(tr("Estimating the time left…"), this);
    left->setObjectName(QStringLiteral("labelTimeLeft"));
    layout->addWidget(left);

    auto *buttons = new QHBoxLayout;
    auto *cancelState = new QLabel(this);
    cancelState->setObjectName(QStringLiteral("labelCancel"));
    cancelState->setVisible(false);
    QFont bold = cancelState->font();
    bold.setBold(true);
    cancelState->setFont(bold);
    buttons->addWidget(cancelState);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    cancel->setAccessibleName(tr("Cancel the conversion"));
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &Window_Unique_Progress::OnCancel);

    labelStep = step;
    progressBar = bar;
    progressBarOverall = overall;
    labelTimeLeft = left;
    labelCancel = cancelState;
    btnCancel = cancel;

    m_elapsed.start();
    clock = [this] { return double(m_elapsed.nsecsElapsed()) / 1e9; };
    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &Window_Unique_Progress::refreshTimeLeft);
}

void Window_Unique_Progress::watch(ConversionEngine *engine)
{
    if (engine && engine == m_engine)
        return;
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    m_started = false;
    m_loggedStep = 0;
    m_overall = 0.0;
    m_estimate = {};
    m_elapsed.restart();
    if (!engine) {
        m_tick->stop();
        return;
    }
    connect(engine, &ConversionEngine::stateChanged, this, &Window_Unique_Progress::showState);
    connect(engine, &ConversionEngine::barChanged, this, &Window_Unique_Progress::setBar);
    connect(engine, &ConversionEngine::toolProgress, this, &Window_Unique_Progress::setBarPercent);
    m_tick->start();
}

void Window_Unique_Progress::showState(const conversion::JobState &state)
{
    if (!state.running || state.step < 1)
        return;
    m_started = true;
    setStepText(state.stepText);
    m_overall = std::clamp(state.overallPercent / 100.0, m_overall, 1.0);
    if (progressBarOverall && progressBarOverall->value() != int(std::floor(m_overall * kOverallSteps))) {
        progressBarOverall->setValue(int(std::floor(m_overall * kOverallSteps)));
        progressBarOverall->update();
    }
    refreshTimeLeft();
    if (state.step != m_loggedStep) {
        m_loggedStep = state.step;
        emit stepShown(tr("%1 (%2% done)")
                           .arg(conversion::stepLine(state.step, state.stepCount))
                           .arg(QString::number(m_overall * 100.0, 'f', 0)));
    }
}

void Window_Unique_Progress::refreshTimeLeft()
{
    if (!m_started || !labelTimeLeft)
        return;
    m_estimate.update(clock(), m_overall);
    const std::optional<double> left = m_estimate.secondsLeft();
    labelTimeLeft->setText(left ? timeLeftWords(*left) : tr("Estimating the time left…"));
}

QString Window_Unique_Progress::timeLeftWords(double seconds)
{
    const conversion::RoundedTime t = conversion::roundedTimeLeft(seconds);
    if (t.hours > 0)
        return t.minutes > 0 ? tr("About %1 h %2 min left").arg(t.hours).arg(t.minutes)
                             : tr("About %1 h left").arg(t.hours);
    if (t.minutes > 0)
        return t.minutes == 1 ? tr("About 1 minute left") : tr("About %n minutes left", nullptr, int(t.minutes));
    return t.seconds == 1 ? tr("About 1 second left") : tr("About %n seconds left", nullptr, int(t.seconds));
}

void Window_Unique_Progress::setBar(int minimum, int maximum, int value)
{
    if (!progressBar)
        return;
    progressBar->setRange(minimum, maximum);
    progressBar->setValue(std::clamp(value, minimum, maximum));
    progressBar->repaint();
}

void Window_Unique_Progress::setBarPercent(float percent)
{
    if (!progressBar)
        return;
    progressBar->setValue(progressBarValue(percent, progressBar->minimum(), progressBar->maximum()));
    progressBar->update();
}

void Window_Unique_Progress::setStepText(const QString &text)
{
    if (labelStep)
        labelStep->setText(text);
}

QString Window_Unique_Progress::stepText() const { return labelStep ? labelStep->text() : QString(); }

QString Window_Unique_Progress::timeLeftText() const { return labelTimeLeft ? labelTimeLeft->text() : QString(); }

void Window_Unique_Progress::OnCancel() { emit cancelRequested(); }

void Window_Unique_Progress::showCancelRequest(conversion::CancelRequest how)
{
    if (!labelCancel || !btnCancel)
        return;
    if (how == conversion::CancelRequest::AtNextStep) {
        labelCancel->setText(tr("Stopping after this step…"));
        // The next press stops at once: the button says so.
        btnCancel->setText(tr("Stop Now"));
        btnCancel->setAccessibleName(tr("Stop the conversion now"));
    } else {
        labelCancel->setText(tr("Stopping now…"));
        btnCancel->setEnabled(false);
    }
    labelCancel->setVisible(true);
    // Seen at once, also when the job goes on with a long step first.
    labelCancel->repaint();
    btnCancel->repaint();
}

void Window_Unique_Progress::reject() { OnCancel(); }

void Window_Unique_Progress::closeEvent(QCloseEvent *event)
{
    // The user's close button asks to cancel; the job itself closes the
    // window with close() or hide() when it ends.
    if (event->spontaneous()) {
        event->ignore();
        OnCancel();
        return;
    }
    // Not QDialog's, which would reject() and so ask to cancel again.
    QWidget::closeEvent(event); // NOLINT(bugprone-parent-virtual-call)
}
