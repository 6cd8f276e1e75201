// The window backend. The program's main procedure runs on its own thread, the emulated CPU;
// the main thread is the rest of the PC: it takes the host's key events into the keyboard
// interrupt and scans the frame buffer out through the DAC at the VGA's 70 Hz. The CPU thread
// never calls SDL; it hands its requests (show, hide, exit) over through atomics, which the
// main thread looks at on every turn of its loop, at least once per frame.
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/host.h"
#include "platform/pc.h"
#include "platform/stats.h"
#include "platform/window/frame_convert.h"
#include "platform/window/sdl_scancodes.h"

namespace {

constexpr int DefaultWidth = 960;
constexpr int DefaultHeight = 720;

// Written before the CPU thread starts, read-only afterwards.
uint64_t ClockOrigin;
std::thread::id MainThread;

// Touched by the main thread only.
SDL_Window* Window;
SDL_Renderer* Renderer;
SDL_Texture* Texture;
bool WindowShown;
uint8_t Dac[DacBytes];

// The CPU thread's wish for the window: a sequence number above bit 0, shown in bit 0.
std::atomic<uint32_t> VisibilityWish;
// The sequence number of the last wish that the main thread has carried out.
std::atomic<uint32_t> VisibilityDone;
// The exit code that the CPU thread asks for; -1 while it asks for none.
std::atomic<int> ExitWish{-1};

uint64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * NsPerSecond + uint64_t(now.tv_nsec);
}

uint64_t HostNow() { return MonotonicNs() - ClockOrigin; }

void HostSleepUntil(uint64_t ns)
{
    uint64_t absolute = ClockOrigin + ns;
    timespec until{};
    until.tv_sec = time_t(absolute / NsPerSecond);
    until.tv_nsec = long(absolute % NsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

uint32_t WishVisibility(bool shown)
{
    uint32_t sequence = (VisibilityWish.load(std::memory_order_relaxed) >> 1) + 1;
    VisibilityWish.store((sequence << 1) | (shown ? 1u : 0u), std::memory_order_release);
    return sequence;
}

void HostEnterGraphics() { WishVisibility(true); }

void HostLeaveGraphics()
{
    // Console text must not appear while the picture is still up.
    uint32_t sequence = WishVisibility(false);
    for (uint32_t done = VisibilityDone.load(std::memory_order_acquire); done < sequence;
         done = VisibilityDone.load(std::memory_order_acquire))
        VisibilityDone.wait(done, std::memory_order_acquire);
}

[[noreturn]] void TearDownAndExit(int code)
{
    if (Texture)
        SDL_DestroyTexture(Texture);
    if (Renderer)
        SDL_DestroyRenderer(Renderer);
    if (Window)
        SDL_DestroyWindow(Window);
    // SDL on X11 wakes its own event wait through a second connection; a wake-up still on its
    // way to the window just destroyed comes back there as an error, which SDL_Quit would read
    // and Xlib would answer by ending the process with code 1 in place of ours. The X server
    // frees everything else of ours when the process ends.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0)
        SDL_Quit();
    std::fflush(stdout);
    _exit(code);
}

void HostExit(int code)
{
    if (std::this_thread::get_id() == MainThread)
        TearDownAndExit(code);
    ExitWish.store(code & 0xFF, std::memory_order_release);
    for (;;)
        pause();
}

void ApplyVisibilityWish()
{
    uint32_t wish = VisibilityWish.load(std::memory_order_acquire);
    uint32_t sequence = wish >> 1;
    if (sequence == VisibilityDone.load(std::memory_order_relaxed))
        return;
    bool shown = (wish & 1) != 0;
    if (shown && !WindowShown) {
        SDL_ShowWindow(Window);
        SDL_RaiseWindow(Window);
    }
    if (!shown && WindowShown)
        SDL_HideWindow(Window);
    WindowShown = shown;
    VisibilityDone.store(sequence, std::memory_order_release);
    VisibilityDone.notify_all();
}

void ServiceCpuWishes()
{
    int code = ExitWish.load(std::memory_order_acquire);
    if (code >= 0)
        TearDownAndExit(code);
    ApplyVisibilityWish();
}

// The largest 4:3 rectangle that fits, centred; the rest of the window stays black.
SDL_Rect PictureRect(int width, int height)
{
    SDL_Rect rect{0, 0, width, height};
    if (width * 3 > height * 4)
        rect.w = height * 4 / 3;
    else
        rect.h = width * 3 / 4;
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

void ScanOut()
{
    SnapshotDac(Dac);
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Texture, nullptr, &texels, &pitch) != 0)
        return;
    ConvertFrame(Dac, texels, pitch);
    SDL_UnlockTexture(Texture);

    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(Renderer, &width, &height) != 0)
        SDL_GetWindowSize(Window, &width, &height);
    SDL_Rect picture = PictureRect(width, height);
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderCopy(Renderer, Texture, nullptr, &picture);
    SDL_RenderPresent(Renderer);
    if (StatsWanted)
        CountPresentedFrame(HostNow());
}

