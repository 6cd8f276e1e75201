// The window backend. The program's main procedure runs on its own thread, the emulated CPU;
// the main thread is the rest of the PC: it takes the host's key events into the keyboard
// interrupt and scans the frame buffer out through the DAC at the VGA's 70 Hz (the CPU-thread
// kit, platform/kit/cpu_thread.h). The CPU thread never calls SDL; it hands its requests
// (show, hide, exit, the lock states it wrote) over through atomics, which the main thread
// looks at on every turn of its loop, at least once per frame. Some keys are the platform's
// own and never reach the keyboard interrupt: the keys of full screen, a screenshot and a
// recording (Alt+Enter, Print Screen and Ctrl+Alt+R unless the settings name others) and the
// keys named to stand in for the lock keys.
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
#include "platform/kit/end_signals.h"
#include "platform/kit/files.h"
#include "platform/kit/run_stats.h"
#include "platform/kit/state_words.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/dos.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/vga.h"
#include "platform/window/drawing.h"
#include "platform/window/given_window.h"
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
    WindowKeys Keys; // the record key's is window_record's
    SDL_Window* Window = nullptr;
    // The window is another program's (Settings.Target): drawn into as it is, never shown,
    // hidden, resized, retitled, made full screen or destroyed from here.
    bool Given = false;
    // The largest window the drawing can fill, in the window's units.
    int LargestWidth = 0;
    int LargestHeight = 0;
    bool WindowShown = false;
    bool Fullscreen = false;
    bool LightsOpen = false;
    // Why the host's lock states cannot be set from here, said once when a program first writes
    // its own.
    std::string LightsRefused;
    bool LightsRefusalSaid = false;
    // The host's lock states when the window opened, given back however the process ends.
    uint8_t LocksAtOpen = 0;
    // What the title says: Pause's hold, the name of the recording under way, and the lock
    // states that stop the rotation and the drawing while the picture is shown.
    bool TitlePaused = false;
    std::string TitleRecording;
    uint8_t TitleStops = 0;
    bool ShotWanted = false;
    // The DAC of the last frame scanned out: the last whole palette seen.
    uint8_t Dac[DacBytes] = {};
    uint8_t ShotPixels[FramePixels] = {};
    // The frames last scanned out onto the screen and into the recording.
    uint64_t LastShown = UINT64_MAX;
    uint64_t LastRecorded = UINT64_MAX;
    // The code of the exit under way, for a display that goes away during the teardown.
    int ExitingWith = -1;
};
PresenterState Presenter;

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by a watcher thread of
// their own, so they end the run in every phase: before the event loop runs at once, during it
// through the main thread's teardown. A main thread that does not get there in time (stuck
// in a display that no longer answers) is not waited for.
struct SignalWatch {
    std::atomic<bool> LoopRunning{false};
    std::atomic<int> Caught{0};
};
SignalWatch Signals;

constexpr auto TeardownGrace = std::chrono::seconds(2);

// The watcher's thread: before the event loop runs, the end at once; during it, through the main
// thread's teardown, which is not waited for beyond the grace.
void TakeSignal(int signal)
{
    if (!Signals.LoopRunning.load(std::memory_order_acquire))
        DieBySignal(signal);
    Signals.Caught.store(signal, std::memory_order_release);
    std::this_thread::sleep_for(TeardownGrace);
    DieBySignal(signal);
}

