#pragma once

#include <QMetaObject>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

// Runs `work` on the thread of `receiver`, queued, from any thread.
//
// The same as QMetaObject::invokeMethod(receiver, work, Qt::QueuedConnection),
// told to ThreadSanitizer: Debian's Qt is not built with it, so the lock
// inside Qt's event queue that orders the post before the call is invisible
// to it, and every call of this kind would be reported as a race. Here the
// posting thread releases `receiver` before it posts (what it wrote before
// is then ordered before `work`), the queued object is written outside the
// sanitizer's view, and `work` acquires `receiver` first. Without the
// sanitizer the annotations compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define MIRLONDA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIRLONDA_TSAN 1
#endif
#endif

#ifdef MIRLONDA_TSAN
extern "C" {
void __tsan_acquire(void *address);
void __tsan_release(void *address);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

// The same annotations for other hand-overs through Qt (its thread pool):
// what the handing thread wrote before handoffRelease(token) is ordered
// before what the taking thread does after handoffAcquire(token); writes
// made while a HandoffUnseen lives are not looked at (Qt's own objects of
// the hand-over, written by its inline code here and read by its compiled
// code there).
inline void handoffRelease([[maybe_unused]] void *token)
{
#ifdef MIRLONDA_TSAN
    __tsan_release(token);
#endif
}
inline void handoffAcquire([[maybe_unused]] void *token)
{
#ifdef MIRLONDA_TSAN
    __tsan_acquire(token);
#endif
}
class HandoffUnseen {
public:
#ifdef MIRLONDA_TSAN
    HandoffUnseen() { __tsan_ignore_thread_begin(); }
    ~HandoffUnseen() { __tsan_ignore_thread_end(); }
#else
    // Not trivial, so that a guard held for its scope is no "unused variable".
    HandoffUnseen() {}
    ~HandoffUnseen() {}
#endif
    HandoffUnseen(const HandoffUnseen &) = delete;
    HandoffUnseen &operator=(const HandoffUnseen &) = delete;
};

template <typename Work>
void postToThreadOf(QObject *receiver, Work &&work)
{
#ifdef MIRLONDA_TSAN
    __tsan_release(receiver);
    __tsan_ignore_thread_begin();
    QMetaObject::invokeMethod(
        receiver,
        [receiver, work = std::forward<Work>(work)]() mutable {
            __tsan_acquire(receiver);
            work();
        },
        Qt::QueuedConnection);
    __tsan_ignore_thread_end();
#else
    QMetaObject::invokeMethod(receiver, std::forward<Work>(work), Qt::QueuedConnection);
#endif
}

// QtConcurrent::run(work), the hand-over told to ThreadSanitizer: what the
// calling thread wrote before is ordered before `work`.
template <typename Work>
auto runInPool(Work work)
{
    auto token = std::make_shared<char>();
    handoffRelease(token.get());
    const HandoffUnseen unseen;
    return QtConcurrent::run([token, work = std::move(work)]() mutable {
        handoffAcquire(token.get());
        return work();
    });
}
