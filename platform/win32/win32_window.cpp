// The window backend on Windows: a Win32 window drawn with GDI. The program's main procedure
// runs on the emulated CPU's thread, the main thread is the rest of the PC (the CPU-thread kit,
// platform/kit/cpu_thread.h): it takes the window's key messages into the keyboard interrupt
// and scans the frame buffer out at 70 Hz, waiting for messages and the next frame together on
// a high-resolution waitable timer (on a window timer while Windows moves or sizes the window
// in a loop of its own). The picture is the frame buffer as an 8-bit DIB whose
// colour table is the DAC, stretched by GDI (nearest, integer), or the CPU's scaling of it into
// a 32-bit DIB section (sharp, smooth). The platform's own keys are the SDL window's: Alt+Enter
// (full screen: a borderless window over the monitor), Print Screen, Ctrl+Alt+R and the keys
// named to stand in for the lock keys. A program started without a console shows its closing
// text in the window, as the PC's text screen, until a key or the window's close.
#include "platform/window/window.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kit/cpu_thread.h"
#include "platform/kit/end_signals.h"
#include "platform/kit/files.h"
#include "platform/kit/host_clock.h"
#include "platform/kit/process_start.h"
#include "platform/kit/run_stats.h"
#include "platform/kit/state_words.h"
#include "platform/kit/windows_timer.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/vga.h"
#include "platform/win32/win32_keys.h"
#include "platform/win32/win32_lights.h"
#include "platform/win32/win32_saver.h"
#include "platform/window/frame_convert.h"
#include "platform/window/picture_scaler.h"
#include "platform/window/scaling.h"
#include "platform/window/screenshot.h"
#include "platform/window/text_screen.h"
#include "platform/window/window_recording.h"

