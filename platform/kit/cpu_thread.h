// The emulated CPU on a thread of its own, for the backends that run on real time with a screen
// of their own (the window, the terminal). The CPU thread runs the program's main procedure;
// the main thread is the rest of the PC: it owns the screen and the host's events, carries out
// what the CPU thread wishes (cpu_wishes.h) and scans the frame out at the VGA's 70 Hz. The
// kit is the part the backends share: the run's clock, the PC's host, the CPU thread and the
// main loop's schedule. It uses the C++ library and host_clock.h alone; signals and the screen
// stay in the backend.
//
// Which thread calls what: StartRunClock and RunCpuThread are the main thread's, once each, in
// that order; HostNow, HostSleepUntil and HostExit are either thread's once the clock has
// started; the backend's procedures below are called on the main thread only, and so are the
// main thread's procedures of cpu_wishes.h on CpuThreadWishes() (the CPU thread's side is the
// kit's own, through the host it installs).
#pragma once

#include <cstdint>

#include "platform/kit/cpu_wishes.h"

// What the backend gives the kit.
struct CpuThreadBackend {
    // Gives the screen and the host's keyboard back and ends the process with code, on the main
    // thread: where HostExit ends up, on either thread. Must not return.
    void (*TearDownAndExit)(int code) = nullptr;
    // Carries out the CPU thread's wishes (CpuThreadWishes()), the exit wish included, and
    // whatever else the backend looks at once a turn; called at the start of every turn of the
    // main loop. The backend also calls it where it waits for events, so that no wish waits
    // longer than a frame.
    void (*ServiceWishes)() = nullptr;
    // The frame due for scan-out, numbered as the frame clock numbers it (frame_clock.h): called
    // on every turn once the first frame's scan-out time has come, with the last frame whose
    // scan-out time has come. The same frame comes again on a turn that ends early, and a frame
    // is skipped when a turn came late; the backend keeps which frames it has scanned out.
    void (*ScanOutDue)(uint64_t frame) = nullptr;
    // Handles the host's events until deadline (ns of HostNow), and may return before it.
    void (*HandleEventsUntil)(uint64_t deadline) = nullptr;
    // The lock states the program writes go to CpuThreadWishes().Lights (for the keyboard's
    // lights); otherwise they go nowhere.
    bool LockWritesWanted = false;
};

// Main thread, before anything else here: the run's clock starts at 0 now, and the calling
// thread becomes the main thread, the one on which HostExit tears down.
void StartRunClock();

// ns since StartRunClock, by the host's monotonic clock.
uint64_t HostNow();
// Returns once HostNow reaches ns; at once for a time already past.
void HostSleepUntil(uint64_t ns);

// Ends the process with code: on the main thread through the backend's TearDownAndExit at once;
// on the CPU thread as a wish (the main thread tears down on its next turn), waiting there.
[[noreturn]] void HostExit(int code);

// The handoff between the two threads, for the backend's ServiceWishes.
CpuWishes& CpuThreadWishes();

// Main thread, after StartRunClock; never returns. Installs the PC's host (this clock; entering
// graphics wishes the picture shown, leaving it wishes it hidden and waits until it is; the
// exit through HostExit; the lock writes as the backend asks), starts the CPU thread on
// mainProcedure (a procedure that returns ends the program as DOS would, with code 0), then
// runs the main loop: each turn calls ServiceWishes, then ScanOutDue with the frame due, then
// HandleEventsUntil the next frame's scan-out time. A frame's scan-out time is ScanOutDelayNs
// after its retrace begins, when a palette burst sent at the retrace is complete.
[[noreturn]] void RunCpuThread(const CpuThreadBackend& backend, void (*mainProcedure)());

// Main thread, once RunCpuThread runs: one turn of the main loop without its wait (ServiceWishes,
// then ScanOutDue with the frame due, if any). Returns the time (ns of HostNow) that the turn
// would wait until: the next frame's scan-out time. For a backend whose host runs a loop of
// its own for a while, inside HandleEventsUntil (Windows' loop that moves or sizes a window).
uint64_t TakeMainLoopTurn();
