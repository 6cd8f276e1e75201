#include "platform/window/drawing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/host_clock.h"
#include "platform/pc/dos.h"
#include "platform/pc/vga.h"
#include "platform/window/frame_convert.h"
#include "platform/window/picture_scaler.h"
#include "platform/window/scaling.h"

extern char** environ;

namespace {

constexpr size_t NameBytes = 200;

struct DrawingState {
    SDL_Window* Window = nullptr;
    ScaleChoice Scale = ScaleChoice::Sharp;
    LookChoice Look = LookChoice::Clean;
    bool SquarePixels = false;
    bool OnSurface = false;
    // The renderer's way: the frame at 320 x 200, and sharp scaling's texture of the picture
    // at its full height, made again only when its size changes.
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    SDL_Texture* SharpTexture = nullptr;
    int SharpWidth = 0;
    int SharpHeight = 0;
    // The surface's way: the surface last drawn on, to see when SDL has made a new one.
    SDL_Surface* Surface = nullptr;
    void* SurfacePixels = nullptr;
    int SurfaceWidth = 0;
    int SurfaceHeight = 0;
    bool WholeStale = true;
    ScalePlan Plan;
    char RendererName[NameBytes] = {};
};
DrawingState Drawing;

using GetGlString = const unsigned char* (*)(unsigned int);
constexpr unsigned int GlRendererString = 0x1F01;

// Whether renderer draws with the CPU: SDL's software renderer, or OpenGL on Mesa's software
// rasterisers. Its name, with OpenGL's own for itself, goes into name.
bool NameRenderer(SDL_Renderer* renderer, char (&name)[NameBytes])
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return false;
    const char* driver = info.name ? info.name : "?";
    std::snprintf(name, sizeof name, "%s", driver);
    if (SDL_strcmp(driver, "software") == 0)
        return true;
    if (SDL_strncmp(driver, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext())
        return false;
    auto getString = reinterpret_cast<GetGlString>(SDL_GL_GetProcAddress("glGetString"));
    const char* gl = getString ? reinterpret_cast<const char*>(getString(GlRendererString)) : nullptr;
    if (!gl)
        return false;
    std::snprintf(name, sizeof name, "%s %s", driver, gl);
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (SDL_strstr(gl, software))
            return true;
    return false;
}

// SDL's renderer of choice for window: accelerated with vsync, else any, else software.
SDL_Renderer* CreateRenderer(SDL_Window* window)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

// SDL's texture framebuffer would put the window's surface on a renderer, OpenGL where it
// can: the very cost that the surface avoids, and for SDL's software renderer, which draws on
// that surface, a second renderer behind the first. SDL decides once per process, at the first
// surface that any window or renderer asks for, so this comes before anything draws; it
// overrides the environment too.
void KeepSurfacesOffRenderers() { SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE); }

// The renderer probe. A child process, this program again, opens the display, makes SDL's
// renderer on a hidden window of its own and answers on a pipe whether it draws with the CPU,
// and its name: so the window learns that the renderer would be llvmpipe without Mesa's 70 MiB
// in its own process. The child is told by the environment, and answers before main.
constexpr const char* ProbeVariable = "VELORIN_RENDER_PROBE";
// Long enough for a software OpenGL driver to start on a busy machine under a sanitizer.
constexpr int ProbeTimeoutMs = 15'000;

struct ProbeAnswer {
    bool Answered = false;
    bool Software = false;
    char Name[NameBytes] = {};
};

// The child's side: one line, "software NAME", "gpu NAME" or "none".
__attribute__((constructor)) void AnswerRenderProbe()
{
    const char* fd = std::getenv(ProbeVariable);
    if (!fd)
        return;
    int out = std::atoi(fd);
    std::string answer = "none\n";
    KeepSurfacesOffRenderers();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        SDL_Renderer* renderer = window ? CreateRenderer(window) : nullptr;
        if (renderer) {
            char name[NameBytes] = {};
            bool software = NameRenderer(renderer, name);
            answer = std::string(software ? "software " : "gpu ") + name + "\n";
        }
    }
    ssize_t written = write(out, answer.data(), answer.size());
    (void)written;
    // Nothing of the process is worth tidying: SDL's and the driver's teardown only cost time.
    _exit(0);
}

