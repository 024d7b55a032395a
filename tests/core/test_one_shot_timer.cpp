#include "base/OneShotTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// Serves the event loop until `done` holds or `limit` milliseconds have passed.
template <typename Done>
bool serveUntil(Done done, int limit = 2000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void serveDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

TEST(OneShotTimer, ArmingAgainReplacesThePendingStepAndTheSlotEmptiesAfterItRan)
{
    QObject owner;
    QPointer<QTimer> slot;
    QStringList ran;
    scheduleOneShot(slot, &owner, 50, [&] { ran << "first"; });
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->isSingleShot());
    EXPECT_EQ(slot->parent(), &owner);
    const QPointer<QTimer> first = slot;
    scheduleOneShot(slot, &owner, 0, [&] { ran << "second"; });
    EXPECT_NE(slot, first);
    EXPECT_FALSE(first && first->isActive());

    ASSERT_TRUE(serveUntil([&] { return !ran.isEmpty(); }));
    serveDeferredDeletes();
    EXPECT_FALSE(slot);
    EXPECT_FALSE(first);
    // The replaced step never runs, not even after its own time.
    serveUntil([] { return false; }, 150);
    EXPECT_EQ(ran, QStringList{"second"});
}

TEST(OneShotTimer, SlotsAreIndependentAndAStepDiesWithItsOwner)
{
    QPointer<QTimer> a, b;
    int ranA = 0, ranB = 0;
    {
        QObject owner;
        scheduleOneShot(a, &owner, 0, [&] { ++ranA; });
        scheduleOneShot(b, &owner, 0, [&] { ++ranB; });
        EXPECT_TRUE(a && b);
        ASSERT_TRUE(serveUntil([&] { return ranA && ranB; }));
        scheduleOneShot(a, &owner, 0, [&] { ++ranA; });
    }
    // The owner is gone: its pending step went with it.
    EXPECT_FALSE(a);
    serveUntil([] { return false; }, 100);
    EXPECT_EQ(ranA, 1);
    EXPECT_EQ(ranB, 1);
}
