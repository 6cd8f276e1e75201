#include "platform/kit/host_clock.h"

#include <windows.h>

#include "platform/kit/windows_timer.h"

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

} // namespace

HANDLE CreateSleepTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer)
        return timer;
    timeBeginPeriod(1);
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

bool SetSleepTimer(HANDLE timer, uint64_t ns)
{
    uint64_t now = MonotonicNs();
    LARGE_INTEGER due{};
    // Negative: relative, in units of 100 ns, rounded up; 0 fires at once.
    due.QuadPart = ns > now ? -LONGLONG((ns - now + 99) / 100) : 0;
    return timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
}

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
    // One timer per thread that sleeps, each wait repeated until the counter is there.
    thread_local HANDLE timer = CreateSleepTimer();
    for (uint64_t now = MonotonicNs(); now < ns; now = MonotonicNs()) {
        if (SetSleepTimer(timer, ns))
            WaitForSingleObject(timer, INFINITE);
        else
            Sleep(DWORD((ns - now) / 1'000'000));
    }
}
