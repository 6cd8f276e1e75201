// One frame of the window's picture: the frame buffer through the DAC into 32-bit ARGB
// texels, against the same lookup over a plain array and against SDL's own 8-bit blit.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_pc.h"
#include "platform/pc/host.h"
#include "platform/pc/vga.h"
#include "platform/window/frame_convert.h"
#include "platform/window/picture_scaler.h"

namespace {

constexpr int TexelPitch = ScreenWidth * 4;

uint8_t Pixels[FramePixels];
uint8_t Dac[DacBytes];
uint32_t Texels[FramePixels];

void PrepareFrame()
{
    PowerOn();
    DrawSamplePicture(Pixels, Dac);
}

uint32_t Argb(const uint8_t* dac, int k)
{
    return 0xFF000000u | uint32_t(ExpandIntensity(dac[3 * k])) << 16 | uint32_t(ExpandIntensity(dac[3 * k + 1])) << 8 |
           uint32_t(ExpandIntensity(dac[3 * k + 2]));
}

void BuildColours(const uint8_t* dac, uint32_t* colours)
{
    for (int k = 0; k < 256; ++k)
        colours[k] = Argb(dac, k);
}

using FourTexels = uint32_t __attribute__((vector_size(16)));

// The limit: the same lookup over a plain array that nobody else writes, eight pixels read
// at once and four texels written at once.
__attribute__((noipa)) void PlainConvert(const uint8_t* dac, const uint8_t* pixels, void* texels, int pitchBytes)
{
    uint32_t colours[256];
    BuildColours(dac, colours);
    for (int y = 0; y < ScreenHeight; ++y) {
        const uint8_t* source = pixels + y * ScreenWidth;
        uint8_t* row = static_cast<uint8_t*>(texels) + y * pitchBytes;
        for (int x = 0; x < ScreenWidth; x += 8, source += 8, row += 32) {
            uint64_t eight;
            std::memcpy(&eight, source, sizeof eight);
            FourTexels left = {colours[eight & 0xFF], colours[(eight >> 8) & 0xFF], colours[(eight >> 16) & 0xFF],
                               colours[(eight >> 24) & 0xFF]};
            FourTexels right = {colours[(eight >> 32) & 0xFF], colours[(eight >> 40) & 0xFF],
                                colours[(eight >> 48) & 0xFF], colours[eight >> 56]};
            std::memcpy(row, &left, sizeof left);
            std::memcpy(row + 16, &right, sizeof right);
        }
    }
}

// The textbook loop, as the compiler builds it.
__attribute__((noipa)) void NaiveConvert(const uint8_t* dac, const uint8_t* pixels, void* texels, int pitchBytes)
{
    uint32_t colours[256];
    BuildColours(dac, colours);
    for (int y = 0; y < ScreenHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitchBytes);
        const uint8_t* source = pixels + y * ScreenWidth;
        for (int x = 0; x < ScreenWidth; ++x)
            row[x] = colours[source[x]];
    }
}

uint32_t Expected[FramePixels];

void Convert(benchmark::State& state)
{
    PrepareFrame();
    // Fast is no use if it is wrong: the texels must be the textbook loop's.
    NaiveConvert(Dac, Pixels, Expected, TexelPitch);
    ConvertFrameToArgb(Dac, Texels, TexelPitch);
    if (std::memcmp(Texels, Expected, sizeof Texels) != 0) {
        state.SkipWithError("ConvertFrameToArgb's texels differ from the plain lookup's");
        return;
    }
    for (auto _ : state) {
        ConvertFrameToArgb(Dac, Texels, TexelPitch);
        benchmark::ClobberMemory();
    }
}

void PlainLookup(benchmark::State& state, void (*convert)(const uint8_t*, const uint8_t*, void*, int))
{
    PrepareFrame();
    for (auto _ : state) {
        convert(Dac, Pixels, Texels, TexelPitch);
        benchmark::ClobberMemory();
    }
}