namespace {

constexpr wchar_t WindowClass[] = L"velorin-window";
// Sent by the CPU thread's console writes, so that the text screen is drawn again.
constexpr UINT TextWritten = WM_APP + 1;
constexpr DWORD WindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD FullscreenStyle = WS_POPUP;

// The 8-bit DIB: its header and the DAC as its colour table.
struct IndexedBitmap {
    BITMAPINFOHEADER Header;
    RGBQUAD Colours[256];
};

// The main thread's alone: the window and what it shows.
struct PresenterState {
    WindowSettings Settings;
    WindowsKeys Keys;
    HWND Window = nullptr;
    HANDLE Timer = nullptr;
    uint64_t ClockOrigin = 0; // MonotonicNs() at HostNow() 0
    bool WindowShown = false;
    bool Fullscreen = false;
    WINDOWPLACEMENT Windowed{}; // where the window was before full screen
    // The host's lock states when the window opened, given back however the process ends.
    uint8_t LocksAtOpen = 0;
    // What the title says: Pause's hold, and the name of the recording under way.
    bool TitlePaused = false;
    std::string TitleRecording;
    uint8_t TitleStops = 0;
    bool SnapshotDown = false; // Print Screen's press was seen
    bool ShotWanted = false;
    // The keys down on the PC's keyboard, released when the window loses the keyboard.
    bool Down[2][128] = {};
    // The closing text in the window: wanted where standard output was closed at start.
    bool TextInWindow = false;
    bool ShowingText = false;
    bool Ending = false; // the program has ended: the text stays until a key
    bool EndingDone = false;
    bool Closed = false; // the window was closed
    int ModalLoops = 0;  // Windows' own loops under way: the window's move or size, a menu
    // A screensaver's run: the pointer's first place over the window, which a move beyond
    // SaverMoveSlack pixels from ends the run.
    bool PointerSeen = false;
    POINT PointerAt{};
    uint8_t Dac[DacBytes] = {};
    uint8_t Pixels[FramePixels] = {};
    uint8_t ShotPixels[FramePixels] = {};
    ScalePlan Plan;
    IndexedBitmap Indexed{};
    // The CPU's scaling draws into this DIB section, of the picture's size.
    HDC SectionDc = nullptr;
    HBITMAP Section = nullptr;
    HGDIOBJ SectionBefore = nullptr;
    void* SectionBits = nullptr;
    int SectionWidth = 0;
    int SectionHeight = 0;
    // The frames last scanned out onto the screen and into the recording.
    uint64_t LastShown = UINT64_MAX;
    uint64_t LastRecorded = UINT64_MAX;
};
PresenterState Presenter;

// The text screen, written by the CPU thread's console, read by the main thread's painting.
struct WindowText {
    std::mutex Lock;
    TextScreen Screen;
};
WindowText Text;

// A console's Ctrl+C, Ctrl+Break or close (end_signals.h), taken on the watcher's thread: the
// main thread tears down on its next turn and ends by the signal. One that does not get there
// in time is not waited for.
std::atomic<int> Caught{0};
std::atomic<bool> LoopRunning{false};
constexpr auto TeardownGrace = std::chrono::seconds(2);
// The pointer's jitter that a full-screen screensaver lets pass.
constexpr int SaverMoveSlack = 4;

bool SaverRunning() { return Saver.Kind != SaverKind::None; }

std::wstring Wide(const std::string& text)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

void WriteToWindowText(const char* bytes, size_t count)
{
    {
        std::lock_guard lock(Text.Lock);
        WriteToTextScreen(Text.Screen, bytes, count);
    }
    PostMessageW(Presenter.Window, TextWritten, 0, 0);
}

bool AnyTextWritten()
{
    std::lock_guard lock(Text.Lock);
    return Text.Screen.Written;
}

void TakeSignal(int signal)
{
    if (!LoopRunning.load(std::memory_order_acquire))
        DieBySignal(signal);
    Caught.store(signal, std::memory_order_release);
    PostMessageW(Presenter.Window, WM_NULL, 0, 0);
    std::this_thread::sleep_for(TeardownGrace);
    DieBySignal(signal);
}

// --- drawing -------------------------------------------------------------------------------

RECT ClientRect()
{
    RECT client{};
    GetClientRect(Presenter.Window, &client);
    return client;
}

void FillBlack(HDC dc, int x0, int y0, int x1, int y1)
{
    if (x1 > x0 && y1 > y0)
        PatBlt(dc, x0, y0, x1 - x0, y1 - y0, BLACKNESS);
}

// Black around the rectangle at x, y of width by height, inside the client.
void FillAround(HDC dc, const RECT& client, int x, int y, int width, int height)
{
    FillBlack(dc, 0, 0, client.right, y);
    FillBlack(dc, 0, y + height, client.right, client.bottom);
    FillBlack(dc, 0, y, x, y + height);
    FillBlack(dc, x + width, y, client.right, y + height);
}

bool PrepareSection(HDC dc, int width, int height)
{
    if (Presenter.Section && Presenter.SectionWidth == width && Presenter.SectionHeight == height)
        return true;
    if (Presenter.Section) {
        SelectObject(Presenter.SectionDc, Presenter.SectionBefore);
        DeleteObject(Presenter.Section);
        Presenter.Section = nullptr;
    }
    if (!Presenter.SectionDc)
        Presenter.SectionDc = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    Presenter.Section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &Presenter.SectionBits, nullptr, 0);
    if (!Presenter.Section || !Presenter.SectionDc)
        return false;
    Presenter.SectionBefore = SelectObject(Presenter.SectionDc, Presenter.Section);
    Presenter.SectionWidth = width;
    Presenter.SectionHeight = height;
    return true;
}

