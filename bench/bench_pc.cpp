/*
 * Installs either a real monotonic clock or one moved only by sleeps as the emulated PC's host,
 * and draws the benchmarks' fixed picture under the latter.
 */
#include "bench/bench_pc.h"

#include "corner/corner.h"
#include "platform/kit/host_clock.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "programs/later.h"

namespace {

uint64_t VirtualNs;
uint64_t VirtualNow() { return VirtualNs; }
void VirtualSleepUntil(uint64_t ns)
{
    // A deadline already past changes nothing: at 500, a sleep until 300 leaves 500.
    if (ns > VirtualNs)
        VirtualNs = ns;
}

[[noreturn]] void AbortExit(int) { __builtin_trap(); }

} // namespace

namespace {

void InstallClockHost(uint64_t (*now)(), void (*sleepUntil)(uint64_t))
{
    Host host{};
    host.Now = now;
    host.SleepUntil = sleepUntil;
    host.Exit = AbortExit;
    InstallHost(host);
}

} // namespace

void InstallRealClockHost() { InstallClockHost(MonotonicNs, SleepUntilMonotonic); }

void InstallVirtualClockHost()
{
    VirtualNs = 0;
    InstallClockHost(VirtualNow, VirtualSleepUntil);
}

void PowerOn()
{
    ResetPc();
    InstallRealClockHost();
}

// Does not reset the PC itself, so call PowerOn first for a repeatable picture.
void DrawSamplePicture(uint8_t* pixels, uint8_t* dac)
{
    InstallVirtualClockHost();
    CoolPalette(Later.Palette);
    Corner corner{37, 11, 1, 1};
    for (int pass = 0; pass < 5000; ++pass) {
        // The cast wraps every 256 passes: pass 300 gives 44.
        StepCorner(corner, uint8_t(pass));
        BounceCorner(corner);
    }
    SnapshotPixels(pixels);
    SnapshotDac(dac);
    // The real clock is left installed, whichever host the caller had before.
    InstallRealClockHost();
}