[[noreturn]] void TearDownAndExit(int code)
{
    Presenter.ExitingWith = code;
    // The host keyboard is the desktop's: after Ctrl-Break or a closed window too, its states
    // go back to what they were, and must be on the keyboard before we go.
    if (Presenter.LightsOpen)
        ShowKeyLights(Presenter.LocksAtOpen);
    FinishKeyLights();
    EndWindowRecording();
    CloseDrawing();
    if (Presenter.Given)
        ReleaseGivenWindow();
    else if (Presenter.Window)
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

// The X server went away (killed, its session ended): as a closed window, code 255. Nothing
// can reach the display any more, so the keyboard's lock states stay as the program left them.
[[noreturn]] void LoseDisplay()
{
    std::fprintf(stderr, "%s: the display went away%s\n", ProgramName(),
                 Presenter.LightsOpen ? "; the keyboard's lock states could not be given back" : "");
    EndWindowRecording();
    std::fflush(stdout);
    if (int signal = Signals.Caught.load(std::memory_order_acquire); signal != 0)
        DieBySignal(signal);
    _exit(Presenter.ExitingWith >= 0 ? Presenter.ExitingWith : 255);
}

// The emulated lock states switch all the same; the program's user hears once why the
// keyboard's lights do not follow them.
void SayLightsLeftAlone()
{
    if (Presenter.LightsRefusalSaid)
        return;
    Presenter.LightsRefusalSaid = true;
    std::fprintf(stderr,
                 "%s: the keyboard's lock lights are left alone: %s; the program's Num Lock and Scroll Lock "
                 "still switch\n",
                 ProgramName(), Presenter.LightsRefused.c_str());
}

void ApplyVisibilityWish()
{
    bool shown = false;
    uint32_t sequence = 0;
    CpuWishes& wishes = CpuThreadWishes();
    if (!TakeVisibilityWish(wishes, shown, sequence))
        return;
    if (Presenter.Given) {
        if (shown)
            RedrawWhole();
    } else if (shown && !Presenter.WindowShown) {
        SDL_ShowWindow(Presenter.Window);
        SDL_RaiseWindow(Presenter.Window);
    } else if (!shown && Presenter.WindowShown) {
        SDL_HideWindow(Presenter.Window);
    }
    Presenter.WindowShown = shown;
    MarkVisibilityDone(wishes, sequence);
}

// The title tells what nothing else on the screen can: the recording under way, that the
// rotation or the drawing is stopped (a still picture is otherwise a hung one) and that Pause
// holds the PC. One writer for them all, so none takes another away.
void ShowStateInTitle()
{
    static const std::string none;
    if (Presenter.Given)
        return;
    bool paused = PcPaused();
    const std::string& recording = Recording() ? RecordingPath() : none;
    uint8_t stops = GraphicsModeActive() ? uint8_t(ReadLockFlags() & (NumLockBit | ScrollLockBit)) : 0;
    if (paused == Presenter.TitlePaused && recording == Presenter.TitleRecording && stops == Presenter.TitleStops)
        return;
    Presenter.TitlePaused = paused;
    Presenter.TitleRecording = recording;
    Presenter.TitleStops = stops;
    std::string title = ProgramName();
    if (std::string words = RunStateWords(recording, stops); !words.empty())
        title += " - " + words;
    if (paused)
        title += " (" + std::string(PausedWords) + ")";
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
    else if (lights >= 0 && !Presenter.LightsRefused.empty())
        SayLightsLeftAlone();
    if (code >= 0 || Signals.Caught.load(std::memory_order_acquire) != 0)
        TearDownAndExit(code);
    // A given window that has gone is closed, as far as the run is concerned.
    if (Presenter.Given && GivenWindowLost())
        TearDownAndExit(255);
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
    if (!Presenter.Fullscreen && !Presenter.Given)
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
    if (Presenter.Given)
        return;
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

// The keys that are the platform's; true when the event was one of them. Each host key has
// one use (ResolveWindowKeys), so the order of the questions does not matter.
bool TakePlatformKey(const SDL_KeyboardEvent& key)
{
    bool released = key.type == SDL_KEYUP;
    SDL_Scancode code = key.keysym.scancode;
    if (TakeRecordKey(key))
        return true;
    if (WindowKeyEvent event = TakeWindowKey(Presenter.Keys.Screenshot, key); event != WindowKeyEvent::NotMine) {
        Presenter.ShotWanted = Presenter.ShotWanted || event == WindowKeyEvent::Act;
        return true;
    }
    if (WindowKeyEvent event = TakeWindowKey(Presenter.Keys.Fullscreen, key); event != WindowKeyEvent::NotMine) {
        if (event == WindowKeyEvent::Act)
            ToggleFullscreen();
        return true;
    }
    SDL_Scancode num = Presenter.Keys.NumLock;
    SDL_Scancode scroll = Presenter.Keys.ScrollLock;
    if (code != SDL_SCANCODE_UNKNOWN && (code == num || code == scroll)) {
        // As the lock key itself: press and release, the repeats ignored by the interrupt.
        uint8_t lockCode = code == num ? NumLockCode : ScrollLockCode;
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
    case SDL_SYSWMEVENT:
        if (GivenWindowEnded(event))
            HostExit(255);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A held key's repeats reach the interrupt as further make codes, as the PC's
        // typematic sends them. A screensaver run's keys are the saver's.
        if (Presenter.Settings.Saver || TakePlatformKey(event.key))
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
    if (!Presenter.Given)
        SDL_SetWindowMaximumSize(Presenter.Window, Presenter.LargestWidth, Presenter.LargestHeight);
}

// The window another program owns: found through Xlib first, then adopted by SDL. Why the
// picture cannot go there, or empty.
std::string OpenGivenWindow()
{
    const WindowSettings& settings = Presenter.Settings;
    uint64_t id = settings.GivenWindow;
    if (std::string why = FindGivenWindow(settings.Target == WindowTarget::Root, id); !why.empty())
        return why;
    std::string named = "window " + WindowIdText(id);
    // The id is an X window's, whatever SDL_VIDEODRIVER names.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Asked for the GPU, SDL makes the window's OpenGL ready as it adopts it; a renderer would
    // otherwise set the window up anew (showing it, setting its title).
    if (settings.Render == RenderChoice::Gpu)
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return std::string("SDL cannot open the X display: ") + SDL_GetError();
    // Accepting drops would mark the window as a drop target, a property on another's window.
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_DISABLE);
    ExpectGivenWindow(id);
    Presenter.Window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(uintptr_t(id)));
    if (GivenWindowLost())
        return named + " went away as the program started";
    if (!Presenter.Window)
        return "SDL cannot take " + named + ": " + SDL_GetError();
    if (!WatchGivenWindow(Presenter.Window, !settings.Saver))
        return "SDL does not take " + named + " as an X window";
    // The CPU into the window's surface, unless the GPU is asked for: see the hint above.
    WindowSettings drawing = settings;
    if (drawing.Render == RenderChoice::Automatic)
        drawing.Render = RenderChoice::Surface;
    if (!OpenDrawing(Presenter.Window, drawing))
        return "neither the window's surface nor an SDL renderer can draw into " + named + ": " + SDL_GetError();
    if (StatsWanted)
        SetStatsDrawing(DrawingPath(), DrawingRenderer());
    SetLargestWindow();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(Presenter.Window, &width, &height);
    if (width > Presenter.LargestWidth || height > Presenter.LargestHeight)
        return named + " is " + std::to_string(width) + " x " + std::to_string(height) + ", larger than the " +
               std::to_string(Presenter.LargestWidth) + " x " + std::to_string(Presenter.LargestHeight) +
               " that the drawing fills";
    // The root window's cursor would stay empty after the run: it is the desktop's.
    if (settings.Saver && settings.Target != WindowTarget::Root)
        HideGivenWindowPointer();
    if (!settings.Saver) {
        Presenter.LightsRefused = OpenKeyLights(Presenter.Window);
        Presenter.LightsOpen = Presenter.LightsRefused.empty();
    }
    SDL_StopTextInput();
    return {};
}

bool OpenDisplay()
{
    if (Presenter.Given) {
        if (std::string why = OpenGivenWindow(); !why.empty()) {
            std::fprintf(stderr, "%s: %s\n", ProgramName(), why.c_str());
            TearDownAndExit(2);
        }
        return true;
    }
    // Without a runtime folder no Wayland compositor can be reached, and asking for one only
    // makes the Wayland library complain on standard error.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("XDG_RUNTIME_DIR"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    // The signals are ours (WatchEndSignals); SDL's own handlers would only queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    if (Invisible(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        return false;
    }
    WatchDisplayLoss(LoseDisplay);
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
    Presenter.LightsRefused = OpenKeyLights(Presenter.Window);
    Presenter.LightsOpen = Presenter.LightsRefused.empty();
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
    WindowKeys keys;
    return ResolveWindowKeys(settings, keys);
}