// The frame buffer through the DAC as it stands (Presenter.Dac), into the window's layout.
void DrawPicture(HDC dc)
{
    RECT client = ClientRect();
    PictureLayout layout =
        LayOutPicture(client.right, client.bottom, Presenter.Settings.Scale, Presenter.Settings.SquarePixels);
    FillAround(dc, client, layout.X, layout.Y, layout.Width, layout.Height);
    if (layout.Width <= 0 || layout.Height <= 0)
        return;
    ScaleChoice scale = Presenter.Settings.Scale;
    // The CPU's pass draws the sharp and smooth scalings, and the CRT look on every scaling.
    bool cpuPass =
        scale == ScaleChoice::Sharp || scale == ScaleChoice::Smooth || Presenter.Settings.Look == LookChoice::Crt;
    if (cpuPass && PrepareSection(dc, layout.Width, layout.Height)) {
        uint32_t colours[256];
        BuildArgbColours(Presenter.Dac, colours);
        PlanScaling(scale, layout.Width, layout.Height, Presenter.Plan, Presenter.Settings.Look);
        // The DIB section's rows are 4 bytes a pixel with no padding; its pixels are the
        // texels' 0xAARRGGBB, the blue byte first.
        ScaleFrameBuffer(colours, Presenter.Plan, Presenter.SectionBits, layout.Width * 4);
        GdiFlush();
        BitBlt(dc, layout.X, layout.Y, layout.Width, layout.Height, Presenter.SectionDc, 0, 0, SRCCOPY);
        return;
    }
    for (int k = 0; k < 256; ++k)
        Presenter.Indexed.Colours[k] = {ExpandIntensity(Presenter.Dac[3 * k + 2]),
                                        ExpandIntensity(Presenter.Dac[3 * k + 1]),
                                        ExpandIntensity(Presenter.Dac[3 * k]), 0};
    SnapshotPixels(Presenter.Pixels);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, layout.X, layout.Y, layout.Width, layout.Height, 0, 0, ScreenWidth, ScreenHeight,
                  Presenter.Pixels, reinterpret_cast<const BITMAPINFO*>(&Presenter.Indexed), DIB_RGB_COLORS, SRCCOPY);
}

