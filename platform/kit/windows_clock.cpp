#include "platform/kit/host_clock.h"

#include <windows.h>

// Windows 10 1803's flag; MinGW's headers do not name it yet.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// The performance counter's ticks per second, fixed at boot.
uint64_t CounterFrequency()
{
    static const uint64_t frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return uint64_t(value.QuadPart);
    }();
    return frequency;
}

// A timer that wakes within a fraction of a millisecond where the system has such timers
// (Windows 10 1803 on); elsewhere an ordinary one, with the system's tick made 1 ms.
HANDLE CreateSleepTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer)
        return timer;
    timeBeginPeriod(1);
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

} // namespace

uint64_t MonotonicNs()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    uint64_t ticks = uint64_t(now.QuadPart);
    uint64_t frequency = CounterFrequency();
    // In two parts, so that the product does not overflow after a few days of uptime.
    return ticks / frequency * 1'000'000'000u + ticks % frequency * 1'000'000'000u / frequency;
}

void SleepUntilMonotonic(uint64_t ns)
{
    // One timer per thread that sleeps; the system's absolute timers follow the wall clock,
    // so each wait is relative to the counter's now, and repeated until the counter is there.
    thread_local HANDLE timer = CreateSleepTimer();
    for (uint64_t now = MonotonicNs(); now < ns; now = MonotonicNs()) {
        LARGE_INTEGER due{};
        // Negative: relative, in units of 100 ns, rounded up.
        due.QuadPart = -LONGLONG((ns - now + 99) / 100);
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer, INFINITE);
        else
            Sleep(DWORD((ns - now) / 1'000'000));
    }
}
