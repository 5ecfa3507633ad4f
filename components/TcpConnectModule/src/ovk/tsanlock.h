// Locking helpers that let ThreadSanitizer see the order the library's Qt
// locks set up.
//
// QMutex, QWaitCondition and QSemaphore do their waiting and waking inside
// QtCore, which is not instrumented: the sanitizer never sees a thread hand
// such a lock to another, and reports the accesses the lock orders as races.
// Every place the library takes, releases or waits on one of its Qt locks goes
// through the calls below instead, which tell the sanitizer what happened
// (its mutex annotations: lock order and happens-before, as for a pthread
// mutex). Built without ThreadSanitizer they are the plain Qt calls.
//
//   ovk::MutexLocker locker(&mutex);        instead of QMutexLocker
//   ovk::lock(mutex); ovk::unlock(mutex);   instead of mutex.lock()/unlock()
//   ovk::wait(condition, mutex, deadline)   instead of condition.wait(&mutex, ...)
//   ovk::release(semaphore); ovk::tryAcquire(semaphore, 1, ms)
//
// Waking a QWaitCondition needs no helper: like a pthread condition it orders
// nothing by itself; the mutex it is used with does. A waker that changes the
// waited-for state without holding that mutex is a race, and stays reported.
//
// handOver/takeOver mark a hand-over the sanitizer cannot see otherwise (an
// event posted to another thread, a QThread's end seen by QThread::wait):
// what the handing thread did before handOver(tag) happens before what the
// taking thread does after takeOver(tag) on the same tag.
#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QWaitCondition>

#if defined(__SANITIZE_THREAD__)
#define OVK_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OVK_TSAN_ANNOTATIONS 1
#endif
#endif

#ifdef OVK_TSAN_ANNOTATIONS
#include <sanitizer/tsan_interface.h>
#endif

namespace ovk {

#ifdef OVK_TSAN_ANNOTATIONS
namespace tsan {
inline void* address(const void* p) { return const_cast<void*>(p); }
inline void locked(const QMutex& m)
{
    __tsan_mutex_pre_lock(address(&m), 0);
    __tsan_mutex_post_lock(address(&m), 0, 0);
}
inline void unlocking(const QMutex& m)
{
    __tsan_mutex_pre_unlock(address(&m), 0);
    __tsan_mutex_post_unlock(address(&m), 0);
}
} // namespace tsan
#endif

inline void lock(QMutex& m)
{
#ifdef OVK_TSAN_ANNOTATIONS
    __tsan_mutex_pre_lock(tsan::address(&m), 0);
    m.lock();
    __tsan_mutex_post_lock(tsan::address(&m), 0, 0);
#else
    m.lock();
#endif
}

inline void unlock(QMutex& m)
{
#ifdef OVK_TSAN_ANNOTATIONS
    tsan::unlocking(m);
#endif
    m.unlock();
}

// QWaitCondition::wait: the mutex is given up for the wait and held again when
// it returns, either way.
inline bool wait(QWaitCondition& c, QMutex& m,
                 QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
{
#ifdef OVK_TSAN_ANNOTATIONS
    tsan::unlocking(m);
    const bool woken = c.wait(&m, deadline);
    tsan::locked(m);
    return woken;
#else
    return c.wait(&m, deadline);
#endif
}

inline bool wait(QWaitCondition& c, QMutex& m, unsigned long timeoutMs)
{
    return wait(c, m, QDeadlineTimer(static_cast<qint64>(timeoutMs)));
}

inline void handOver(const void* tag)
{
#ifdef OVK_TSAN_ANNOTATIONS
    __tsan_release(const_cast<void*>(tag));
#else
    (void)tag;
#endif
}

inline void takeOver(const void* tag)
{
#ifdef OVK_TSAN_ANNOTATIONS
    __tsan_acquire(const_cast<void*>(tag));
#else
    (void)tag;
#endif
}

// QSemaphore: what the releasing thread did happens before what a thread does
// after it acquired.
inline void release(QSemaphore& s, int n = 1)
{
    handOver(&s);
    s.release(n);
}

inline void acquire(QSemaphore& s, int n = 1)
{
    s.acquire(n);
    takeOver(&s);
}

inline bool tryAcquire(QSemaphore& s, int n, int timeoutMs)
{
    const bool got = s.tryAcquire(n, timeoutMs);
    if (got)
        takeOver(&s);
    return got;
}

// QMutexLocker with the same use: locks on construction (a null mutex is not
// locked), unlocks on destruction, unlock()/relock() in between.
class MutexLocker {
public:
    explicit MutexLocker(QMutex* m) : m_(m)
    {
        if (m_) {
            lock(*m_);
            locked_ = true;
        }
    }
    ~MutexLocker() { unlock(); }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

    void unlock()
    {
        if (m_ && locked_) {
            locked_ = false;
            ovk::unlock(*m_);
        }
    }
    void relock()
    {
        if (m_ && !locked_) {
            lock(*m_);
            locked_ = true;
        }
    }
    QMutex* mutex() const { return m_; }

private:
    QMutex* m_;
    bool locked_ = false;
};

} // namespace ovk
