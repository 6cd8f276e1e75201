// One frame of the window's picture: the frame buffer through the DAC into 32-bit ARGB
// texels, against the same lookup over a plain array and against SDL's own 8-bit blit.
#include <SDL.h>

#include <cstring>
#include <string>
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

// The scaler as it was first written, texel by texel: every column through its plan into a
// row, every output row a copy of one such row or a blend of two. The fast paths must give
// these texels exactly.
void PlainScale(const uint32_t* frame, const ScalePlan& plan, uint32_t* out)
{
    auto mix = [](uint32_t a, uint32_t b, uint32_t blend) {
        uint32_t keep = 256 - blend;
        uint32_t redBlue = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * blend) >> 8) & 0xFF00FFu;
        uint32_t greenAlpha = ((((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * blend)) & 0xFF00FF00u;
        return redBlue | greenAlpha;
    };
    auto scaled = [&](int y, int x) {
        const PixelSource& column = plan.Columns[size_t(x)];
        const uint32_t* source = frame + y * ScreenWidth;
        return column.Blend ? mix(source[column.Source], source[column.Source + 1], column.Blend)
                            : source[column.Source];
    };
    for (int y = 0; y < plan.Height; ++y) {
        const PixelSource& row = plan.Rows[size_t(y)];
        for (int x = 0; x < plan.Width; ++x) {
            uint32_t upper = scaled(row.Source, x);
            if (row.Blend == 0) {
                out[size_t(y) * size_t(plan.Width) + size_t(x)] = upper;
                continue;
            }
            uint32_t lower = scaled(row.Source + 1, x);
            uint32_t texel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t a = (upper >> shift) & 0xFF;
                uint32_t b = (lower >> shift) & 0xFF;
                texel |= (((a * (256 - row.Blend) + b * row.Blend) & 0xFFFF) >> 8) << shift;
            }
            out[size_t(y) * size_t(plan.Width) + size_t(x)] = texel;
        }
    }
}

struct ScaleCase {
    ScaleChoice Scale;
    int Width;
    int Height;
};
// Whole multiples across (one to eight, and beyond), stretches of uneven widths, shrinking.
constexpr ScaleCase ScaleCases[] = {
    {ScaleChoice::Sharp, 320, 240},    {ScaleChoice::Sharp, 640, 480},   {ScaleChoice::Sharp, 800, 600},
    {ScaleChoice::Sharp, 960, 720},    {ScaleChoice::Sharp, 1120, 840},  {ScaleChoice::Sharp, 1280, 960},
    {ScaleChoice::Sharp, 1600, 1200},  {ScaleChoice::Sharp, 1920, 1440}, {ScaleChoice::Sharp, 2240, 1680},
    {ScaleChoice::Sharp, 2560, 1920},  {ScaleChoice::Sharp, 2880, 2160}, {ScaleChoice::Sharp, 333, 250},
    {ScaleChoice::Sharp, 3000, 2250},  {ScaleChoice::Sharp, 200, 150},   {ScaleChoice::Nearest, 1000, 750},
    {ScaleChoice::Smooth, 960, 720},   {ScaleChoice::Integer, 960, 800}, {ScaleChoice::Smooth, 640, 400},
};

// The scaler against the plain one on the converted frame, with the vector unit's blocks of
// columns and without them; empty when they agree.
std::string CheckScaler()
{
    PrepareFrame();
    ConvertFrameToArgb(Dac, Texels, TexelPitch);
    uint32_t colours[256];
    BuildArgbColours(Dac, colours);
    ScalePlan plan;
    for (const ScaleCase& c : ScaleCases) {
        PlanScaling(c.Scale, c.Width, c.Height, plan);
        size_t texels = size_t(c.Width) * size_t(c.Height);
        std::vector<uint32_t> expected(texels);
        PlainScale(Texels, plan, expected.data());
        // One texel of slack after each row, which neither may touch.
        int pitch = c.Width + 1;
        for (bool blocks : {true, false}) {
            if (!blocks)
                plan.Blocks.clear();
            std::vector<uint32_t> out(size_t(pitch) * size_t(c.Height), 0x12345678u);
            ScaleFrameBuffer(colours, plan, out.data(), pitch * 4);
            for (int y = 0; y < c.Height; ++y)
                if (std::memcmp(out.data() + size_t(y) * size_t(pitch), expected.data() + size_t(y) * size_t(c.Width),
                                size_t(c.Width) * 4) != 0 ||
                    out[size_t(y) * size_t(pitch) + size_t(c.Width)] != 0x12345678u)
                    return "ScaleFrameBuffer differs from the plain scaler at " + std::to_string(c.Width) + "x" +
                           std::to_string(c.Height) + (blocks ? "" : " without blocks") + ", row " + std::to_string(y);
        }
    }
    return {};
}

// The window surface's frame from the frame buffer: the colours, the conversion and the sharp
// scaler, against what the physical floor does per frame, a memcpy of the scaled picture.
void ScaleSharp(benchmark::State& state, int width, int height)
{
    static const std::string error = CheckScaler();
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    PrepareFrame();
    ScalePlan plan;
    PlanScaling(ScaleChoice::Sharp, width, height, plan);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (auto _ : state) {
        uint32_t colours[256];
        BuildArgbColours(Dac, colours);
        ScaleFrameBuffer(colours, plan, out.data(), width * 4);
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
    struct Size {
        int Width;
        int Height;
    };
    // The window's default sizes, a width of no whole multiple, and full screen at 1920 x 1200.
    static const Size sizes[] = {{640, 480}, {800, 600}, {960, 720}, {1280, 960}, {1600, 1200}};
    for (const Size& size : sizes) {
        std::string name = std::to_string(size.Width) + "x" + std::to_string(size.Height);
        benchmark::RegisterBenchmark(("Frame/ScaleSharp/" + name).c_str(), ScaleSharp, size.Width, size.Height)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Frame/CopyPicture/" + name).c_str(), CopyPicture, size.Width, size.Height)
            ->Unit(benchmark::kMicrosecond);
    }
    Compare("Frame/ConvertFrameToArgb", "Frame/PlainLookup", 1.1);
    Compare("Frame/ConvertFrameToArgbCold", "Frame/PlainLookupCold", 1.1);
    for (const Size& size : sizes) {
        std::string name = std::to_string(size.Width) + "x" + std::to_string(size.Height);
        Compare(("Frame/ScaleSharp/" + name).c_str(), ("Frame/CopyPicture/" + name).c_str(), 0);
    }
    Compare("Frame/ConvertFrameToArgb", "Frame/SdlBlit", 1.0);
    Compare("Frame/ConvertFrameToArgb", "Frame/PlainLookupNaive", 0);
    Compare("Frame/ConvertFrameToArgb", "Frame/SdlBlitSamePalette", 1.0);
}