// The text screen as the PC's 80 x 25 cells at 4:3, in a fixed-pitch font and the text modes'
// 16 colours.
void DrawText(HDC dc)
{
    RECT client = ClientRect();
    PictureLayout area = LayOutPicture(client.right, client.bottom, ScaleChoice::Nearest, false);
    int cellWidth = area.Width / TextColumns;
    int cellHeight = area.Height / TextRows;
    if (cellWidth < 1 || cellHeight < 1) {
        FillBlack(dc, 0, 0, client.right, client.bottom);
        return;
    }
    int x0 = (client.right - cellWidth * TextColumns) / 2;
    int y0 = (client.bottom - cellHeight * TextRows) / 2;
    FillAround(dc, client, x0, y0, cellWidth * TextColumns, cellHeight * TextRows);
    TextScreen screen;
    {
        std::lock_guard lock(Text.Lock);
        screen = Text.Screen;
    }
    HFONT font =
        CreateFontW(-cellHeight, cellWidth, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    HGDIOBJ before = SelectObject(dc, font);
    INT advances[TextColumns];
    for (INT& advance : advances)
        advance = cellWidth;
    for (int row = 0; row < TextRows; ++row) {
        const TextCell* cells = screen.Cells[row];
        for (int start = 0; start < TextColumns;) {
            int end = start;
            while (end < TextColumns && cells[end].Attribute == cells[start].Attribute)
                ++end;
            char bytes[TextColumns];
            for (int k = start; k < end; ++k)
                bytes[k - start] = char(cells[k].Character);
            wchar_t characters[TextColumns];
            int count = MultiByteToWideChar(437, 0, bytes, end - start, characters, TextColumns);
            uint8_t attribute = cells[start].Attribute;
            uint32_t foreground = TextModeColour(attribute & 15);
            uint32_t background = TextModeColour((attribute >> 4) & 7);
            SetTextColor(dc, RGB(foreground >> 16, (foreground >> 8) & 0xFF, foreground & 0xFF));
            SetBkColor(dc, RGB(background >> 16, (background >> 8) & 0xFF, background & 0xFF));
            RECT cellsRect{x0 + start * cellWidth, y0 + row * cellHeight, x0 + end * cellWidth,
                           y0 + (row + 1) * cellHeight};
            ExtTextOutW(dc, cellsRect.left, cellsRect.top, ETO_OPAQUE | ETO_CLIPPED, &cellsRect, characters,
                        UINT(count > 0 ? count : 0), advances);
            start = end;
        }
    }
    SelectObject(dc, before);
    DeleteObject(font);
}

void Paint(HDC dc)
{
    if (Presenter.ShowingText)
        DrawText(dc);
    else if (GraphicsModeActive())
        DrawPicture(dc);
    else {
        RECT client = ClientRect();
        FillBlack(dc, 0, 0, client.right, client.bottom);
    }
}

bool PictureOnScreen()
{
    return Presenter.WindowShown && !Presenter.ShowingText && GraphicsModeActive() && !IsIconic(Presenter.Window);
}

void ScanOut()
{
    SnapshotDac(Presenter.Dac);
    HDC dc = GetDC(Presenter.Window);
    DrawPicture(dc);
    ReleaseDC(Presenter.Window, dc);
    if (StatsWanted)
        CountPresentedFrame(HostNow());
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

// Windows runs a loop of its own inside DefWindowProc while the window is moved or sized and
// while a menu is open, and the main loop waits meanwhile: a timer takes its turns then, each
// at the next frame's scan-out time. The closing text needs none: its painting is WM_PAINT's.
constexpr UINT_PTR ModalLoopTimer = 1;

void TakeTurnInModalLoop()
{
    if (Presenter.Ending) {
        KillTimer(Presenter.Window, ModalLoopTimer);
        return;
    }
    uint64_t next = TakeMainLoopTurn();
    uint64_t now = HostNow();
    uint64_t wait = next > now ? (next - now + 999'999) / 1'000'000 : 0;
    SetTimer(Presenter.Window, ModalLoopTimer, wait < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : UINT(wait), nullptr);
}

// --- the window ----------------------------------------------------------------------------

// A borderless window over the whole monitor, and back to the window as it was.
void ToggleFullscreen()
{
    HWND window = Presenter.Window;
    if (!Presenter.Fullscreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        Presenter.Windowed.length = sizeof Presenter.Windowed;
        if (!GetWindowPlacement(window, &Presenter.Windowed) ||
            !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        SetWindowLongPtrW(window, GWL_STYLE, FullscreenStyle | (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE));
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        Presenter.Fullscreen = true;
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, WindowedStyle | (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE));
        SetWindowPlacement(window, &Presenter.Windowed);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        Presenter.Fullscreen = false;
    }
    InvalidateRect(window, nullptr, FALSE);
}

void ShowWindowNow()
{
    ShowWindow(Presenter.Window, Saver.Kind == SaverKind::Preview ? SW_SHOWNA : SW_SHOW);
    if (Saver.Kind != SaverKind::Preview)
        SetForegroundWindow(Presenter.Window);
    Presenter.WindowShown = true;
}

void ApplyVisibilityWish()
{
    bool shown = false;
    uint32_t sequence = 0;
    CpuWishes& wishes = CpuThreadWishes();
    if (!TakeVisibilityWish(wishes, shown, sequence))
        return;
    if (shown) {
        Presenter.ShowingText = false;
        if (!Presenter.WindowShown)
            ShowWindowNow();
    } else if (Presenter.TextInWindow) {
        // The text comes into the window, in place of the picture.
        Presenter.ShowingText = true;
        InvalidateRect(Presenter.Window, nullptr, FALSE);
    } else if (Presenter.WindowShown) {
        ShowWindow(Presenter.Window, SW_HIDE);
        Presenter.WindowShown = false;
    }
    MarkVisibilityDone(wishes, sequence);
}

// The title tells what nothing else on the screen can: the recording under way, what the lock
// states stop, and that Pause holds the PC; in the SDL window's words. One writer for all, so
// none takes another away.
void ShowStateInTitle()
{
    static const std::string none;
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
    SetWindowTextW(Presenter.Window, Wide(title).c_str());
}

[[noreturn]] void TearDownAndExit(int code);

// The screensaver's end by the user or by Windows: at once, with no fade, no closing text and
// nothing written; the host's lock states were never touched.
[[noreturn]] void EndSaver()
{
    if (Presenter.Window)
        DestroyWindow(Presenter.Window);
    _exit(0);
}

// The preview fills its parent's client area as it changes, and ends with the parent.
void FollowPreviewParent()
{
    HWND parent = HWND(Saver.Parent);
    if (!IsWindow(parent))
        EndSaver();
    RECT wanted{};
    GetClientRect(parent, &wanted);
    RECT now = ClientRect();
    if (wanted.right != now.right || wanted.bottom != now.bottom)
        SetWindowPos(Presenter.Window, nullptr, 0, 0, wanted.right, wanted.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The messages that end a full-screen screensaver: any key, any click, a move of the pointer
// beyond the slack. True when the message is one of them.
bool EndsSaver(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
        return true;
    case WM_MOUSEMOVE: {
        POINT at{};
        GetCursorPos(&at);
        if (!Presenter.PointerSeen) {
            Presenter.PointerSeen = true;
            Presenter.PointerAt = at;
            return false;
        }
        return std::abs(at.x - Presenter.PointerAt.x) > SaverMoveSlack ||
               std::abs(at.y - Presenter.PointerAt.y) > SaverMoveSlack;
    }
    default:
        return false;
    }
}

void ServiceCpuWishes()
{
    // The exit wish first: the lock states written before it are then seen too.
    CpuWishes& wishes = CpuThreadWishes();
    int code = wishes.Exit.load(std::memory_order_acquire);
    int lights = wishes.Lights.exchange(-1, std::memory_order_acquire);
    if (lights >= 0 && !SaverRunning())
        ShowHostLocks(uint8_t(lights));
    if (code >= 0 || Caught.load(std::memory_order_acquire) != 0)
        TearDownAndExit(code);
    ApplyVisibilityWish();
    if (!SaverRunning())
        ShowStateInTitle();
    if (Saver.Kind == SaverKind::Preview)
        FollowPreviewParent();
    // Text before the picture (or without one) shows in the window too.
    if (Presenter.TextInWindow && !Presenter.WindowShown && !GraphicsModeActive() && AnyTextWritten()) {
        Presenter.ShowingText = true;
        ShowWindowNow();
    }
}

// The closing text stays in the window until a key or the window's close.
void ShowTextUntilKey()
{
    Presenter.Ending = true;
    Presenter.ShowingText = true;
    if (!Presenter.WindowShown)
        ShowWindowNow();
    InvalidateRect(Presenter.Window, nullptr, FALSE);
    MSG message;
    while (!Presenter.EndingDone && Caught.load(std::memory_order_acquire) == 0 &&
           GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

[[noreturn]] void TearDownAndExit(int code)
{
    static bool tearingDown = false;
    if (tearingDown)
        _exit(code);
    tearingDown = true;
    EndWindowRecording();
    if (Presenter.TextInWindow && !Presenter.Closed && Caught.load(std::memory_order_acquire) == 0 && AnyTextWritten())
        ShowTextUntilKey();
    // The host keyboard is the desktop's: after Ctrl-Break or a closed window too, its states
    // go back to what they were.
    if (!SaverRunning())
        ShowHostLocks(Presenter.LocksAtOpen);
    if (Presenter.Window)
        DestroyWindow(Presenter.Window);
    std::fflush(stdout);
    std::fflush(stderr);
    if (int signal = Caught.load(std::memory_order_acquire); signal != 0)
        DieBySignal(signal);
    _exit(code);
}

// The PC's BIOS lights the keyboard from its lock flags after every lock key; so do we, which
// also brings the host back in step where its states were changed elsewhere.
void ShowLocksAfterPress(const PcKey& key)
{
    if (!key.Extended && (key.Scan == NumLockCode || key.Scan == ScrollLockCode || key.Scan == CapsLockCode))
        ShowHostLocks(ReadLockFlags());
}

void PressPcKey(const PcKey& key, bool released)
{
    KeyboardInterrupt(key.Scan, key.Extended, released);
    if (key.Scan < 128)
        Presenter.Down[key.Extended][key.Scan] = !released;
}

// A window that loses the keyboard gets no releases: the keys held go up on the PC.
void ReleaseHeldKeys()
{
    for (int extended = 0; extended < 2; ++extended)
        for (int scan = 0; scan < 128; ++scan)
            if (Presenter.Down[extended][scan])
                PressPcKey({uint8_t(scan), extended != 0}, true);
}

bool SameKey(const PcKey& a, const PcKey& b) { return a.Scan != 0 && a.Scan == b.Scan && a.Extended == b.Extended; }

// The modifiers down as the message being handled came.
uint8_t ModifiersHeld()
{
    return uint8_t((GetKeyState(VK_SHIFT) < 0 ? FeatureShift : 0) | (GetKeyState(VK_CONTROL) < 0 ? FeatureCtrl : 0) |
                   (GetKeyState(VK_MENU) < 0 ? FeatureAlt : 0));
}

// The keys that are the platform's; true when the message was one of them.
bool TakePlatformKey(const PcKey& key, bool released, bool repeat)
{
    WindowsKeys& keys = Presenter.Keys;
    uint8_t held = ModifiersHeld();
    struct Feature {
        FeatureKey& Key;
        void (*Act)();
    } features[] = {{keys.Fullscreen, ToggleFullscreen},
                    {keys.Screenshot, [] { Presenter.ShotWanted = true; }},
                    {keys.Record, ToggleWindowRecording}};
    for (Feature& feature : features) {
        FeatureKeyEvent event = TakeFeatureKey(feature.Key, key, released, repeat, held);
        if (event == FeatureKeyEvent::Act)
            feature.Act();
        if (event != FeatureKeyEvent::NotMine)
            return true;
    }
    if (SameKey(key, keys.NumLock) || SameKey(key, keys.ScrollLock)) {
        // As the lock key itself: press and release, the repeats ignored by the interrupt.
        PcKey lock{SameKey(key, keys.NumLock) ? NumLockCode : ScrollLockCode, false};
        KeyboardInterrupt(lock.Scan, false, released);
        if (!released && !repeat)
            ShowLocksAfterPress(lock);
        return true;
    }
    return false;
}

void HandleKey(UINT message, WPARAM virtualKey, LPARAM lParam)
{
    bool released = message == WM_KEYUP || message == WM_SYSKEYUP;
    bool repeat = !released && ((lParam >> 30) & 1);
    if (KeyMessageIsOurs())
        return;
    if (!released && !repeat && (virtualKey == VK_NUMLOCK || virtualKey == VK_CAPITAL || virtualKey == VK_SCROLL))
        NoteLockPress(virtualKey);
    if (Presenter.Ending) {
        if (!released && !repeat)
            Presenter.EndingDone = true;
        return;
    }
    PcKey key;
    if (!WindowsKeyToPc(virtualKey, lParam, key))
        return;
    // Windows itself may keep Print Screen's press and send the release alone: the release
    // then comes after a press of its own.
    if (virtualKey == VK_SNAPSHOT && released && !Presenter.SnapshotDown && !TakePlatformKey(key, false, false))
        PressPcKey(key, false);
    if (virtualKey == VK_SNAPSHOT)
        Presenter.SnapshotDown = !released;
    if (TakePlatformKey(key, released, repeat))
        return;
    // A held key's repeats reach the interrupt as further make codes, as the PC's typematic
    // sends them.
    PressPcKey(key, released);
    if (!released && !repeat)
        ShowLocksAfterPress(key);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Saver.Kind == SaverKind::Full && (EndsSaver(message) || message == WM_CLOSE))
        EndSaver();
    // No host key reaches the PC in a screensaver's run; the preview's keys are its dialog's.
    if (SaverRunning() && (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
                           message == WM_SYSKEYUP || message == WM_SYSCHAR || message == WM_CHAR))
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE:
        // Closing the window pulls the plug, as Ctrl-Break does: no shut-down runs. After the
        // program's end it only ends the closing text.
        Presenter.Closed = true;
        if (Presenter.Ending)
            Presenter.EndingDone = true;
        else
            HostExit(255);
        return 0;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        if (Presenter.ModalLoops++ == 0)
            TakeTurnInModalLoop();
        break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        if (Presenter.ModalLoops > 0 && --Presenter.ModalLoops == 0)
            KillTimer(window, ModalLoopTimer);
        break;
    case WM_TIMER:
        if (wParam != ModalLoopTimer)
            break;
        if (Presenter.ModalLoops > 0)
            TakeTurnInModalLoop();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (!Presenter.ShowingText)
            SnapshotDac(Presenter.Dac);
        Paint(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case TextWritten:
        if (Presenter.ShowingText)
            InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_SIZE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        if (!Presenter.Fullscreen)
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETCURSOR:
        // The pointer has no use over the picture in full screen.
        if ((Presenter.Fullscreen || Saver.Kind == SaverKind::Full) && LOWORD(lParam) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_KILLFOCUS:
        ReleaseHeldKeys();
        return 0;
    case WM_SYSCOMMAND:
        // Alt alone or F10 would open the window's menu and hold the keys from the PC.
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && !Presenter.Ending) {
            // Alt+F4 closes the window, as the desktop's close does.
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        HandleKey(message, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        HandleKey(message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Takes the window's messages until deadline, waiting on the timer and the message queue
// together, so that a message is handled as it comes and the frame is on time.
void HandleEventsUntil(uint64_t deadline)
{
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        ServiceCpuWishes();
        if (HostNow() >= deadline)
            return;
        if (SetSleepTimer(Presenter.Timer, Presenter.ClockOrigin + deadline))
            MsgWaitForMultipleObjectsEx(1, &Presenter.Timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        else
            MsgWaitForMultipleObjectsEx(0, nullptr, DWORD((deadline - HostNow()) / 1'000'000), QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
    }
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

void PrepareIndexedBitmap()
{
    Presenter.Indexed.Header.biSize = sizeof(BITMAPINFOHEADER);
    Presenter.Indexed.Header.biWidth = ScreenWidth;
    Presenter.Indexed.Header.biHeight = -ScreenHeight; // top-down
    Presenter.Indexed.Header.biPlanes = 1;
    Presenter.Indexed.Header.biBitCount = 8;
    Presenter.Indexed.Header.biCompression = BI_RGB;
    Presenter.Indexed.Header.biClrUsed = 256;
}

// A screensaver's window: over the whole primary monitor, on top (other monitors are left as
// they are), or a child of the preview's parent filling its client area.
bool OpenSaverWindow(HINSTANCE instance)
{
    std::wstring title = Wide(ProgramName());
    if (Saver.Kind == SaverKind::Preview) {
        HWND parent = HWND(Saver.Parent);
        RECT area{};
        GetClientRect(parent, &area);
        Presenter.Window = CreateWindowExW(0, WindowClass, title.c_str(), WS_CHILD | WS_CLIPSIBLINGS, 0, 0, area.right,
                                           area.bottom, parent, nullptr, instance, nullptr);
    } else {
        Presenter.Window = CreateWindowExW(WS_EX_TOPMOST, WindowClass, title.c_str(), WS_POPUP, 0, 0,
                                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                           nullptr, instance, nullptr);
    }
    if (!Presenter.Window)
        return false;
    Presenter.Timer = CreateSleepTimer();
    PrepareIndexedBitmap();
    return true;
}

bool OpenWindow()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.lpszClassName = WindowClass;
    if (!RegisterClassExW(&windowClass))
        return false;
    if (SaverRunning())
        return OpenSaverWindow(instance);
    // The default size from the primary monitor's work area, in its pixels (the manifest makes
    // the process aware of each monitor's DPI), as the client area.
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, 1024, 768};
    WindowSize size =
        DefaultWindowSize(work.right - work.left, work.bottom - work.top, Presenter.Settings.SquarePixels);
    RECT frame{0, 0, size.Width, size.Height};
    UINT dpi = GetDpiForSystem();
    AdjustWindowRectExForDpi(&frame, WindowedStyle, FALSE, 0, dpi);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = work.left + ((work.right - work.left) - width) / 2;
    int y = work.top + ((work.bottom - work.top) - height) / 2;
    Presenter.Window =
        CreateWindowExW(0, WindowClass, Wide(ProgramName()).c_str(), WindowedStyle, x < work.left ? work.left : x,
                        y < work.top ? work.top : y, width, height, nullptr, nullptr, instance, nullptr);
    if (!Presenter.Window)
        return false;
    Presenter.Timer = CreateSleepTimer();
    PrepareIndexedBitmap();
    if (Presenter.Settings.Fullscreen)
        ToggleFullscreen();
    return true;
}

} // namespace

std::string CheckWindowSettings(const WindowSettings& settings)
{
    if (settings.Target != WindowTarget::Own || settings.Saver)
        return "the window here is a window of its own: another program's X window is Linux's";
    WindowsKeys keys;
    return ResolveWindowsKeys(settings, keys);
}

bool RunWindow(const WindowSettings& settings, const RecordSettings& record, void (*mainProcedure)())
{
    Presenter.Settings = settings;
    ResolveWindowsKeys(settings, Presenter.Keys);
    WatchEndSignals(TakeSignal);
    if (!OpenWindow()) {
        HandOverEndSignals();
        return false;
    }
    if (!settings.ScreenshotFolder.empty()) {
        if (std::string error = PrepareOutputFolder(settings.ScreenshotFolder, "screenshot folder"); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", ProgramName(), error.c_str());
            DestroyWindow(Presenter.Window);
            std::_Exit(2);
        }
    }
    PrepareWindowRecording(record, settings.ScreenshotFolder);
    if (StatsWanted)
        SetStatsDrawing("gdi", "GDI");
    // Without standard output, the console's text has only the window to go to: in colour, from
    // the PC's colour text mode.
    Presenter.TextInWindow = StandardOutputClosed() && !SaverRunning();
    if (Presenter.TextInWindow) {
        ConsoleSink = WriteToWindowText;
        ConsoleColour = true;
        StartVideoMode = ColourTextMode;
    }

    StartRunClock();
    Presenter.ClockOrigin = MonotonicNs() - HostNow();
    // The emulated toggles start as the host's, so what a program saves and gives back are the
    // real states.
    // A screensaver's PC starts with its lock flags off, as at power-on, and keeps them from the
    // host.
    if (!SaverRunning()) {
        Presenter.LocksAtOpen = ReadHostLocks();
        SetLockFlags(Presenter.LocksAtOpen);
    }
    CpuThreadBackend backend;
    backend.TearDownAndExit = TearDownAndExit;
    backend.ServiceWishes = ServiceCpuWishes;
    backend.ScanOutDue = ScanOutDue;
    backend.HandleEventsUntil = HandleEventsUntil;
    backend.LockWritesWanted = !SaverRunning();
    LoopRunning.store(true, std::memory_order_release);
    RunCpuThread(backend, mainProcedure);
}
