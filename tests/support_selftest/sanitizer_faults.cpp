// The planted faults of sanitizer_faults.h. Compiled exactly as the
// library's objects are (tests/support_selftest/CMakeLists.txt), not as the
// test programs: what a sanitizer is found to catch here, it catches in the
// library.
#include "sanitizer_faults.h"

#include <QByteArray>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace ovk_canary {

int readPastTheEnd(int size)
{
    char* block = new char[size]();
    const volatile char* bytes = block;
    const int value = bytes[size];
    delete[] block;
    return value;
}

int addOne(int value)
{
    return value + 1;
}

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
    std::exit(sum == 4096L * 'x' ? 0 : 3);  // ThreadSanitizer makes it 66 after a report
}

} // namespace ovk_canary
