// The locking helpers of ovk/tsanlock.h. Each case hands plain data from one
// thread to another through a contended QMutex, a QWaitCondition or a
// QSemaphore: the hand-overs that happen inside QtCore, where ThreadSanitizer
// cannot see them. Under ThreadSanitizer (halt_on_error) a hand-over the
// helpers failed to announce ends the test with a race report; in other
// builds these are plain checks of the helpers' locking.
#include "ovk/tsanlock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
constexpr int kWaitMs = 20000;
} // namespace

TEST(TsanLock, ContendedMutexOrdersPlainData)
{
    QMutex mutex;
    long long counter = 0;  // plain on purpose: only the mutex orders it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ovk::MutexLocker locker(&mutex);
                ++counter;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(TsanLock, LockerUnlockAndRelockAndTheFreeFunctions)
{
    QMutex mutex;
    int value = 0;
    std::thread other([&] {
        for (int i = 0; i < 5000; ++i) {
            ovk::lock(mutex);
            ++value;
            ovk::unlock(mutex);
        }
    });
    for (int i = 0; i < 5000; ++i) {
        ovk::MutexLocker locker(&mutex);
        ++value;
        locker.unlock();
        locker.unlock();  // a second unlock does nothing
        locker.relock();
        ++value;
    }
    other.join();
    EXPECT_EQ(value, 15000);
    EXPECT_TRUE(mutex.tryLock()) << "left locked";
    mutex.unlock();
    ovk::MutexLocker none(nullptr);  // a null mutex is not locked
    EXPECT_EQ(none.mutex(), nullptr);
}

TEST(TsanLock, WaitSeesWhatTheWakerWroteUnderTheMutex)
{
    // Two threads take turns; each turn's entry is written by the other one.
    QMutex mutex;
    QWaitCondition turnChanged;
    int turn = 0;
    std::vector<int> log;  // plain: written by both threads in turn
    constexpr int kRounds = 500;

    auto play = [&](int parity, bool useDeadline) {
        ovk::MutexLocker locker(&mutex);
        for (int r = 0; r < kRounds; ++r) {
            while (turn % 2 != parity) {
                const bool woken = useDeadline
                    ? ovk::wait(turnChanged, mutex, QDeadlineTimer(kWaitMs))
                    : ovk::wait(turnChanged, mutex, static_cast<unsigned long>(kWaitMs));
                if (!woken)
                    return false;
            }
            log.push_back(turn);
            ++turn;
            turnChanged.wakeAll();
        }
        return true;
    };
    bool secondDone = false;
    std::thread second([&] { secondDone = play(1, true); });
    const bool firstDone = play(0, false);
    second.join();
    EXPECT_TRUE(firstDone && secondDone) << "a turn was never handed over";
    ASSERT_EQ(log.size(), static_cast<std::size_t>(2 * kRounds));
    for (std::size_t i = 0; i < log.size(); ++i)
        ASSERT_EQ(log[i], static_cast<int>(i));
}

TEST(TsanLock, SemaphoreHandsOverWhatWasWrittenBefore)
{
    QSemaphore ready;
    QSemaphore done;
    std::vector<int> values;  // plain: filled by one thread, read by the other
    std::thread producer([&] {
        for (int i = 0; i < 200; ++i) {
            values.push_back(i);
            ovk::release(ready);
            if (!ovk::tryAcquire(done, 1, kWaitMs))
                return;
        }
    });
    int seen = 0;
    for (int i = 0; i < 200; ++i) {
        if (!ovk::tryAcquire(ready, 1, kWaitMs) || values.back() != i)
            break;
        ++seen;
        ovk::release(done);
    }
    producer.join();
    EXPECT_EQ(seen, 200);
    EXPECT_EQ(values.size(), 200u);
}
