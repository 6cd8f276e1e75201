// Recording: one frame through each encoder (the work of the recorder's thread per frame it
// keeps), against the window's plain frame conversion. The palette turns by one register each
// frame, as the programs turn it, so every frame's colours change. The files go to an unnamed
// temporary file, which the MP4 muxer rereads at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/bench.h"
#include "bench/bench_pc.h"
#include "platform/pc/vga.h"
#include "platform/record/frame_encoders.h"

namespace {

uint8_t Pixels[FramePixels];
uint8_t Dac[DacBytes];
RecordSink Sink;
RecordPicture Plan;

void TurnPalette()
{
    uint8_t first[3];
    std::memcpy(first, Dac, 3);
    std::memmove(Dac, Dac + 3, DacBytes - 3);
    std::memcpy(Dac + DacBytes - 3, first, 3);
}

bool OpenSink(benchmark::State& state, int width, int height)
{
    PowerOn();
    DrawSamplePicture(Pixels, Dac);
    PlanRecordPicture(width, height, Plan);
    Sink.File = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    Sink.Bytes = 0;
    Sink.Error = 0;
    Sink.Used = 0;
    if (Sink.File < 0)
        state.SkipWithError("cannot make a temporary file in /tmp");
    return Sink.File >= 0;
}

void ReportFrames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_frame"] = double(Sink.Bytes) / double(state.iterations() ? state.iterations() : 1);
    close(Sink.File);
}

// Frames of the format at width x height (the arguments), delay units apart; delay 1 for video.
void EncodeFrames(benchmark::State& state, RecordFormat format, uint64_t delay)
{
    if (!OpenSink(state, int(state.range(0)), int(state.range(1))))
        return;
    std::string error;
    if (!BeginRecordEncoder(format, Sink, Plan, "velorin --seed=1", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        TurnPalette();
        if (!AddRecordFrame(format, Pixels, Dac, delay, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // The frames still in the encoder count too (the pool's and the video encoders' delay).
    if (!EndRecordEncoder(format, error) || !SinkFlush(Sink))
        state.SkipWithError(error.c_str());
    ReportFrames(state);
}

void GifFrame(benchmark::State& state) { EncodeFrames(state, RecordFormat::Gif, 3); }

// WebP at effort range(2) on range(3) threads: with one, the time per frame is one still's.
void WebpFrame(benchmark::State& state)
{
    SetWebpEffort(int(state.range(2)), int(state.range(3)));
    EncodeFrames(state, RecordFormat::Webp, 14);
    SetWebpEffort(-1, 0);
}

void Mp4Frame(benchmark::State& state) { EncodeFrames(state, RecordFormat::Mp4, 1); }
void WebmFrame(benchmark::State& state) { EncodeFrames(state, RecordFormat::Webm, 1); }
void MkvFrame(benchmark::State& state) { EncodeFrames(state, RecordFormat::Mkv, 1); }

} // namespace

void RegisterRecordBenchmarks()
{
    benchmark::RegisterBenchmark("Record/GifFrame", GifFrame)
        ->Args({320, 200})
        ->Args({640, 480})
        ->Unit(benchmark::kMicrosecond);
    auto* webp = benchmark::RegisterBenchmark("Record/WebpFrame", WebpFrame);
    webp->ArgNames({"w", "h", "effort", "threads"})->Unit(benchmark::kMicrosecond)->UseRealTime();
    // The recorder's effort (7) against the library's default (6) and the faster ones, on one
    // thread; then the recorder's pool.
    webp->Args({320, 200, 7, 1});
    for (int effort : {0, 3, 5, 6, 7})
        webp->Args({640, 480, effort, 1});
    webp->Args({640, 480, 7, 0});
    for (auto* video : {benchmark::RegisterBenchmark("Record/Mp4Frame", Mp4Frame),
                        benchmark::RegisterBenchmark("Record/WebmFrame", WebmFrame),
                        benchmark::RegisterBenchmark("Record/MkvFrame", MkvFrame)})
        video->Args({640, 480})->Unit(benchmark::kMicrosecond)->UseRealTime();
    Compare("Record/GifFrame/320/200", "Frame/ConvertFrameToArgb", 0);
}
