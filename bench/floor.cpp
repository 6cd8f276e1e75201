// The floors for tools/measure: the least an SDL program does to keep a 320 x 200 picture in a
// window at 70 frames a second, sleeping to each frame as our presenter does. Two of them:
// - the renderer floor (the default): the texture is filled once; every frame is a clear, a
//   copy onto the window's 4:3 rectangle (as ours lays it out) and a present through SDL's
//   renderer;
// - the physical floor (--surface): the picture is scaled once to its place in the window (the
//   window's 4:3 rectangle, as ours lays it out); every frame its rows are copied into the
//   window's own surface (SDL's texture framebuffer off) and that rectangle is sent to the
//   display, the bars drawn once per surface.
// Any key or closing the window ends it.
//
// usage: velorin_floor [--stats] [--surface] [--size=WxH] [--fullscreen]
// --stats reports on standard error as the programs do; --size is the window's (default
// 960x720); --fullscreen starts in desktop full screen, as the programs' option does.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kit/host_clock.h"
#include "platform/window/scaling.h"

namespace {

constexpr uint64_t NsPerSecond = 1'000'000'000;
constexpr uint64_t FramesPerSecond = 70;
constexpr uint64_t SampleDelayNs = 2'000'000;
constexpr int Width = 320;
constexpr int Height = 200;

constexpr uint64_t BinNs = 10'000;
constexpr uint32_t LastBin = 10'000;
uint32_t IntervalBins[LastBin + 1];

uint32_t PatternTexel(int x, int y) { return 0xFF000000u | uint32_t(x ^ y) * 0x010203u; }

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

struct RendererFloor {
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
};

bool OpenRendererFloor(SDL_Window* window, RendererFloor& floor)
{
    floor.Renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!floor.Renderer)
        floor.Renderer = SDL_CreateRenderer(window, -1, 0);
    floor.Texture = floor.Renderer ? SDL_CreateTexture(floor.Renderer, SDL_PIXELFORMAT_ARGB8888,
                                                       SDL_TEXTUREACCESS_STREAMING, Width, Height)
                                   : nullptr;
    if (!floor.Texture)
        return false;
    SDL_SetTextureScaleMode(floor.Texture, SDL_ScaleModeNearest);
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(floor.Texture, nullptr, &texels, &pitch) == 0) {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                static_cast<uint32_t*>(texels)[y * (pitch / 4) + x] = PatternTexel(x, y);
        SDL_UnlockTexture(floor.Texture);
    }
    return true;
}

void PresentRendererFloor(RendererFloor& floor)
{
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(floor.Renderer, &width, &height);
    PictureLayout layout = LayOutPicture(width, height, ScaleChoice::Sharp, false);
    SDL_Rect picture{layout.X, layout.Y, layout.Width, layout.Height};
    SDL_RenderClear(floor.Renderer);
    SDL_RenderCopy(floor.Renderer, floor.Texture, nullptr, &picture);
    SDL_RenderPresent(floor.Renderer);
}

// The physical floor's picture, scaled (nearest) once per surface to its rectangle.
struct SurfaceFloor {
    SDL_Window* Window = nullptr;
    SDL_Surface* Surface = nullptr;
    int SurfaceWidth = 0;
    int SurfaceHeight = 0;
    SDL_Rect Picture{};
    std::vector<uint32_t> Scaled;
};

void PresentSurfaceFloor(SurfaceFloor& floor)
{
    SDL_Surface* surface = SDL_GetWindowSurface(floor.Window);
    if (!surface)
        return;
    bool whole = false;
    if (surface != floor.Surface || surface->w != floor.SurfaceWidth || surface->h != floor.SurfaceHeight) {
        floor.Surface = surface;
        floor.SurfaceWidth = surface->w;
        floor.SurfaceHeight = surface->h;
        PictureLayout layout = LayOutPicture(surface->w, surface->h, ScaleChoice::Sharp, false);
        floor.Picture = {layout.X, layout.Y, layout.Width, layout.Height};
        floor.Scaled.assign(size_t(layout.Width) * size_t(layout.Height), 0);
        for (int y = 0; y < layout.Height; ++y)
            for (int x = 0; x < layout.Width; ++x)
                floor.Scaled[size_t(y) * size_t(layout.Width) + size_t(x)] =
                    PatternTexel(x * Width / layout.Width, y * Height / layout.Height);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        whole = true;
    }
    const SDL_Rect& picture = floor.Picture;
    if (picture.w <= 0 || picture.h <= 0)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    uint8_t* row = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t(picture.y) * surface->pitch + picture.x * 4;
    for (int y = 0; y < picture.h; ++y, row += surface->pitch)
        std::memcpy(row, floor.Scaled.data() + size_t(y) * size_t(picture.w), size_t(picture.w) * 4);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (whole)
        SDL_UpdateWindowSurface(floor.Window);
    else
        SDL_UpdateWindowSurfaceRects(floor.Window, &picture, 1);
}

} // namespace

int main(int argc, char** argv)
{
    bool stats = false;
    bool fullscreen = false;
    bool onSurface = false;
    int windowWidth = 960;
    int windowHeight = 720;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stats") == 0) {
            stats = true;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullscreen = true;
        } else if (std::strcmp(argv[i], "--surface") == 0) {
            onSurface = true;
        } else if (std::sscanf(argv[i], "--size=%dx%d", &windowWidth, &windowHeight) != 2 || windowWidth < 1 ||
                   windowHeight < 1) {
            std::fprintf(stderr, "velorin_floor: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // The window's own surface, never one that SDL puts on an OpenGL texture.
    if (onSurface)
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velorin_floor: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Window* window = SDL_CreateWindow("velorin_floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth,
                                          windowHeight, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    RendererFloor renderer;
    SurfaceFloor surface;
    surface.Window = window;
    if (!window || (onSurface ? !SDL_GetWindowSurface(window) : !OpenRendererFloor(window, renderer))) {
        std::fprintf(stderr, "velorin_floor: %s\n", SDL_GetError());
        return 2;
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
        if (onSurface)
            PresentSurfaceFloor(surface);
        else
            PresentRendererFloor(renderer);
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
                     "\"presents_per_s\":%.3f,\"interval_median_ms\":%.2f,\"interval_p99_ms\":%.2f,"
                     "\"render\":\"%s\"}\n",
                     double(MonotonicNs() - origin) / 1e9, static_cast<unsigned long long>(presented),
                     span > 0 ? double(intervals) / span : 0.0, QuantileMs(0.5, intervals), QuantileMs(0.99, intervals),
                     onSurface ? "surface" : "gpu");
    }
    if (renderer.Texture)
        SDL_DestroyTexture(renderer.Texture);
    if (renderer.Renderer)
        SDL_DestroyRenderer(renderer.Renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
