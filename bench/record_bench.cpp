// Recording: one frame through each animation encoder (the work of the recorder's thread per
// frame it keeps), against the window's plain frame conversion. The palette turns by one
// register each frame, as the programs turn it.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_pc.h"
#include "platform/pc/vga.h"
#include "platform/record/frame_encoders.h"

namespace {

uint8_t Pixels[FramePixels];
uint8_t Dac[DacBytes];
RecordSink Sink;

void TurnPalette()
{
    uint8_t first[3];
    std::memcpy(first, Dac, 3);
    std::memmove(Dac, Dac + 3, DacBytes - 3);
    std::memcpy(Dac + DacBytes - 3, first, 3);
}

bool OpenSink(benchmark::State& state)
{
    PowerOn();
    DrawSamplePicture(Pixels, Dac);
    Sink.File = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Sink.Bytes = 0;
    Sink.Error = 0;
    Sink.Used = 0;
    if (Sink.File < 0)
        state.SkipWithError("cannot open /dev/null");
    return Sink.File >= 0;
}

void ReportFrames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_frame"] = double(Sink.Bytes) / double(state.iterations() ? state.iterations() : 1);
    close(Sink.File);
}

// The picture as the encoder gets it: the indices enlarged by scale.
std::vector<uint8_t> ScaledPicture(uint32_t scale)
{
    std::vector<uint8_t> scaled(size_t(FramePixels) * scale * scale);
    ScaleIndices(Pixels, scale, scaled.data());
    return scaled;
}

void GifFrame(benchmark::State& state)
{
    auto scale = uint32_t(state.range(0));
    if (!OpenSink(state))
        return;
    std::vector<uint8_t> picture = ScaledPicture(scale);
    std::string error;
    if (!BeginGif(Sink, int(ScreenWidth * scale), int(ScreenHeight * scale), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        TurnPalette();
        if (scale > 1)
            ScaleIndices(Pixels, scale, picture.data());
        else
            std::memcpy(picture.data(), Pixels, FramePixels);
        if (!AddGifFrame(picture.data(), Dac, 3, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    EndGif(error);
    ReportFrames(state);
}

void WebpFrame(benchmark::State& state)
{
    auto scale = uint32_t(state.range(0));
    if (!OpenSink(state))
        return;
    std::vector<uint8_t> picture = ScaledPicture(scale);
    std::string error;
    if (!BeginWebp(Sink, int(ScreenWidth * scale), int(ScreenHeight * scale), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        TurnPalette();
        if (scale > 1)
            ScaleIndices(Pixels, scale, picture.data());
        if (!AddWebpFrame(scale > 1 ? picture.data() : Pixels, Dac, 14, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    EndWebp(error);
    ReportFrames(state);
}

} // namespace

void RegisterRecordBenchmarks()
{
    benchmark::RegisterBenchmark("Record/GifFrame", GifFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Record/WebpFrame", WebpFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
    Compare("Record/GifFrame/1", "Frame/ConvertFrameToArgb", 0);
    Compare("Record/WebpFrame/1", "Frame/ConvertFrameToArgb", 0);
}
