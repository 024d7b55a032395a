#include "job/ui/WindowUniqueProgress.h"

#include "app/ui/AppDelegate.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Window_Unique_Progress::Window_Unique_Progress(AppDelegate *app, QWidget *parent) : QDialog(parent), m_app(app)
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

void Window_Unique_Progress::setStepText(const QString &text)
{
    if (!labelStep)
        return;
    labelStep->setText(m_app && m_app->m_b_Cancel_Saving ? text + QStringLiteral(" (stopping after this step)")
                                                         : text);
}

void Window_Unique_Progress::OnCancel()
{
    if (!m_app)
        return;
    if (m_app->m_b_Cancel_Saving) {
        m_app->CancelWatermarking();
        return;
    }
    m_app->m_b_Cancel_Saving = true;
    if (labelStep)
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