// SDL's way: an 8-bit surface with a palette blitted onto an ARGB surface. With the palette
// changed, as the rotation changes it every frame, the blit remaps all 256 colours first.
void SdlBlit(benchmark::State& state, bool paletteChanges)
{
    PrepareFrame();
    SDL_Surface* indexed = SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!indexed || !argb) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (int y = 0; y < ScreenHeight; ++y)
        SDL_memcpy(static_cast<uint8_t*>(indexed->pixels) + y * indexed->pitch, Pixels + y * ScreenWidth,
                   ScreenWidth);
    SDL_Color colours[256];
    for (int k = 0; k < 256; ++k)
        colours[k] = {ExpandIntensity(Dac[3 * k]), ExpandIntensity(Dac[3 * k + 1]), ExpandIntensity(Dac[3 * k + 2]),
                      0xFF};
    SDL_SetPaletteColors(indexed->format->palette, colours, 0, 256);
    for (auto _ : state) {
        if (paletteChanges) {
            for (int k = 0; k < 256; ++k)
                colours[k] = {ExpandIntensity(Dac[3 * k]), ExpandIntensity(Dac[3 * k + 1]),
                              ExpandIntensity(Dac[3 * k + 2]), 0xFF};
            SDL_SetPaletteColors(indexed->format->palette, colours, 0, 256);
        }
        SDL_BlitSurface(indexed, nullptr, argb, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(argb);
    SDL_FreeSurface(indexed);
}

// The caches emptied of the frame, the DAC and the texels by writing twice the last level's
// size elsewhere, outside the timing: the frame as the presenter meets it, 14 ms after the
// program last touched it with the window's work in between.
constexpr size_t EvictionBytes = 64u << 20;
constexpr int ColdIterations = 200;

void EvictCaches(benchmark::State& state)
{
    static std::vector<uint8_t> elsewhere(EvictionBytes);
    state.PauseTiming();
    for (size_t k = 0; k < elsewhere.size(); k += 64)
        elsewhere[k] = uint8_t(elsewhere[k] + 1);
    benchmark::ClobberMemory();
    state.ResumeTiming();
}

void ConvertCold(benchmark::State& state)
{
    PrepareFrame();
    for (auto _ : state) {
        EvictCaches(state);
        ConvertFrameToArgb(Dac, Texels, TexelPitch);
        benchmark::ClobberMemory();
    }
}

void PlainLookupCold(benchmark::State& state)
{
    PrepareFrame();
    for (auto _ : state) {
        EvictCaches(state);
        PlainConvert(Dac, Pixels, Texels, TexelPitch);
        benchmark::ClobberMemory();
    }
}

// The window surface's frame: the converted frame through the CPU's sharp scaler, against
// writing as many texels with memcpy.
void ScaleSharp(benchmark::State& state, int width, int height)
{
    PrepareFrame();
    ConvertFrameToArgb(Dac, Texels, TexelPitch);
    ScalePlan plan;
    PlanScaling(ScaleChoice::Sharp, width, height, plan);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (auto _ : state) {
        ScalePicture(Texels, plan, out.data(), width * 4);
        benchmark::ClobberMemory();
    }
}

void CopyPicture(benchmark::State& state, int width, int height)
{
    std::vector<uint32_t> in(size_t(width) * size_t(height), 0xFF102030u);
    std::vector<uint32_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof in[0]);
        benchmark::ClobberMemory();
    }
}

} // namespace

void RegisterFrameBenchmarks()
{
    benchmark::RegisterBenchmark("Frame/ConvertFrameToArgb", Convert)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/PlainLookup", PlainLookup, PlainConvert)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/PlainLookupNaive", PlainLookup, NaiveConvert)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/SdlBlit", SdlBlit, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/SdlBlitSamePalette", SdlBlit, false)->Unit(benchmark::kMicrosecond);
    // The eviction takes far longer than the conversion, so these run a fixed count.
    benchmark::RegisterBenchmark("Frame/ConvertFrameToArgbCold", ConvertCold)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(ColdIterations);
    benchmark::RegisterBenchmark("Frame/PlainLookupCold", PlainLookupCold)->Unit(benchmark::kMicrosecond)->Iterations(ColdIterations);
    benchmark::RegisterBenchmark("Frame/ScaleSharp/960x720", ScaleSharp, 960, 720)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/CopyPicture/960x720", CopyPicture, 960, 720)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/ScaleSharp/1280x960", ScaleSharp, 1280, 960)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Frame/CopyPicture/1280x960", CopyPicture, 1280, 960)->Unit(benchmark::kMicrosecond);
    Compare("Frame/ConvertFrameToArgb", "Frame/PlainLookup", 1.1);
    Compare("Frame/ConvertFrameToArgbCold", "Frame/PlainLookupCold", 1.1);
    Compare("Frame/ScaleSharp/960x720", "Frame/CopyPicture/960x720", 0);
    Compare("Frame/ScaleSharp/1280x960", "Frame/CopyPicture/1280x960", 0);
    Compare("Frame/ConvertFrameToArgb", "Frame/SdlBlit", 1.0);
    Compare("Frame/ConvertFrameToArgb", "Frame/PlainLookupNaive", 0);
    Compare("Frame/ConvertFrameToArgb", "Frame/SdlBlitSamePalette", 1.0);
}
