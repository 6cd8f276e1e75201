/*
 * Runs the main procedure on a detached CPU thread while the main thread loops over wishes,
 * scan-out and host events. The installed host procedures turn picture, light and exit requests
 * from the CPU thread into entries in the shared wishes, for the backend to carry out. The clock
 * must start first: times count from its origin, and an exit compares its thread with the one
 * recorded then.
 */
#include "platform/kit/cpu_thread.h"

#include <cstdlib>
#include <thread>

#include "platform/kit/host_clock.h"
#include "platform/pc/dos.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/host.h"

namespace {

// Set on the main thread before the CPU thread starts, read-only afterwards, by both threads.
struct StartFacts {
    uint64_t ClockOrigin = 0;
    std::thread::id MainThread;
    CpuThreadBackend Backend;
};
StartFacts Start;

CpuWishes Wishes;

void EnterGraphics() { WishVisibility(Wishes, true); }

void LeaveGraphics() { HidePictureAndWait(Wishes); }

void LocksWritten(uint8_t flags) { Wishes.Lights.store(flags, std::memory_order_release); }

void RunCpu(void (*mainProcedure)())
{
    mainProcedure();
    ExitProgram(0);
}

} // namespace

void StartRunClock()
{
    Start.ClockOrigin = MonotonicNs();
    Start.MainThread = std::this_thread::get_id();
}

uint64_t HostNow() { return MonotonicNs() - Start.ClockOrigin; }

void HostSleepUntil(uint64_t ns) { SleepUntilMonotonic(Start.ClockOrigin + ns); }

void HostExit(int code)
{
    if (std::this_thread::get_id() == Start.MainThread) {
        Start.Backend.TearDownAndExit(code);
        std::abort(); // a teardown that returned
    }
    WishExitAndWait(Wishes, code);
}

CpuWishes& CpuThreadWishes() { return Wishes; }

void RunCpuThread(const CpuThreadBackend& backend, void (*mainProcedure)())
{
    Start.Backend = backend;
    InstallHost(Host{HostNow, HostSleepUntil, nullptr, EnterGraphics, LeaveGraphics, HostExit,
                     backend.LockWritesWanted ? LocksWritten : nullptr});
    std::thread(RunCpu, mainProcedure).detach();
    for (;;)
        backend.HandleEventsUntil(TakeMainLoopTurn());
}

uint64_t TakeMainLoopTurn()
{
    const CpuThreadBackend& backend = Start.Backend;
    backend.ServiceWishes();
    uint64_t now = HostNow();
    // No frame's scan-out time has come yet, and the unsigned subtraction below would wrap.
    if (now < ScanOutDelayNs)
        return ScanOutDelayNs;
    // At 20 ms, FrameAt(18 ms) is 1, so the turn may wait until frame 2's start plus 2 ms, about
    // 30.57 ms.
    uint64_t due = FrameAt(now - ScanOutDelayNs);
    backend.ScanOutDue(due);
    return FrameStart(due + 1) + ScanOutDelayNs;
}
