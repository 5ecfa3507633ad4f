// The ThreadSanitizer pass reports the races it exists for: the suppressions
// built into every labelled test (tests/link/tsan_suppressions.cpp) hide only
// what is ordered inside Qt. A thread that reads a byte array's shared
// buffer while another thread drops the last reference and so frees it must
// end the program with a report. Only meaningful under ThreadSanitizer; other
// builds skip it.
#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define OVK_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OVK_UNDER_TSAN 1
#endif
#endif

namespace {

#ifdef OVK_UNDER_TSAN
// One thread reads the buffer, the other frees it afterwards. The relaxed
// flag puts the free after the read in time without ordering the two for
// the sanitizer (as a missing lock would): no use after free happens, but
// nothing orders it either.
void readWhileTheOwnerDropsTheBuffer()
{
    auto* owner = new QByteArray(4096, 'x');
    const char* bytes = owner->constData();  // the shared buffer itself
    std::atomic<bool> read{false};
    long sum = 0;
    std::thread reader([&] {
        for (int i = 0; i < 4096; ++i)
            sum += bytes[i];
        read.store(true, std::memory_order_relaxed);
    });
    while (!read.load(std::memory_order_relaxed))
        std::this_thread::yield();
    delete owner;  // the last reference: the buffer is freed here
    reader.join();
    std::exit(sum == 4096L * 'x' ? 0 : 3);  // the sanitizer makes it 66 after a report
}
#endif

} // namespace

TEST(TsanReports, FreeOfASharedQtBufferRacingAReadIsReported)
{
#ifdef OVK_UNDER_TSAN
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readWhileTheOwnerDropsTheBuffer(), ::testing::ExitedWithCode(66), "data race");
#else
    GTEST_SKIP() << "needs ThreadSanitizer";
#endif
}
