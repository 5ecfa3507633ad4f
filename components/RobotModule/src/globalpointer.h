#pragma once
// Exported data pointers (gRobot, showMessage) that one thread stores while
// others read them. Their type stays a plain pointer, as hosts see it; the
// library itself stores them with release and loads them with acquire, so a
// reader that sees the new pointer also sees the object it points to.
#include <atomic>

namespace ovk {

template <typename T>
inline T loadAcquire(T const& global)
{
#if defined(__GNUC__) || defined(__clang__)
    return __atomic_load_n(&global, __ATOMIC_ACQUIRE);
#else
    const T value = *static_cast<const volatile T*>(&global);
    std::atomic_thread_fence(std::memory_order_acquire);
    return value;
#endif
}

template <typename T>
inline void storeRelease(T& global, T value)
{
#if defined(__GNUC__) || defined(__clang__)
    __atomic_store_n(&global, value, __ATOMIC_RELEASE);
#else
    std::atomic_thread_fence(std::memory_order_release);
    *static_cast<volatile T*>(&global) = value;
#endif
}

} // namespace ovk
