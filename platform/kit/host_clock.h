// The host's monotonic clock, for the backends that run on real time. posix_clock.cpp holds
// this host's side.
#pragma once

#include <cstdint>

// Nanoseconds since some fixed moment of the host, never going back.
uint64_t MonotonicNs();

// Sleeps until the clock reads ns: an absolute time, so that wake-ups do not drift. Returns at
// once for a time already past; a signal does not cut the sleep short.
void SleepUntilMonotonic(uint64_t ns);
