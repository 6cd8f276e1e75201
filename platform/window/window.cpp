// The window backend. The program's main procedure runs on its own thread, the emulated CPU;
// the main thread is the rest of the PC: it takes the host's key events into the keyboard
// interrupt and scans the frame buffer out through the DAC at the VGA's 70 Hz (the CPU-thread
// kit, platform/kit/cpu_thread.h). The CPU thread never calls SDL; it hands its requests
// (show, hide, exit, the lock states it wrote) over through atomics, which the main thread
// looks at on every turn of its loop, at least once per frame. Some keys are the platform's
// own and never reach the keyboard interrupt: Alt+Enter (full screen), Print Screen (a
// screenshot), Ctrl+Alt+R (a recording) and the keys named to stand in for the lock keys.
#include "platform/window/window.h"

#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/kit/cpu_thread.h"
#include "platform/kit/files.h"
#include "platform/kit/run_stats.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/dos.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/vga.h"
#include "platform/window/drawing.h"
#include "platform/window/event_wait.h"
#include "platform/window/key_lights.h"
#include "platform/window/lock_keys.h"
#include "platform/window/scaling.h"
#include "platform/window/screenshot.h"
#include "platform/window/sdl_scancodes.h"
#include "platform/window/window_record.h"

namespace {

// The main thread's alone: the window, its renderer and what it shows.
struct PresenterState {
    WindowSettings Settings;
    SDL_Scancode NumLockKey = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode ScrollLockKey = SDL_SCANCODE_UNKNOWN;
    SDL_Window* Window = nullptr;
    // The largest window the drawing can fill, in the window's units.
    int LargestWidth = 0;
    int LargestHeight = 0;
    bool WindowShown = false;
    bool Fullscreen = false;
    bool LightsOpen = false;
    // The host's lock states when the window opened, given back however the process ends.
    uint8_t LocksAtOpen = 0;
    // What the title says: Pause's hold, and the name of the recording under way.
    bool TitlePaused = false;
    std::string TitleRecording;
    // The Enter of an Alt+Enter: its release is the platform's too.
    bool EnterTaken[2] = {};
    bool ShotWanted = false;
    // The DAC of the last frame scanned out: the last whole palette seen.
    uint8_t Dac[DacBytes] = {};
    uint8_t ShotPixels[FramePixels] = {};
    // The frames last scanned out onto the screen and into the recording.
    uint64_t LastShown = UINT64_MAX;
    uint64_t LastRecorded = UINT64_MAX;
};
PresenterState Presenter;

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by a watcher thread of
// their own, so they end the run in every phase: before the event loop runs at once, during it
// through the main thread's teardown. A main thread that does not get there in time (stuck
// in a display that no longer answers) is not waited for.
struct SignalWatch {
    sigset_t Set;
    sigset_t Before; // the mask found at start, for a headless run after a failed open
    std::atomic<bool> LoopRunning{false};
    std::atomic<int> Caught{0};
};
SignalWatch Signals;

constexpr auto TeardownGrace = std::chrono::seconds(2);

// Ends the process as the signal's default action does, so the parent sees the signal.
[[noreturn]] void DieBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void WatchSignals()
{
    int signal = 0;
    while (sigwait(&Signals.Set, &signal) != 0) {
    }
    if (!Signals.LoopRunning.load(std::memory_order_acquire))
        DieBySignal(signal);
    Signals.Caught.store(signal, std::memory_order_release);
    std::this_thread::sleep_for(TeardownGrace);
    DieBySignal(signal);
}

void StartSignalWatch()
{
    sigemptyset(&Signals.Set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // One ignored at start (nohup, a background job) stays ignored.
        struct sigaction found {};
        if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
            sigaddset(&Signals.Set, signal);
    }
    pthread_sigmask(SIG_BLOCK, &Signals.Set, &Signals.Before);
    std::thread(WatchSignals).detach();
}

[[noreturn]] void TearDownAndExit(int code)
{
    // The host keyboard is the desktop's: after Ctrl-Break or a closed window too, its states
    // go back to what they were, and must be on the keyboard before we go.
    if (Presenter.LightsOpen)
        ShowKeyLights(Presenter.LocksAtOpen);
    FinishKeyLights();
    EndWindowRecording();
    CloseDrawing();
    if (Presenter.Window)
        SDL_DestroyWindow(Presenter.Window);
    // SDL on X11 wakes its own event wait through a second connection; a wake-up still on its
    // way to the window just destroyed comes back there as an error, which SDL_Quit would read
    // and Xlib would answer by ending the process with code 1 in place of ours. The X server
    // frees everything else of ours when the process ends.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0)
        SDL_Quit();
    std::fflush(stdout);
    if (int signal = Signals.Caught.load(std::memory_order_acquire); signal != 0)
        DieBySignal(signal);
    _exit(code);
}

void ApplyVisibilityWish()
{
    bool shown = false;
    uint32_t sequence = 0;
    CpuWishes& wishes = CpuThreadWishes();
    if (!TakeVisibilityWish(wishes, shown, sequence))
        return;
    if (shown && !Presenter.WindowShown) {
        SDL_ShowWindow(Presenter.Window);
        SDL_RaiseWindow(Presenter.Window);
    }
    if (!shown && Presenter.WindowShown)
        SDL_HideWindow(Presenter.Window);
    Presenter.WindowShown = shown;
    MarkVisibilityDone(wishes, sequence);
}

// The title tells what nothing else on the screen can: the recording under way and that Pause
// holds the PC. One writer for both, so neither takes the other away.
void ShowStateInTitle()
{
    static const std::string none;
    bool paused = PcPaused();
    const std::string& recording = Recording() ? RecordingPath() : none;
    if (paused == Presenter.TitlePaused && recording == Presenter.TitleRecording)
        return;
    Presenter.TitlePaused = paused;
    Presenter.TitleRecording = recording;
    std::string title = ProgramName();
    if (!recording.empty()) {
        size_t slash = recording.rfind('/');
        title += " - recording " + (slash == std::string::npos ? recording : recording.substr(slash + 1));
    }
    if (paused)
        title += " (paused: the next key goes on)";
    SDL_SetWindowTitle(Presenter.Window, title.c_str());
}

void ServiceCpuWishes()
{
    // The exit wish first: the lock states written before it are then seen too.
    CpuWishes& wishes = CpuThreadWishes();
    int code = wishes.Exit.load(std::memory_order_acquire);
    int lights = wishes.Lights.exchange(-1, std::memory_order_acquire);
    if (lights >= 0 && Presenter.LightsOpen)
        ShowKeyLights(uint8_t(lights));
    if (code >= 0 || Signals.Caught.load(std::memory_order_acquire) != 0)
        TearDownAndExit(code);
    ApplyVisibilityWish();
    ShowStateInTitle();
}

// A window made larger than the renderer can draw (a driver asked to may end the process) is
// brought back to that size before anything is drawn into it; false until it is. The size is
// SDL's as of the last pump of events, which runs whenever the display has sent something.
bool WindowWithinLimit()
{
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(Presenter.Window, &width, &height);
    if (width <= Presenter.LargestWidth && height <= Presenter.LargestHeight)
        return true;
    if (!Presenter.Fullscreen)
        SDL_SetWindowSize(Presenter.Window, SDL_min(width, Presenter.LargestWidth),
                          SDL_min(height, Presenter.LargestHeight));
    return false;
}

void ScanOut()
{
    if (!WindowWithinLimit())
        return;
    SnapshotDac(Presenter.Dac);
    DrawFrame(Presenter.Dac);
    if (StatsWanted)
        CountPresentedFrame(HostNow());
}

bool PictureOnScreen()
{
    if (!Presenter.WindowShown || !GraphicsModeActive())
        return false;
    uint32_t flags = SDL_GetWindowFlags(Presenter.Window);
    return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

// What the screen shows, as of the last scan-out: the DAC of that frame and the pixels now,
// which a paced program does not touch between its retraces.
void TakeScreenshot()
{
    Presenter.ShotWanted = false;
    if (!GraphicsModeActive())
        return;
    SnapshotDac(Presenter.Dac);
    SnapshotPixels(Presenter.ShotPixels);
    SaveScreenshot(Presenter.Settings.ScreenshotFolder, Presenter.ShotPixels, Presenter.Dac);
}

// Desktop full screen keeps the display's mode; the pointer has no use over the picture.
void ToggleFullscreen()
{
    bool wanted = !Presenter.Fullscreen;
    if (SDL_SetWindowFullscreen(Presenter.Window, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return;
    Presenter.Fullscreen = wanted;
    SDL_ShowCursor(Presenter.Fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

// The PC's BIOS lights the keyboard from its lock flags after every lock key; so do we, which
// also brings the host back in step where its states were changed elsewhere.
void ShowLocksAfterPress(uint8_t scanCode, bool extended)
{
    if (Presenter.LightsOpen && !extended &&
        (scanCode == NumLockCode || scanCode == ScrollLockCode || scanCode == CapsLockCode))
        ShowKeyLights(ReadLockFlags());
}

// The keys that are the platform's; true when the event was one of them.
bool TakePlatformKey(const SDL_KeyboardEvent& key)
{
    bool released = key.type == SDL_KEYUP;
    SDL_Scancode code = key.keysym.scancode;
    if (TakeRecordKey(key))
        return true;
    if (code == SDL_SCANCODE_PRINTSCREEN) {
        if (!released && !key.repeat)
            Presenter.ShotWanted = true;
        return true;
    }
    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) {
        bool& taken = Presenter.EnterTaken[code == SDL_SCANCODE_KP_ENTER];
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
    if (code != SDL_SCANCODE_UNKNOWN && (code == Presenter.NumLockKey || code == Presenter.ScrollLockKey)) {
        // As the lock key itself: press and release, the repeats ignored by the interrupt.
        uint8_t lockCode = code == Presenter.NumLockKey ? NumLockCode : ScrollLockCode;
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
        RedrawWhole();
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

// Waits for host events until the deadline, handling each as it comes: a frame without events
// is one wake-up at the deadline, and SDL's pump runs only when there is something to pump.
void HandleEventsUntil(uint64_t deadline)
{
    for (;;) {
        if (HostEventsPending()) {
            SDL_Event event;
            while (SDL_PollEvent(&event))
                HandleEvent(event);
            MarkEventsPumped();
        }
        ServiceCpuWishes();
        if (HostNow() >= deadline)
            return;
        WaitForHostEvents(deadline);
    }
}

uint8_t HostLockFlags()
{
    if (Presenter.LightsOpen)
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
        return DefaultWindowSize(usable.w, usable.h, Presenter.Settings.SquarePixels);
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return DefaultWindowSize(mode.w, mode.h, Presenter.Settings.SquarePixels);
    return DefaultWindowSize(0, 0, Presenter.Settings.SquarePixels);
}

// The drawing's largest picture bounds the window (drawing.h); a renderer that names none is
// held to what X's drawing of large windows survives.
void SetLargestWindow()
{
    constexpr int Unnamed = 16384;
    int pixelsWide = 0;
    int pixelsHigh = 0;
    LargestDrawing(pixelsWide, pixelsHigh);
    if (pixelsWide <= 0)
        pixelsWide = Unnamed;
    if (pixelsHigh <= 0)
        pixelsHigh = Unnamed;
    // On high-DPI screens a window unit is more than one pixel.
    int width = 0;
    int height = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetWindowSize(Presenter.Window, &width, &height);
    if (!DrawingOutputSize(outputWidth, outputHeight) || width <= 0 ||
        height <= 0 || outputWidth < width || outputHeight < height) {
        outputWidth = width;
        outputHeight = height;
    }
    Presenter.LargestWidth = int(int64_t(pixelsWide) * SDL_max(width, 1) / SDL_max(outputWidth, 1));
    Presenter.LargestHeight = int(int64_t(pixelsHigh) * SDL_max(height, 1) / SDL_max(outputHeight, 1));
    SDL_SetWindowMaximumSize(Presenter.Window, Presenter.LargestWidth, Presenter.LargestHeight);
}

bool OpenDisplay()
{
    // Without a runtime folder no Wayland compositor can be reached, and asking for one only
    // makes the Wayland library complain on standard error.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("XDG_RUNTIME_DIR"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    // The signals are ours (StartSignalWatch); SDL's own handlers would only queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    if (Invisible(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        return false;
    }
    // The windowed size is kept while in full screen, to come back to.
    WindowSize size = ChooseWindowSize();
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (Presenter.Settings.Fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    Presenter.Window = SDL_CreateWindow(ProgramName(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.Width, size.Height,
                              flags);
    if (!Presenter.Window) {
        SDL_Quit();
        return false;
    }
    if (!OpenDrawing(Presenter.Window, Presenter.Settings)) {
        SDL_DestroyWindow(Presenter.Window);
        Presenter.Window = nullptr;
        SDL_Quit();
        return false;
    }
    if (StatsWanted)
        SetStatsDrawing(DrawingPath(), DrawingRenderer());
    SetLargestWindow();
    Presenter.Fullscreen = Presenter.Settings.Fullscreen;
    if (Presenter.Fullscreen)
        SDL_ShowCursor(SDL_DISABLE);
    Presenter.LightsOpen = OpenKeyLights(Presenter.Window);
    // Keys go to the emulated keyboard as scan codes; the host's text input would only add an
    // input method between the key and the interrupt.
    SDL_StopTextInput();
    return true;
}

// The VGA scans a frame out once per frame, onto the screen while the picture is there, into
// the recording whether or not the window shows it.
void ScanOutDue(uint64_t due)
{
    if (due != Presenter.LastShown && PictureOnScreen()) {
        ScanOut();
        Presenter.LastShown = due;
    }
    if (due != Presenter.LastRecorded) {
        RecordScannedFrame(due);
        Presenter.LastRecorded = due;
    }
    if (Presenter.ShotWanted)
        TakeScreenshot();
}

} // namespace

std::string CheckWindowSettings(const WindowSettings& settings)
{
    SDL_Scancode num = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode scroll = SDL_SCANCODE_UNKNOWN;
    if (auto error = ResolveLockKey(settings.NumLockKey, num); !error.empty())
        return error;
    if (auto error = ResolveLockKey(settings.ScrollLockKey, scroll); !error.empty())
        return error;
    if (num != SDL_SCANCODE_UNKNOWN && num == scroll)
        return "--lock-keys: one key cannot stand in for both Num Lock and Scroll Lock";
    return {};
}

bool RunWindow(const WindowSettings& settings, const RecordSettings& record, void (*mainProcedure)())
{
    Presenter.Settings = settings;
    ResolveLockKey(settings.NumLockKey, Presenter.NumLockKey);
    ResolveLockKey(settings.ScrollLockKey, Presenter.ScrollLockKey);
    StartSignalWatch();
    if (!OpenDisplay()) {
        pthread_sigmask(SIG_SETMASK, &Signals.Before, nullptr);
        return false;
    }
    OpenEventWait(Presenter.Window);
    if (StatsWanted)
        SetStatsFramebuffer(DrawingFramebuffer());
    if (!settings.ScreenshotFolder.empty()) {
        if (std::string error = PrepareOutputFolder(settings.ScreenshotFolder, "screenshot folder"); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", ProgramName(), error.c_str());
            TearDownAndExit(2);
        }
    }
    PrepareWindowRecording(record, settings.ScreenshotFolder);

    StartRunClock();
    // The emulated toggles start as the host's, so what a program saves and gives back are the
    // real states.
    Presenter.LocksAtOpen = HostLockFlags();
    SetLockFlags(Presenter.LocksAtOpen);
    Signals.LoopRunning.store(true, std::memory_order_release);
    CpuThreadBackend backend;
    backend.TearDownAndExit = TearDownAndExit;
    backend.ServiceWishes = ServiceCpuWishes;
    backend.ScanOutDue = ScanOutDue;
    backend.HandleEventsUntil = HandleEventsUntil;
    backend.LockWritesWanted = true;
    RunCpuThread(backend, mainProcedure);
}
