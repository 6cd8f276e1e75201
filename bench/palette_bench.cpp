// The palette through the emulated DAC: a whole load with its retrace wait, and the fade-out
// of a full design. The clock is virtual, so the waits cost their logic and no time.
#include "bench/bench.h"
#include "bench/bench_pc.h"
#include "display/display.h"
#include "programs/later.h"

namespace {

void LoadPaletteOnPc(benchmark::State& state)
{
    PowerOn();
    InstallVirtualClockHost();
    PaletteTable table;
    CoolPalette(table);
    uint8_t rotation = 0;
    for (auto _ : state)
        LoadPalette(table, ++rotation);
}

void FadeOutOnPc(benchmark::State& state)
{
    PowerOn();
    InstallVirtualClockHost();
    PaletteTable design;
    CoolPalette(design);
    PaletteTable table;
    for (auto _ : state) {
        // 768 bytes copied back: a few nanoseconds against the fade's 56 loads.
        table = design;
        benchmark::DoNotOptimize(&table);
        FadeOut(table, 17);
    }
}

} // namespace

void RegisterPaletteBenchmarks()
{
    benchmark::RegisterBenchmark("Palette/LoadPalette", LoadPaletteOnPc);
    benchmark::RegisterBenchmark("Palette/FadeOut", FadeOutOnPc)->Unit(benchmark::kMicrosecond);
}
