// One unpaced pass of each main loop (Num Lock on, Scroll Lock off, no key waiting) on the
// emulated PC, against the same drawing and bouncing with nothing of the platform around it;
// and a paced pass (the palette loaded at the retrace) on a bare virtual clock.
#include "bench/bench.h"
#include "bench/bench_pc.h"
#include "corner/corner.h"
#include "platform/pc/pc.h"
#include "programs/first.h"
#include "programs/later.h"

namespace {

// Both sides start from this corner, so their outlines are the same ones in the same order.
constexpr Corner LaterStart{100, 50, 1, 1};
constexpr Corner FirstStart{100, 50, 3, 2};

void StartUnpaced()
{
    PowerOn();
    // The keyboard interrupt's side: the passes read it as the programs do.
    SetLockFlags(NumLockBit);
}

void LaterOnPc(benchmark::State& state, const LaterVariant* variant)
{
    StartUnpaced();
    Later = LaterState{};
    Later.TheCorner = LaterStart;
    for (auto _ : state)
        benchmark::DoNotOptimize(LaterPass(*variant));
}

// Num Lock off: the pass loads the palette at the retrace, a clock that the sleep alone moves.
void LaterPaced(benchmark::State& state, const LaterVariant* variant)
{
    PowerOn();
    InstallVirtualClockHost();
    Later = LaterState{};
    Later.TheCorner = LaterStart;
    CoolPalette(Later.Palette);
    for (auto _ : state)
        benchmark::DoNotOptimize(LaterPass(*variant));
}

void LaterBare(benchmark::State& state, const LaterVariant* variant)
{
    StartUnpaced();
    Later = LaterState{};
    Later.TheCorner = LaterStart;
    for (auto _ : state) {
        StepCorner(Later.TheCorner, variant->DrawColour());
        BounceCorner(Later.TheCorner);
    }
}

void FirstOnPc(benchmark::State& state)
{
    StartUnpaced();
    First = FirstState{};
    First.TheCorner = FirstStart;
    for (auto _ : state)
        FirstPass();
    if (First.QuitRequested)
        state.SkipWithError("a key ended the loop");
}

void FirstBare(benchmark::State& state)
{
    StartUnpaced();
    First = FirstState{};
    First.TheCorner = FirstStart;
    for (auto _ : state) {
        StepCorner(First.TheCorner, 1);
        BounceCorner(First.TheCorner);
    }
}

// What the platform adds to a later program's pass: two reads of LockFlags and a key test.
void PlatformReads(benchmark::State& state)
{
    StartUnpaced();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PeekBios(LockFlagsOffset) & NumLockBit);
        benchmark::DoNotOptimize(PeekBios(LockFlagsOffset) & ScrollLockBit);
        benchmark::DoNotOptimize(KeyWaiting());
    }
}

} // namespace

void RegisterPassBenchmarks()
{
    struct Program {
        const char* Pass;
        const char* Bare;
        const LaterVariant* Variant;
    };
    static const Program programs[] = {
        {"Pass/Velorin2/LaterPass", "Pass/Velorin2/BareLogic", &Velorin2},
        {"Pass/Velorin3/LaterPass", "Pass/Velorin3/BareLogic", &Velorin3},
        {"Pass/Velorin4/LaterPass", "Pass/Velorin4/BareLogic", &Velorin4},
    };
    for (const Program& p : programs) {
        benchmark::RegisterBenchmark(p.Pass, LaterOnPc, p.Variant);
        benchmark::RegisterBenchmark(p.Bare, LaterBare, p.Variant);
        Compare(p.Pass, p.Bare, 1.1);
    }
    benchmark::RegisterBenchmark("Pass/Velorin2/PacedPass", LaterPaced, &Velorin2);
    benchmark::RegisterBenchmark("Pass/Velorin1/FirstPass", FirstOnPc);
    benchmark::RegisterBenchmark("Pass/Velorin1/BareLogic", FirstBare);
    Compare("Pass/Velorin1/FirstPass", "Pass/Velorin1/BareLogic", 1.1);
    benchmark::RegisterBenchmark("Pass/PlatformReadsOnly", PlatformReads);
}