bool PictureOnScreen()
{
    if (!WindowShown || !GraphicsModeActive())
        return false;
    uint32_t flags = SDL_GetWindowFlags(Window);
    return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // Closing the window pulls the plug, as Ctrl-Break does: no shut-down runs.
        HostExit(255);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            HostExit(255);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A held key's repeats reach the interrupt as further make codes, as the PC's
        // typematic sends them.
        uint8_t scanCode = 0;
        bool extended = false;
        if (SdlScancodeToPc(event.key.keysym.scancode, scanCode, extended))
            KeyboardInterrupt(scanCode, extended, event.type == SDL_KEYUP);
        break;
    }
    default:
        break;
    }
}

// Waits for host events until the deadline, handling each as it comes.
void HandleEventsUntil(uint64_t deadline)
{
    SDL_Event event;
    for (;;) {
        while (SDL_PollEvent(&event))
            HandleEvent(event);
        ServiceCpuWishes();
        uint64_t now = HostNow();
        if (now >= deadline)
            return;
        int timeout = int((deadline - now + 999'999) / 1'000'000);
        if (SDL_WaitEventTimeout(&event, timeout))
            HandleEvent(event);
    }
}

uint8_t HostLockFlags()
{
    SDL_PumpEvents();
    SDL_Keymod mods = SDL_GetModState();
    uint8_t flags = 0;
    if (mods & KMOD_NUM)
        flags |= NumLockBit;
    if (mods & KMOD_CAPS)
        flags |= CapsLockBit;
    if (mods & KMOD_SCROLL)
        flags |= ScrollLockBit;
    return flags;
}

// Drivers that SDL falls back to when there is no display: a window there is seen by nobody.
bool Invisible(const char* driver)
{
    return !driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
           SDL_strcmp(driver, "evdev") == 0;
}

bool OpenDisplay()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    if (Invisible(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        return false;
    }
    Window = SDL_CreateWindow(ProgramName(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DefaultWidth,
                              DefaultHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Window) {
        SDL_Quit();
        return false;
    }
    Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!Renderer)
        Renderer = SDL_CreateRenderer(Window, -1, 0);
    if (!Renderer)
        Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (Renderer)
        Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ScreenWidth,
                                    ScreenHeight);
    if (!Texture) {
        if (Renderer)
            SDL_DestroyRenderer(Renderer);
        SDL_DestroyWindow(Window);
        Renderer = nullptr;
        Window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    // Keys go to the emulated keyboard as scan codes; the host's text input would only add an
    // input method between the key and the interrupt.
    SDL_StopTextInput();
    return true;
}

void RunCpu(void (*mainProcedure)())
{
    mainProcedure();
    ExitProgram(0);
}

} // namespace

bool RunWindow(const PlatformOptions&, void (*mainProcedure)())
{
    if (!OpenDisplay())
        return false;

    ClockOrigin = MonotonicNs();
    MainThread = std::this_thread::get_id();
    InstallHost(Host{HostNow, HostSleepUntil, nullptr, HostEnterGraphics, HostLeaveGraphics, HostExit, nullptr});
    // The emulated toggles start as the host's, so what a program saves and gives back are the
    // real states.
    SetLockFlags(HostLockFlags());

    std::thread cpu(RunCpu, mainProcedure);
    cpu.detach();

    // The VGA scans a frame out once per 70 Hz frame; the picture is taken a little after the
    // retrace begins, when a palette burst sent at the retrace is complete.
    uint64_t lastShown = UINT64_MAX;
    for (;;) {
        uint64_t now = HostNow();
        uint64_t next = ScanOutDelayNs;
        if (now >= ScanOutDelayNs) {
            uint64_t due = FrameAt(now - ScanOutDelayNs);
            if (due != lastShown && PictureOnScreen()) {
                ScanOut();
                lastShown = due;
            }
            next = FrameStart(due + 1) + ScanOutDelayNs;
        }
        HandleEventsUntil(next);
    }
}
