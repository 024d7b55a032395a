/*
 * Replaces the slot's pending timer with a new one.
 */
#include "base/OneShotTimer.h"

void scheduleOneShot(QPointer<QTimer> &slot, QObject *owner, int milliseconds, std::function<void()> routine)
{
    if (slot) {
        slot->stop();
        slot->deleteLater();
    }
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, routine = std::move(routine)] {
        // deleteLater() waits for the event loop, so `routine` may arm the same slot again.
        timer->deleteLater();
        routine();
    });
    slot = timer;
    timer->start(milliseconds);
}
