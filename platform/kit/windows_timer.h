// Windows only: a waitable timer on the monotonic clock (host_clock.h), for a thread that waits
// for its messages and a time together (MsgWaitForMultipleObjectsEx). windows_clock.cpp.
#pragma once

#include <windows.h>

#include <cstdint>

// A timer that wakes within a fraction of a millisecond where the system has such timers
// (Windows 10 1803 on), and an ordinary one elsewhere, with the system's tick made 1 ms; null
// where none can be made.
HANDLE CreateSleepTimer();

// Sets timer to fire at ns of MonotonicNs(), from now: at once for a time already past. The
// system's absolute timers follow the wall clock, so the wait is relative; a waiter checks the
// clock when it fires. False where the timer cannot be set.
bool SetSleepTimer(HANDLE timer, uint64_t ns);
