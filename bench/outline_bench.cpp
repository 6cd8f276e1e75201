// OutlineAdd on the emulated frame buffer against the same additions to a plain array.
#include <utility>

#include "bench/bench.h"
#include "bench/bench_pc.h"
#include "corner/corner.h"
#include "display/display.h"
#include "platform/pc/pc.h"

namespace {

uint8_t PlainFrame[FramePixels];

// The limit: the outline's pixels in the same order, on memory that nobody else reads.
__attribute__((noipa)) void PlainOutlineAdd(int x1, int y1, int x2, int y2, uint8_t colour)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    uint8_t* top = PlainFrame + ScreenWidth * y1;
    uint8_t* bottom = PlainFrame + ScreenWidth * y2;
    for (int x = x1; x <= x2; ++x) {
        top[x] = uint8_t(top[x] + colour);
        bottom[x] = uint8_t(bottom[x] + colour);
    }
    for (int y = y1 + 1; y < y2; ++y) {
        uint8_t* row = PlainFrame + ScreenWidth * y;
        row[x1] = uint8_t(row[x1] + colour);
        row[x2] = uint8_t(row[x2] + colour);
    }
}

struct Outline {
    int16_t X1, Y1, X2, Y2;
};

// The corner with steps of 1 draws the same outline again after 1600 steps: the outline only
// depends on the corner's distance from the nearer edge, whose periods are 320 and 200.
constexpr int CycleSteps = 1600;
Outline Cycle[CycleSteps];

void FillCycle()
{
    Corner corner{0, 0, 1, 1};
    for (Outline& outline : Cycle) {
        outline = {corner.X, corner.Y, int16_t(319 - corner.X), int16_t(199 - corner.Y)};
        corner.X = int16_t(corner.X + corner.StepX);
        corner.Y = int16_t(corner.Y + corner.StepY);
        BounceCorner(corner);
    }
}

constexpr Outline Smallest{159, 99, 160, 100};
constexpr Outline Largest{0, 0, 319, 199};

void Fixed(benchmark::State& state, Outline outline, bool plain)
{
    PowerOn();
    for (auto _ : state) {
        if (plain)
            PlainOutlineAdd(outline.X1, outline.Y1, outline.X2, outline.Y2, 3);
        else
            OutlineAdd(outline.X1, outline.Y1, outline.X2, outline.Y2, 3);
    }
}

// OutlineAdd must leave the frame buffer as the plain loop leaves its array.
bool SameAsPlain()
{
    PowerOn();
    for (uint8_t& pixel : PlainFrame)
        pixel = 0;
    for (int round = 0; round < 3; ++round) {
        for (const Outline& o : Cycle) {
            uint8_t colour = uint8_t(o.X1 * 7 + o.Y1 + round);
            OutlineAdd(o.X1, o.Y1, o.X2, o.Y2, colour);
            PlainOutlineAdd(o.X1, o.Y1, o.X2, o.Y2, colour);
        }
    }
    for (int i = 0; i < FramePixels; ++i)
        if (PeekVideo(uint16_t(i)) != PlainFrame[i])
            return false;
    return true;
}

void CycleAverage(benchmark::State& state, bool plain)
{
    FillCycle();
    if (!plain && !SameAsPlain()) {
        state.SkipWithError("OutlineAdd's pixels differ from the plain loop's");
        return;
    }
    PowerOn();
    int step = 0;
    for (auto _ : state) {
        const Outline& o = Cycle[step];
        if (plain)
            PlainOutlineAdd(o.X1, o.Y1, o.X2, o.Y2, 3);
        else
            OutlineAdd(o.X1, o.Y1, o.X2, o.Y2, 3);
        if (++step == CycleSteps)
            step = 0;
    }
}

} // namespace

void RegisterOutlineBenchmarks()
{
    benchmark::RegisterBenchmark("Outline/Smallest/OutlineAdd", Fixed, Smallest, false);
    benchmark::RegisterBenchmark("Outline/Smallest/PlainLoop", Fixed, Smallest, true);
    benchmark::RegisterBenchmark("Outline/Largest/OutlineAdd", Fixed, Largest, false);
    benchmark::RegisterBenchmark("Outline/Largest/PlainLoop", Fixed, Largest, true);
    benchmark::RegisterBenchmark("Outline/CycleAverage/OutlineAdd", CycleAverage, false);
    benchmark::RegisterBenchmark("Outline/CycleAverage/PlainLoop", CycleAverage, true);
    Compare("Outline/Smallest/OutlineAdd", "Outline/Smallest/PlainLoop", 1.1);
    Compare("Outline/Largest/OutlineAdd", "Outline/Largest/PlainLoop", 1.1);
    Compare("Outline/CycleAverage/OutlineAdd", "Outline/CycleAverage/PlainLoop", 1.1);
}
