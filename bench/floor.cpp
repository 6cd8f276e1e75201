// The floor for tools/measure: the least an SDL program does to keep a 320 x 200 picture in a
// window at 70 frames a second, through SDL's renderer. The texture is filled once; every frame
// is a clear, a copy and a present, with a sleep to the next frame in between, as our presenter
// does. Any key or closing the window ends it.
//
// usage: velorin_floor [--stats] [--size=WxH] [--fullscreen]
// --stats reports on standard error as the programs do; --size is the window's (default
// 960x720); --fullscreen starts in desktop full screen, as the programs' option does.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/kit/host_clock.h"

namespace {

constexpr uint64_t NsPerSecond = 1'000'000'000;
constexpr uint64_t FramesPerSecond = 70;
constexpr uint64_t SampleDelayNs = 2'000'000;
constexpr int Width = 320;
constexpr int Height = 200;

constexpr uint64_t BinNs = 10'000;
constexpr uint32_t LastBin = 10'000;
uint32_t IntervalBins[LastBin + 1];

double QuantileMs(double share, uint64_t intervals)
{
    if (intervals == 0)
        return 0;
    uint64_t wanted = uint64_t(share * double(intervals) + 0.999999);
    uint64_t seen = 0;
    for (uint32_t bin = 0; bin < LastBin; ++bin) {
        seen += IntervalBins[bin];
        if (seen >= wanted)
            return (double(bin) + 0.5) * double(BinNs) / 1e6;
    }
    return double(LastBin * BinNs) / 1e6;
}

bool EndRequested()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    bool stats = false;
    bool fullscreen = false;
    int windowWidth = 960;
    int windowHeight = 720;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stats") == 0) {
            stats = true;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullscreen = true;
        } else if (std::sscanf(argv[i], "--size=%dx%d", &windowWidth, &windowHeight) != 2 || windowWidth < 1 ||
                   windowHeight < 1) {
            std::fprintf(stderr, "velorin_floor: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velorin_floor: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Window* window = SDL_CreateWindow("velorin_floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth,
                                          windowHeight, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (window && !renderer)
        renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, Width, Height)
                                    : nullptr;
    if (!texture) {
        std::fprintf(stderr, "velorin_floor: %s\n", SDL_GetError());
        return 2;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &texels, &pitch) == 0) {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                static_cast<uint32_t*>(texels)[y * (pitch / 4) + x] = 0xFF000000u | uint32_t(x ^ y) * 0x010203u;
        SDL_UnlockTexture(texture);
    }

    uint64_t origin = MonotonicNs();
    uint64_t presented = 0;
    uint64_t first = 0;
    uint64_t previous = 0;
    uint64_t frame = 0;
    for (;;) {
        SleepUntilMonotonic(origin + frame * NsPerSecond / FramesPerSecond + SampleDelayNs);
        if (EndRequested())
            break;
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        uint64_t now = MonotonicNs();
        if (presented++ == 0) {
            first = now;
        } else {
            uint64_t bin = (now - previous) / BinNs;
            ++IntervalBins[bin < LastBin ? bin : LastBin];
        }
        previous = now;
        // A late frame is dropped, not caught up on: the next one is the next due.
        frame = (FramesPerSecond * (now - origin - SampleDelayNs + 1) - 1) / NsPerSecond + 1;
    }
    if (stats) {
        uint64_t intervals = presented > 0 ? presented - 1 : 0;
        double span = double(previous - first) / 1e9;
        std::fprintf(stderr,
                     "{\"program\":\"velorin_floor\",\"elapsed_s\":%.3f,\"frames_presented\":%llu,"
                     "\"presents_per_s\":%.3f,\"interval_median_ms\":%.2f,\"interval_p99_ms\":%.2f}\n",
                     double(MonotonicNs() - origin) / 1e9, static_cast<unsigned long long>(presented),
                     span > 0 ? double(intervals) / span : 0.0, QuantileMs(0.5, intervals), QuantileMs(0.99, intervals));
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