// What SDL's renderer would be on this display, from a child process; not Answered where the
// child could not be started or said nothing in time.
ProbeAnswer ProbeRenderer()
{
    ProbeAnswer probe;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return probe;
    // The write end as a descriptor that the child keeps across its exec.
    constexpr int ChildEnd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], ChildEnd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // The child opens the display with the driver that this process has.
    std::string told = std::string(ProbeVariable) + "=";
    std::string driver = "SDL_VIDEODRIVER=";
    std::vector<std::string> variables = {told + std::to_string(ChildEnd), driver + SDL_GetCurrentVideoDriver()};
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with(told) && !std::string_view(*variable).starts_with(driver))
            variables.push_back(*variable);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    char name[64];
    std::snprintf(name, sizeof name, "%s", ProgramName());
    char* arguments[] = {name, nullptr};
    pid_t child = 0;
    int started = posix_spawn(&child, "/proc/self/exe", &actions, &attributes, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (started != 0) {
        close(ends[0]);
        return probe;
    }
    std::string answer;
    uint64_t deadline = MonotonicNs() + uint64_t(ProbeTimeoutMs) * 1'000'000;
    for (;;) {
        uint64_t now = MonotonicNs();
        pollfd reading{ends[0], POLLIN, 0};
        if (now >= deadline || poll(&reading, 1, int((deadline - now) / 1'000'000) + 1) <= 0)
            break;
        char bytes[256];
        ssize_t got = read(ends[0], bytes, sizeof bytes);
        if (got <= 0)
            break;
        answer.append(bytes, size_t(got));
        if (answer.find('\n') != std::string::npos)
            break;
    }
    close(ends[0]);
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    size_t end = answer.find('\n');
    if (end == std::string::npos)
        return probe;
    answer.resize(end);
    size_t space = answer.find(' ');
    std::string kind = answer.substr(0, space);
    if (kind != "software" && kind != "gpu")
        return probe;
    probe.Answered = true;
    probe.Software = kind == "software";
    std::snprintf(probe.Name, sizeof probe.Name, "%s", space == std::string::npos ? "" : answer.c_str() + space + 1);
    return probe;
}

// Where a second process can open the same display.
bool ProbeInChild()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "wayland") == 0);
}

void CloseRenderer()
{
    if (Drawing.SharpTexture)
        SDL_DestroyTexture(Drawing.SharpTexture);
    if (Drawing.Texture)
        SDL_DestroyTexture(Drawing.Texture);
    if (Drawing.Renderer)
        SDL_DestroyRenderer(Drawing.Renderer);
    Drawing.SharpTexture = nullptr;
    Drawing.Texture = nullptr;
    Drawing.Renderer = nullptr;
    Drawing.SharpWidth = Drawing.SharpHeight = 0;
}

