// The CRT look's cost: the CPU's scaler from the frame buffer (as the window draws each frame:
// the colours, then ScaleFrameBuffer) with the scan lines and the aperture mask in its pass,
// against the sharp scaler alone, at the default window's 960 x 720, at 1280 x 960 and at a
// 1920 x 1200 screen's 4:3 picture, 1600 x 1200.
#include <string>
#include <utility>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_pc.h"
#include "platform/pc/vga.h"
#include "platform/window/frame_convert.h"
#include "platform/window/picture_scaler.h"

namespace {

uint8_t Pixels[FramePixels];
uint8_t Dac[DacBytes];

void ScaleWithLook(benchmark::State& state, LookChoice look, int width, int height)
{
    PowerOn();
    DrawSamplePicture(Pixels, Dac);
    ScalePlan plan;
    PlanScaling(ScaleChoice::Sharp, width, height, plan, look);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (auto _ : state) {
        uint32_t colours[256];
        BuildArgbColours(Dac, colours);
        ScaleFrameBuffer(colours, plan, out.data(), width * 4);
        benchmark::ClobberMemory();
    }
}

} // namespace

void RegisterLookBenchmarks()
{
    for (auto [width, height] : {std::pair{960, 720}, std::pair{1280, 960}, std::pair{1600, 1200}}) {
        std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::string clean = "Look/Clean/" + size;
        std::string crt = "Look/Crt/" + size;
        benchmark::RegisterBenchmark(clean.c_str(), ScaleWithLook, LookChoice::Clean, width, height)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(crt.c_str(), ScaleWithLook, LookChoice::Crt, width, height)
            ->Unit(benchmark::kMicrosecond);
    }
    Compare("Look/Crt/960x720", "Look/Clean/960x720", 1.3);
    Compare("Look/Crt/1280x960", "Look/Clean/1280x960", 0);
    Compare("Look/Crt/1600x1200", "Look/Clean/1600x1200", 1.3);
}
