// The window backend. The program's main procedure runs on its own thread, the emulated CPU;
// the main thread is the rest of the PC: it takes the host's key events into the keyboard
// interrupt and scans the frame buffer out through the DAC at the VGA's 70 Hz. The CPU thread
// never calls SDL; it hands its requests (show, hide, exit, the lock states it wrote) over
// through atomics, which the main thread looks at on every turn of its loop, at least once per
// frame. Some keys are the platform's own and never reach the keyboard interrupt: Alt+Enter
// (full screen), Print Screen (a screenshot) and the keys named to stand in for the lock keys.
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/host.h"
#include "platform/monotonic_clock.h"
#include "platform/pc.h"
#include "platform/stats.h"
#include "platform/window/frame_convert.h"
#include "platform/window/key_lights.h"
#include "platform/window/scaling.h"
#include "platform/window/screenshot.h"
#include "platform/window/sdl_scancodes.h"

namespace {

constexpr uint8_t NumLockCode = 0x45;
constexpr uint8_t ScrollLockCode = 0x46;
constexpr uint8_t CapsLockCode = 0x3A;

// Written before the CPU thread starts, read-only afterwards.
uint64_t ClockOrigin;
std::thread::id MainThread;

// Touched by the main thread only.
PlatformOptions Settings;
SDL_Window* Window;
SDL_Renderer* Renderer;
SDL_Texture* Texture;
// Sharp scaling's whole-multiple picture, made again only when its size changes.
SDL_Texture* StepTexture;
int StepWidth;
int StepHeight;
bool StepsPossible;
bool WindowShown;
bool Fullscreen;
bool LightsOpen;
// The Enter of an Alt+Enter: its release is the platform's too.
bool EnterTaken[2];
bool ShotWanted;
uint8_t Dac[DacBytes];
uint8_t ShotPixels[FramePixels];
uint8_t ShotDac[DacBytes];

// The CPU thread's wish for the window: a sequence number above bit 0, shown in bit 0.
std::atomic<uint32_t> VisibilityWish;
// The sequence number of the last wish that the main thread has carried out.
std::atomic<uint32_t> VisibilityDone;
// The exit code that the CPU thread asks for; -1 while it asks for none.
std::atomic<int> ExitWish{-1};
// The lock states the program last wrote, for the keyboard's lights; -1 when none is new.
std::atomic<int> LightsWish{-1};

uint64_t HostNow() { return MonotonicNs() - ClockOrigin; }

void HostSleepUntil(uint64_t ns) { SleepUntilMonotonic(ClockOrigin + ns); }

uint32_t WishVisibility(bool shown)
{
    uint32_t sequence = (VisibilityWish.load(std::memory_order_relaxed) >> 1) + 1;
    VisibilityWish.store((sequence << 1) | (shown ? 1u : 0u), std::memory_order_release);
    return sequence;
}

void HostEnterGraphics() { WishVisibility(true); }

void HostLocksWritten(uint8_t flags) { LightsWish.store(flags, std::memory_order_release); }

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
    // The lock states given back at a normal end must be on the keyboard before we go.
    FinishKeyLights();
    if (StepTexture)
        SDL_DestroyTexture(StepTexture);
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
    // The exit wish first: the lock states written before it are then seen too.
    int code = ExitWish.load(std::memory_order_acquire);
    int lights = LightsWish.exchange(-1, std::memory_order_acquire);
    if (lights >= 0 && LightsOpen)
        ShowKeyLights(uint8_t(lights));
    if (code >= 0)
        TearDownAndExit(code);
    ApplyVisibilityWish();
}

// A size the renderer refused is not asked for again until the layout changes.
bool PrepareStepTexture(int width, int height)
{
    if (width == StepWidth && height == StepHeight)
        return StepTexture != nullptr;
    if (StepTexture)
        SDL_DestroyTexture(StepTexture);
    StepTexture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    StepWidth = width;
    StepHeight = height;
    if (!StepTexture)
        return false;
    SDL_SetTextureScaleMode(StepTexture, SDL_ScaleModeLinear);
    return true;
}

