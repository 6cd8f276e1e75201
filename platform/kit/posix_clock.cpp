/*
 * Reads the time and sleeps on the same monotonic clock, so deadlines derived from its readings
 * hold.
 */
#include "platform/kit/host_clock.h"

#include <time.h>

#include <cerrno>

uint64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

void SleepUntilMonotonic(uint64_t ns)
{
    timespec until{};
    until.tv_sec = time_t(ns / 1'000'000'000u);
    until.tv_nsec = long(ns % 1'000'000'000u);
    // The deadline is absolute, so a retry needs no adjustment.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
