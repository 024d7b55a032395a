#include "job/ui/WindowUniqueProgress.h"

#include "job/ConversionEngine.h"
#include "media/ProgressScanner.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

Window_Unique_Progress::Window_Unique_Progress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Window_Unique_Progress"));
    setWindowTitle(QStringLiteral("Converting"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Preparing…"), this);
    label->setObjectName(QStringLiteral("labelStep"));
    layout->addWidget(label);
    auto *bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setRange(0, 100);
    bar->setValue(0);
    layout->addWidget(bar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &Window_Unique_Progress::OnCancel);

    labelStep = label;
    progressBar = bar;
    btnCancel = cancel;
}

void Window_Unique_Progress::watch(ConversionEngine *engine)
{
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    if (!engine)
        return;
    connect(engine, &ConversionEngine::stepStarted, this, [this](int, const QString &what) { setStepText(what); });
    connect(engine, &ConversionEngine::barChanged, this, &Window_Unique_Progress::setBar);
    connect(engine, &ConversionEngine::toolProgress, this, &Window_Unique_Progress::setBarPercent);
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
    if (!labelStep)
        return;
    labelStep->setText(m_engine && m_engine->cancelRequested() ? text + QStringLiteral(" (stopping after this step)")
                                                               : text);
}

void Window_Unique_Progress::OnCancel()
{
    const bool first = !(m_engine && m_engine->cancelRequested());
    emit cancelRequested();
    if (first && m_engine && m_engine->cancelRequested() && labelStep)
        labelStep->setText(QStringLiteral("Stopping… (press Cancel again to stop at once)"));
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
    QWidget::closeEvent(event);
}