// The frame onto the output at its layout: sharp scaling in two steps, nearest-neighbour
// into a whole multiple and that smoothly onto the rectangle, the others in one.
void DrawPicture(int width, int height)
{
    PictureLayout layout = LayOutPicture(width, height, Settings.Scale, Settings.SquarePixels);
    SDL_Rect picture{layout.X, layout.Y, layout.Width, layout.Height};
    bool stepped = StepsPossible && layout.StepWidth != 0 &&
                   (layout.StepWidth != layout.Width || layout.StepHeight != layout.Height);
    if (stepped && PrepareStepTexture(layout.StepWidth, layout.StepHeight) &&
        SDL_SetRenderTarget(Renderer, StepTexture) == 0) {
        SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
        SDL_SetRenderTarget(Renderer, nullptr);
    } else {
        stepped = false;
    }
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderCopy(Renderer, stepped ? StepTexture : Texture, nullptr, &picture);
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
    DrawPicture(width, height);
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

// What the screen shows, as of the last scan-out: the DAC of that frame and the pixels now,
// which a paced program does not touch between its retraces.
void TakeScreenshot()
{
    ShotWanted = false;
    if (!GraphicsModeActive())
        return;
    SnapshotDac(ShotDac);
    SnapshotPixels(ShotPixels);
    SaveScreenshot(Settings.ScreenshotFolder, ShotPixels, ShotDac);
}

// Desktop full screen keeps the display's mode; the pointer has no use over the picture.
void ToggleFullscreen()
{
    bool wanted = !Fullscreen;
    if (SDL_SetWindowFullscreen(Window, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return;
    Fullscreen = wanted;
    SDL_ShowCursor(Fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

// The PC's BIOS lights the keyboard from its lock flags after every lock key; so do we, which
// also brings the host back in step where its states were changed elsewhere.
void ShowLocksAfterPress(uint8_t scanCode, bool extended)
{
    if (LightsOpen && !extended &&
        (scanCode == NumLockCode || scanCode == ScrollLockCode || scanCode == CapsLockCode))
        ShowKeyLights(ReadLockFlags());
}

// The keys that are the platform's; true when the event was one of them.
bool TakePlatformKey(const SDL_KeyboardEvent& key)
{
    bool released = key.type == SDL_KEYUP;
    SDL_Scancode code = key.keysym.scancode;
    if (code == SDL_SCANCODE_PRINTSCREEN) {
        if (!released && !key.repeat)
            ShotWanted = true;
        return true;
    }
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) {
        bool& taken = EnterTaken[code == SDL_SCANCODE_KP_ENTER];
        if (!released && (key.keysym.mod & KMOD_ALT)) {
            if (!key.repeat && !taken)
                ToggleFullscreen();
            taken = true;
            return true;
        }
        if (released && taken) {
            taken = false;
            return true;
        }
        return false;
    }
    if (code != SDL_SCANCODE_UNKNOWN && (int(code) == Settings.NumLockKey || int(code) == Settings.ScrollLockKey)) {
        // As the lock key itself: press and release, the repeats ignored by the interrupt.
        uint8_t lockCode = int(code) == Settings.NumLockKey ? NumLockCode : ScrollLockCode;
        KeyboardInterrupt(lockCode, false, released);
        if (!released && !key.repeat)
            ShowLocksAfterPress(lockCode, false);
        return true;
    }
    return false;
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
        if (TakePlatformKey(event.key))
            break;
        uint8_t scanCode = 0;
        bool extended = false;
        bool released = event.type == SDL_KEYUP;
        if (SdlScancodeToPc(event.key.keysym.scancode, scanCode, extended)) {
            KeyboardInterrupt(scanCode, extended, released);
            if (!released && !event.key.repeat)
                ShowLocksAfterPress(scanCode, extended);
        }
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
        // The wait's whole milliseconds go to the event queue; the last part is slept, so the
        // frame is neither late nor taken early.
        int timeout = int((deadline - now) / 1'000'000);
        if (timeout == 0) {
            HostSleepUntil(deadline);
            continue;
        }
        if (SDL_WaitEventTimeout(&event, timeout))
            HandleEvent(event);
    }
}

uint8_t HostLockFlags()
{
    if (LightsOpen)
        return ReadKeyLights();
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

WindowSize ChooseWindowSize()
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        return DefaultWindowSize(usable.w, usable.h, Settings.SquarePixels);
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return DefaultWindowSize(mode.w, mode.h, Settings.SquarePixels);
    return DefaultWindowSize(0, 0, Settings.SquarePixels);
}

bool OpenDisplay()
{
    // Without a runtime folder no Wayland compositor can be reached, and asking for one only
    // makes the Wayland library complain on standard error.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("XDG_RUNTIME_DIR"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    if (Invisible(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        return false;
    }
    // The windowed size is kept while in full screen, to come back to.
    WindowSize size = ChooseWindowSize();
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (Settings.Fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    Window = SDL_CreateWindow(ProgramName(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.Width, size.Height,
                              flags);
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
    SDL_SetTextureScaleMode(Texture,
                            Settings.Scale == ScaleChoice::Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    StepsPossible = SDL_GetRendererInfo(Renderer, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE);
    Fullscreen = Settings.Fullscreen;
    if (Fullscreen)
        SDL_ShowCursor(SDL_DISABLE);
    LightsOpen = OpenKeyLights(Window);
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

bool RunWindow(const PlatformOptions& options, void (*mainProcedure)())
{
    Settings = options;
    if (!OpenDisplay())
        return false;

    ClockOrigin = MonotonicNs();
    MainThread = std::this_thread::get_id();
    InstallHost(Host{HostNow, HostSleepUntil, nullptr, HostEnterGraphics, HostLeaveGraphics, HostExit, HostLocksWritten});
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
            if (ShotWanted)
                TakeScreenshot();
            next = FrameStart(due + 1) + ScanOutDelayNs;
        }
        HandleEventsUntil(next);
    }
}