// True with the renderer open; software tells whether it draws with the CPU.
bool OpenRenderer(bool& software)
{
    Drawing.Renderer = CreateRenderer(Drawing.Window);
    if (Drawing.Renderer)
        Drawing.Texture = SDL_CreateTexture(Drawing.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            ScreenWidth, ScreenHeight);
    if (!Drawing.Texture) {
        CloseRenderer();
        return false;
    }
    SDL_SetTextureScaleMode(Drawing.Texture,
                            Drawing.Scale == ScaleChoice::Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    software = NameRenderer(Drawing.Renderer, Drawing.RendererName);
    return true;
}

// The frame's texels are 32-bit ARGB; a surface of the same layout takes them as they are.
// besides: what the renderer would have been, for the name.
bool OpenSurface(const char* besides)
{
    SDL_Surface* surface = SDL_GetWindowSurface(Drawing.Window);
    if (!surface || (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888))
        return false;
    Drawing.OnSurface = true;
    Drawing.WholeStale = true;
    std::snprintf(Drawing.RendererName, sizeof Drawing.RendererName, "window surface %s%s%s",
                  SDL_GetPixelFormatName(surface->format->format), besides[0] ? ", in place of " : "", besides);
    return true;
}

// The bars around the picture: up to four rectangles.
int BarsAround(const SDL_Rect& picture, int width, int height, SDL_Rect* bars)
{
    int count = 0;
    if (picture.y > 0)
        bars[count++] = {0, 0, width, picture.y};
    if (picture.y + picture.h < height)
        bars[count++] = {0, picture.y + picture.h, width, height - picture.y - picture.h};
    if (picture.x > 0)
        bars[count++] = {0, picture.y, picture.x, picture.h};
    if (picture.x + picture.w < width)
        bars[count++] = {picture.x + picture.w, picture.y, width - picture.x - picture.w, picture.h};
    return count;
}

// A size the renderer refused is not asked for again until the layout changes.
bool PrepareSharpTexture(int width, int height)
{
    if (width == Drawing.SharpWidth && height == Drawing.SharpHeight)
        return Drawing.SharpTexture != nullptr;
    if (Drawing.SharpTexture)
        SDL_DestroyTexture(Drawing.SharpTexture);
    Drawing.SharpTexture =
        SDL_CreateTexture(Drawing.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    Drawing.SharpWidth = width;
    Drawing.SharpHeight = height;
    if (!Drawing.SharpTexture)
        return false;
    SDL_SetTextureScaleMode(Drawing.SharpTexture, SDL_ScaleModeNearest);
    return true;
}

// Sharp scaling in one copy: the CPU scales by the row plan and the column plan into a texture,
// and the renderer widens it with nearest-neighbour where that is exact: a width of whole
// multiples is left at 320 texels, a height of whole multiples at 200 rows, so the texture
// has the picture's own size only along an axis whose lines blend. The CRT look's mask is the
// output's columns and its scan lines the output's rows, so there the CPU makes every
// scaling's picture at its full size.
bool DrawSharp(const PictureLayout& layout, const uint8_t* dac)
{
    bool crt = Drawing.Look == LookChoice::Crt;
    int width = layout.PrescaledWidth == layout.Width && !crt ? ScreenWidth : layout.Width;
    int height = layout.PrescaledHeight == layout.Height && !crt ? ScreenHeight : layout.Height;
    if (!PrepareSharpTexture(width, height))
        return false;
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Drawing.SharpTexture, nullptr, &texels, &pitch) != 0)
        return false;
    uint32_t colours[256];
    BuildArgbColours(dac, colours);
    PlanScaling(crt ? Drawing.Scale : ScaleChoice::Sharp, width, height, Drawing.Plan, Drawing.Look);
    ScaleFrameBuffer(colours, Drawing.Plan, texels, pitch);
    SDL_UnlockTexture(Drawing.SharpTexture);
    return true;
}

void DrawWithRenderer(const uint8_t* dac)
{
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(Drawing.Renderer, &width, &height) != 0)
        SDL_GetWindowSize(Drawing.Window, &width, &height);
    PictureLayout layout = LayOutPicture(width, height, Drawing.Scale, Drawing.SquarePixels);
    if (layout.Width <= 0 || layout.Height <= 0)
        return;
    SDL_Rect picture{layout.X, layout.Y, layout.Width, layout.Height};
    SDL_Texture* shown = Drawing.SharpTexture;
    if ((Drawing.Scale != ScaleChoice::Sharp && Drawing.Look != LookChoice::Crt) || !DrawSharp(layout, dac)) {
        void* texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(Drawing.Texture, nullptr, &texels, &pitch) != 0)
            return;
        ConvertFrameToArgb(dac, texels, pitch);
        SDL_UnlockTexture(Drawing.Texture);
        shown = Drawing.Texture;
    }
    SDL_Rect bars[4];
    if (int count = BarsAround(picture, width, height, bars)) {
        SDL_SetRenderDrawColor(Drawing.Renderer, 0, 0, 0, 255);
        SDL_RenderFillRects(Drawing.Renderer, bars, count);
    }
    SDL_RenderCopy(Drawing.Renderer, shown, nullptr, &picture);
    SDL_RenderPresent(Drawing.Renderer);
}