bool RunWindow(const WindowSettings& settings, const RecordSettings& record, void (*mainProcedure)())
{
    Presenter.Settings = settings;
    Presenter.Given = settings.Target != WindowTarget::Own;
    // The monitor was 4:3, whatever the pixels.
    if (settings.Look == LookChoice::Crt)
        Presenter.Settings.SquarePixels = false;
    ResolveWindowKeys(settings, Presenter.Keys);
    WatchEndSignals(TakeSignal);
    if (!OpenDisplay()) {
        HandOverEndSignals();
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
    PrepareWindowRecording(record, settings.ScreenshotFolder, Presenter.Keys.Record);

    StartRunClock();
    // The emulated toggles start as the host's, so what a program saves and gives back are the
    // real states; a screensaver run's start off, as at the PC's power-on, and stay the PC's.
    Presenter.LocksAtOpen = settings.Saver ? 0 : HostLockFlags();
    SetLockFlags(Presenter.LocksAtOpen);
    Signals.LoopRunning.store(true, std::memory_order_release);
    CpuThreadBackend backend;
    backend.TearDownAndExit = TearDownAndExit;
    backend.ServiceWishes = ServiceCpuWishes;
    backend.ScanOutDue = ScanOutDue;
    backend.HandleEventsUntil = HandleEventsUntil;
    backend.LockWritesWanted = !settings.Saver;
    RunCpuThread(backend, mainProcedure);
}
