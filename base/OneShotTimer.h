#pragma once

#include <QPointer>
#include <QTimer>

#include <functional>

class QObject;

// Arms the one-shot timer kept in `slot`: a timer owned by `owner` that runs
// `routine` once, `milliseconds` from now, and then deletes itself. A timer
// still pending in the slot is stopped and deleted first, so each slot has at
// most one step pending; the slot reads null again once its timer has fired
// and been deleted. Every deferred step of the controller and of the
// conversion engine is armed this way.
void scheduleOneShot(QPointer<QTimer> &slot, QObject *owner, int milliseconds, std::function<void()> routine);