void DrawOnSurface(const uint8_t* dac)
{
    SDL_Surface* surface = SDL_GetWindowSurface(Drawing.Window);
    if (!surface)
        return;
    // A resize gives a new surface: its bars are drawn once, then only the picture changes.
    if (surface != Drawing.Surface || surface->pixels != Drawing.SurfacePixels || surface->w != Drawing.SurfaceWidth ||
        surface->h != Drawing.SurfaceHeight) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        Drawing.Surface = surface;
        Drawing.SurfacePixels = surface->pixels;
        Drawing.SurfaceWidth = surface->w;
        Drawing.SurfaceHeight = surface->h;
        Drawing.WholeStale = true;
    }
    PictureLayout layout = LayOutPicture(surface->w, surface->h, Drawing.Scale, Drawing.SquarePixels);
    if (layout.Width <= 0 || layout.Height <= 0)
        return;
    uint32_t colours[256];
    BuildArgbColours(dac, colours);
    PlanScaling(Drawing.Scale, layout.Width, layout.Height, Drawing.Plan, Drawing.Look);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    uint8_t* corner = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t(layout.Y) * surface->pitch + layout.X * 4;
    ScaleFrameBuffer(colours, Drawing.Plan, corner, surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_Rect picture{layout.X, layout.Y, layout.Width, layout.Height};
    if (Drawing.WholeStale ? SDL_UpdateWindowSurface(Drawing.Window) == 0
                           : SDL_UpdateWindowSurfaceRects(Drawing.Window, &picture, 1) == 0)
        Drawing.WholeStale = false;
}

} // namespace

bool OpenDrawing(SDL_Window* window, const WindowSettings& settings)
{
    Drawing.Window = window;
    Drawing.Scale = settings.Scale;
    Drawing.Look = settings.Look;
    Drawing.SquarePixels = settings.SquarePixels;
    KeepSurfacesOffRenderers();
    bool software = false;
    char besides[NameBytes] = {};
    if (settings.Render == RenderChoice::Gpu && OpenRenderer(software))
        return true;
    if (settings.Render == RenderChoice::Automatic) {
        if (!ProbeInChild()) {
            if (OpenRenderer(software) && !software)
                return true;
            std::snprintf(besides, sizeof besides, "%s", Drawing.RendererName);
            CloseRenderer();
        } else if (ProbeAnswer probe = ProbeRenderer(); probe.Answered && !probe.Software) {
            // Rarely, the renderer made here is not the one the child found.
            if (OpenRenderer(software) && !software)
                return true;
            CloseRenderer();
        } else {
            std::snprintf(besides, sizeof besides, "%s", probe.Answered ? probe.Name : "no renderer named");
        }
    }
    if (OpenSurface(besides))
        return true;
    // Where the surface cannot be had (Wayland has no window surface of its own), a renderer of
    // any kind will do; --render=gpu has had its renderer refused already.
    return settings.Render != RenderChoice::Gpu && OpenRenderer(software);
}

void DrawFrame(const uint8_t* dac)
{
    if (Drawing.OnSurface)
        DrawOnSurface(dac);
    else
        DrawWithRenderer(dac);
}

void RedrawWhole() { Drawing.WholeStale = true; }

void LargestDrawing(int& width, int& height)
{
    constexpr int LargestSurface = 8192;
    width = height = LargestSurface;
    SDL_RendererInfo info{};
    if (!Drawing.OnSurface && SDL_GetRendererInfo(Drawing.Renderer, &info) == 0) {
        width = info.max_texture_width;
        height = info.max_texture_height;
    }
}

bool DrawingOutputSize(int& width, int& height)
{
    if (!Drawing.OnSurface)
        return SDL_GetRendererOutputSize(Drawing.Renderer, &width, &height) == 0;
    SDL_GetWindowSizeInPixels(Drawing.Window, &width, &height);
    return true;
}

const char* DrawingPath() { return Drawing.OnSurface ? "surface" : "gpu"; }

const char* DrawingRenderer() { return Drawing.RendererName; }

const char* DrawingFramebuffer()
{
    if (!Drawing.OnSurface && !Drawing.Renderer)
        return "";
    SDL_RendererInfo info{};
    if (!Drawing.OnSurface && (SDL_GetRendererInfo(Drawing.Renderer, &info) != 0 || SDL_strcmp(info.name, "software") != 0))
        return "none";
    // SDL 2's name for the texture that its texture framebuffer keeps with the window.
    return SDL_GetWindowData(Drawing.Window, "_SDL_WindowTextureData") ? "texture" : "display";
}

void CloseDrawing()
{
    CloseRenderer();
    Drawing.Surface = nullptr;
}
