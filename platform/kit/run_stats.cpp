#include "platform/kit/run_stats.h"

#include <atomic>
#include <cstdio>

#include "platform/pc/dos.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/host.h"
#include "platform/pc/vga.h"

bool StatsWanted;

namespace {

// The emulated CPU's side: it alone writes these, and ReportStats runs on it at exit. A load
// is timed on the host's clock at its burst's first byte, which goes out at the retrace.
uint64_t PaletteLoads;
bool BurstAhead;
uint64_t SecondLoadNs;
uint64_t LastLoadNs;

// Written before the emulated CPU starts.
char DrawingPath[16];
char DrawingRenderer[240];
char DrawingFramebuffer[16];

// The presenter's side: written by the main thread alone, read by ReportStats on the CPU
// thread, hence atomics; relaxed is enough for figures that are only read once at the end.
// Intervals go into bins of 10 microseconds up to 100 ms; the last bin holds the longer ones.
constexpr uint64_t BinNs = 10'000;
constexpr uint32_t LastBin = 10'000;
std::atomic<uint32_t> IntervalBins[LastBin + 1];
std::atomic<uint64_t> FramesPresented;
std::atomic<uint64_t> FirstPresentNs;
std::atomic<uint64_t> LastPresentNs;
uint64_t PreviousPresentNs;
std::atomic<uint64_t> BytesPresented;
std::atomic<bool> BytesCounted;

// The interval below which the given share of all intervals lies, in ms, to the bin's middle.
double IntervalQuantileMs(double share, uint64_t intervals)
{
    if (intervals == 0)
        return 0;
    uint64_t wanted = uint64_t(share * double(intervals) + 0.999999);
    if (wanted == 0)
        wanted = 1;
    uint64_t seen = 0;
    for (uint32_t bin = 0; bin < LastBin; ++bin) {
        seen += IntervalBins[bin].load(std::memory_order_relaxed);
        if (seen >= wanted)
            return (double(bin) + 0.5) * double(BinNs) / 1e6;
    }
    return double(LastBin * BinNs) / 1e6;
}

double PerSecond(uint64_t events, uint64_t spanNs) { return spanNs == 0 ? 0 : double(events) * 1e9 / double(spanNs); }

} // namespace

void CountPortWrite(uint16_t port, uint8_t)
{
    if (port == DacWriteIndexPort) {
        ++PaletteLoads;
        BurstAhead = true;
        return;
    }
    if (port != DacDataPort || !BurstAhead)
        return;
    BurstAhead = false;
    uint64_t ns = ActiveHost().Now();
    if (PaletteLoads == 2)
        SecondLoadNs = ns;
    LastLoadNs = ns;
}

namespace {

// Only characters that need no escape in a JSON string.
template <size_t Size>
void CopyForJson(const char* text, char (&out)[Size])
{
    size_t k = 0;
    for (; text[k] && k + 1 < Size; ++k) {
        char c = text[k];
        out[k] = c < ' ' || c == '"' || c == '\\' ? '?' : c;
    }
    out[k] = 0;
}

} // namespace

void SetStatsDrawing(const char* path, const char* renderer)
{
    std::snprintf(DrawingPath, sizeof DrawingPath, "%s", path);
    CopyForJson(renderer, DrawingRenderer);
}

void SetStatsFramebuffer(const char* framebuffer) { CopyForJson(framebuffer, DrawingFramebuffer); }

void CountPresentedFrame(uint64_t ns)
{
    if (!StatsWanted)
        return;
    uint64_t presented = FramesPresented.load(std::memory_order_relaxed);
    if (presented == 0) {
        FirstPresentNs.store(ns, std::memory_order_relaxed);
    } else {
        uint64_t bin = (ns - PreviousPresentNs) / BinNs;
        std::atomic<uint32_t>& count = IntervalBins[bin < LastBin ? bin : LastBin];
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    PreviousPresentNs = ns;
    LastPresentNs.store(ns, std::memory_order_relaxed);
    FramesPresented.store(presented + 1, std::memory_order_relaxed);
}

void CountPresentedBytes(uint64_t bytes)
{
    if (!StatsWanted)
        return;
    BytesPresented.store(BytesPresented.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    BytesCounted.store(true, std::memory_order_relaxed);
}

void ReportStats(uint8_t)
{
    uint64_t now = ActiveHost().Now();
    // The first load is the design's, before the main loop; the steady part runs from the
    // first rotation on: the loads after it over the host's time from its burst to the last.
    uint64_t steadyLoads = PaletteLoads > 2 ? PaletteLoads - 2 : 0;
    double loadsPerSecond = steadyLoads ? PerSecond(steadyLoads, LastLoadNs - SecondLoadNs) : 0;
    // A burst goes out at a retrace: the frames it began are the ones with a load.
    uint64_t firstFrame = FrameAt(SecondLoadNs);
    uint64_t lastFrame = FrameAt(LastLoadNs);
    uint64_t framesWithoutLoad = steadyLoads && lastFrame - firstFrame > steadyLoads ? lastFrame - firstFrame - steadyLoads : 0;
    uint64_t presented = FramesPresented.load(std::memory_order_relaxed);
    uint64_t intervals = presented > 0 ? presented - 1 : 0;
    double presentsPerSecond =
        PerSecond(intervals, LastPresentNs.load(std::memory_order_relaxed) - FirstPresentNs.load(std::memory_order_relaxed));
    std::fprintf(stderr,
                 "{\"program\":\"%s\",\"elapsed_s\":%.3f,\"palette_loads\":%llu,\"palette_loads_per_s\":%.3f,"
                 "\"frames_without_load\":%llu,\"frames_presented\":%llu,\"presents_per_s\":%.3f,"
                 "\"interval_median_ms\":%.2f,\"interval_p99_ms\":%.2f",
                 ProgramName(), double(now) / 1e9, static_cast<unsigned long long>(PaletteLoads), loadsPerSecond,
                 static_cast<unsigned long long>(framesWithoutLoad), static_cast<unsigned long long>(presented),
                 presentsPerSecond, IntervalQuantileMs(0.5, intervals), IntervalQuantileMs(0.99, intervals));
    if (BytesCounted.load(std::memory_order_relaxed))
        std::fprintf(stderr, ",\"bytes_per_frame\":%.0f",
                     presented ? double(BytesPresented.load(std::memory_order_relaxed)) / double(presented) : 0.0);
    if (DrawingPath[0])
        std::fprintf(stderr, ",\"render\":\"%s\",\"renderer\":\"%s\"", DrawingPath, DrawingRenderer);
    if (DrawingFramebuffer[0])
        std::fprintf(stderr, ",\"framebuffer\":\"%s\"", DrawingFramebuffer);
    std::fputs("}\n", stderr);
    std::fflush(stderr);
}
