// The terminal backend. As in the window, the program's main procedure runs on its own thread,
// the emulated CPU, and the main thread is the rest of the PC (platform/kit/cpu_thread.h): it
// decodes the terminal's key bytes into the keyboard interrupt and scans the frame out at the
// VGA's 70 Hz, a little after each retrace, as character cells. A frame goes out only once the
// one before has been written, so when the terminal is slower than 70 frames a second the
// frames in between are skipped, never queued. The CPU thread hands its requests (show, hide,
// exit) over through atomics, and its console text, which would land on the picture, is held
// until the picture is gone.
#include "platform/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/kit/cpu_thread.h"
#include "platform/kit/end_signals.h"
#include "platform/kit/lock_key_refusals.h"
#include "platform/kit/outside_text.h"
#include "platform/kit/run_stats.h"
#include "platform/kit/state_words.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/key_names.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/vga.h"
#include "platform/record/shown_recording.h"
#include "platform/terminal/cell_layout.h"
#include "platform/terminal/cell_renderer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_mode.h"

namespace {

// How long a lone Esc waits for the rest of a sequence: longer than the gap between a
// sequence's bytes over a slow link, shorter than a person notices.
constexpr uint64_t EscTimeoutNs = 50'000'000;
// How long the terminal has to answer the queries at start.
constexpr uint64_t QueryTimeoutNs = 300'000'000;

// The keys that can stand in for a lock key, by their names in key_names.h; any of a key's
// names will do.
constexpr std::string_view StandInNames[] = {
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Tab", "Backspace",
};
// Where the terminal cannot report the lock keys and none were named.
constexpr std::string_view DefaultNumLockKey = "F7";
constexpr std::string_view DefaultScrollLockKey = "F8";

// The key a name stands for; null for "none" and an empty name. Returns why not, or empty.
std::string ResolveStandIn(std::string_view name, const NamedKey*& key)
{
    key = nullptr;
    if (NamesNoKey(name))
        return {};
    if (std::string why = WhyNotAStandIn(name); !why.empty())
        return why;
    if (const NamedKey* found = FindPcKey(name))
        for (std::string_view allowed : StandInNames)
            if (SameKey(*found, *FindPcKey(allowed))) {
                key = found;
                return {};
            }
    return "--lock-keys: the terminal knows no key " + QuoteText(name) +
           " (use F1 to F12, Insert, Delete, Home, End, PageUp, PageDown, Tab, Backspace or none)";
}

// The console's text while the picture is up. The CPU thread writes it; the main thread reads
// it only while the CPU thread waits (for the picture to go, or for the end).
struct ConsoleHold {
    void (*Sink)(const char* bytes, size_t count) = nullptr; // the console's own
    std::string Held;
    std::atomic<bool> PictureUp{false};
};
ConsoleHold Console;

// The main thread's alone.
struct PresenterState {
    const NamedKey* NumLockKey = nullptr;
    const NamedKey* ScrollLockKey = nullptr;
    bool Kitty = false;
    ColourDepth Depth = ColourDepth::TrueColour;
    int PixelRows = 2;          // the picture's pixels a cell shows: 1 without UTF-8
    CellPixels CellReply;       // the cell's size as the terminal answered, if it did
    CellLayout Layout;
    CellPicture Picture;
    ShownCells Shown;
    bool PictureWanted = false; // the CPU thread's last wish
    KeyDecoder Decoder;
    uint64_t EscDeadline = 0;   // when a pending Esc stands alone; 0: none pending
    uint64_t LastScanOut = UINT64_MAX;
    std::string StatusShown;    // the status line as last written
    std::string Out;
    uint8_t Dac[DacBytes] = {};
    uint8_t Pixels[FramePixels] = {};
};
PresenterState Presenter;

void HoldingSink(const char* bytes, size_t count)
{
    if (Console.PictureUp.load(std::memory_order_acquire)) {
        Console.Held.append(bytes, count);
        return;
    }
    if (!Console.Held.empty()) {
        Console.Sink(Console.Held.data(), Console.Held.size());
        Console.Held.clear();
    }
    Console.Sink(bytes, count);
}

void FlushHeldConsole()
{
    if (Console.Held.empty())
        return;
    Console.Sink(Console.Held.data(), Console.Held.size());
    Console.Held.clear();
}

[[noreturn]] void TearDownAndExit(int code)
{
    Console.PictureUp.store(false, std::memory_order_release);
    GiveTerminalBack();
    EndShownRecording();
    FlushHeldConsole();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

// The terminal is gone (its writes fail, its input ended): as the window's close, the plug.
[[noreturn]] void FailTerminal(const char* what, int error)
{
    GiveTerminalBack();
    std::fprintf(stderr, "%s: %s the terminal: %s\n", ProgramName(), what, std::strerror(error));
    std::fflush(stderr);
    _exit(255);
}

void Write(const std::string& bytes)
{
    if (!TerminalWrite(bytes.data(), bytes.size()))
        FailTerminal("cannot write to", errno);
}

// The cell's size is the kernel's where it has one (it follows resizes), else the terminal's answer.
void ReadTerminalSize(int& columns, int& rows, CellPixels& cell)
{
    winsize size{};
    columns = 80;
    rows = 24;
    cell = Presenter.CellReply;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
        if (CellPixels area = CellPixelsOfArea(size.ws_xpixel, size.ws_ypixel, columns, rows); area.Width > 0)
            cell = area;
    }
}

void AppendPosition(std::string& out, int row, int column)
{
    char sequence[24];
    int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1, column + 1);
    out.append(sequence, size_t(length));
}

// The status line for a terminal columns wide: the run's state first (the recording under way,
// the rotation or the drawing stopped, Pause's hold), then the platform's keys, each of those
// whole or, where it would not fit, left out.
std::string StatusText(int columns)
{
    static const std::string none;
    std::string text = RunStateWords(Recording() ? RecordingPath() : none, ReadLockFlags());
    if (PcPaused())
        text += (text.empty() ? "" : ", ") + std::string(PausedWords);
    auto add = [&text, columns](const std::string& part) {
        size_t gap = text.empty() ? 0 : 3;
        if (int(text.size() + gap + part.size()) > columns)
            return;
        text += std::string(gap, ' ') + part;
    };
    if (Presenter.NumLockKey)
        add(std::string(Presenter.NumLockKey->Name) + ": Num Lock (rotation)");
    else if (Presenter.Kitty)
        add("Num Lock: rotation");
    if (Presenter.ScrollLockKey)
        add(std::string(Presenter.ScrollLockKey->Name) + ": Scroll Lock (drawing)");
    else if (Presenter.Kitty)
        add("Scroll Lock: drawing");
    add("Ctrl+\\: Ctrl-Break");
    return text;
}

// One line, centred, cut to the width.
void AppendCentred(std::string& out, int row, int columns, std::string text)
{
    if (int(text.size()) > columns)
        text.resize(size_t(columns));
    AppendPosition(out, row, (columns - int(text.size())) / 2);
    out += text;
}

// The screen cleared and everything on it drawn afresh at the terminal's size.
void Redraw()
{
    int columns = 0;
    int rows = 0;
    CellPixels cell;
    ReadTerminalSize(columns, rows, cell);
    Presenter.Layout = LayOutCells(columns, rows, cell, Presenter.PixelRows);
    Presenter.Shown = ShownCells{};
    Presenter.LastScanOut = UINT64_MAX;
    std::string out = "\x1b[0m\x1b[2J";
    if (!Presenter.Layout.Fits) {
        char text[96];
        std::snprintf(text, sizeof text, "The terminal is too small for the picture: it needs %d x %d.",
                      MinTerminalColumns, LeastTerminalRows(cell));
        AppendMessage(out, columns, rows, text);
    } else {
        PrepareCellPicture(Presenter.Picture, Presenter.Layout, Presenter.Depth);
        Presenter.StatusShown = StatusText(columns);
        AppendCentred(out, Presenter.Layout.StatusRow, columns, Presenter.StatusShown);
    }
    Write(out);
}

void ShowPicture(bool shown)
{
    if (shown == Presenter.PictureWanted)
        return;
    Presenter.PictureWanted = shown;
    if (shown) {
        Console.PictureUp.store(true, std::memory_order_release);
        EnterPictureScreen(Presenter.Kitty);
        Redraw();
    } else {
        LeavePictureScreen();
        EndShownRecording();
        Console.PictureUp.store(false, std::memory_order_release);
        // The CPU thread waits for this wish to be carried out, so the held text is ours now.
        FlushHeldConsole();
    }
}

void ServiceCpuWishes()
{
    CpuWishes& wishes = CpuThreadWishes();
    int code = wishes.Exit.load(std::memory_order_acquire);
    if (code >= 0)
        TearDownAndExit(code);
    bool shown = false;
    uint32_t sequence = 0;
    if (!TakeVisibilityWish(wishes, shown, sequence))
        return;
    ShowPicture(shown);
    MarkVisibilityDone(wishes, sequence);
}

void ScanOut(uint64_t frame)
{
    SnapshotDac(Presenter.Dac);
    SnapshotPixels(Presenter.Pixels);
    // A frame skipped on the terminal is skipped in the recording too, the one before it shown
    // longer.
    RecordShownFrame(frame, Presenter.Pixels, Presenter.Dac, false);
    DownscaleFrame(Presenter.Picture, Presenter.Pixels, Presenter.Dac);
    Presenter.Out.clear();
    WriteCellChanges(Presenter.Picture, Presenter.Shown, Presenter.Out);
    // The state changes with the frames (a lock key, a pause, a recording), so the line is
    // written again where it changed: in the terminal's own colours, the old one erased.
    if (std::string status = StatusText(Presenter.Layout.Columns); status != Presenter.StatusShown) {
        Presenter.Out += "\x1b[0m";
        AppendPosition(Presenter.Out, Presenter.Layout.StatusRow, 0);
        Presenter.Out += "\x1b[2K";
        AppendCentred(Presenter.Out, Presenter.Layout.StatusRow, Presenter.Layout.Columns, status);
        Presenter.StatusShown = std::move(status);
        Presenter.Shown.Foreground = NoColour;
        Presenter.Shown.Background = NoColour;
        Presenter.Shown.CursorRow = -1;
    }
    Write(Presenter.Out);
    if (StatsWanted) {
        CountPresentedFrame(HostNow());
        CountPresentedBytes(Presenter.Out.size());
    }
}

// The modifiers held around a key, as a keyboard sends them.
void PressModifiers(uint8_t modifiers, bool released)
{
    constexpr struct {
        uint8_t Modifier;
        uint8_t Scan;
    } Codes[] = {{KeyCtrl, CtrlCode}, {KeyAlt, AltCode}, {KeyShift, LeftShiftCode}};
    for (size_t i = 0; i < std::size(Codes); ++i) {
        const auto& code = Codes[released ? std::size(Codes) - 1 - i : i];
        if (modifiers & code.Modifier)
            KeyboardInterrupt(code.Scan, false, released);
    }
}

// A key into the keyboard interrupt. Where the terminal tells when a key goes down and up, the
// modifiers are pressed around the key's make code alone; they are part of each report.
void PressKey(uint8_t scan, bool extended, uint8_t modifiers, KeyMotion motion)
{
    if (motion == KeyMotion::Up) {
        KeyboardInterrupt(scan, extended, true);
        return;
    }
    PressModifiers(modifiers, false);
    KeyboardInterrupt(scan, extended, false);
    if (motion == KeyMotion::Stroke)
        KeyboardInterrupt(scan, extended, true);
    PressModifiers(modifiers, true);
}

bool IsKey(const TerminalInput& input, const NamedKey* key)
{
    return key && input.Scan == key->Scan && input.Extended == key->Extended;
}

void Resume()
{
    EnterRawInput();
    if (Presenter.PictureWanted) {
        EnterPictureScreen(Presenter.Kitty);
        Redraw();
    }
}

// The keys that are the platform's: Ctrl+Z suspends, Ctrl+backslash is Ctrl-Break, the
// stand-ins are the lock keys. True when the input was one of them.
bool TakePlatformKey(const TerminalInput& input)
{
    bool pressed = input.Motion == KeyMotion::Stroke || input.Motion == KeyMotion::Down;
    bool ctrlOnly = input.Modifiers == KeyCtrl && !input.Extended;
    if (ctrlOnly && input.Scan == ZCode) {
        if (pressed) {
            SuspendProcess();
            Resume();
            TakeResume();
        }
        return true;
    }
    if (ctrlOnly && input.Scan == BackslashCode) {
        if (pressed)
            PressKey(PauseCode, true, KeyCtrl, KeyMotion::Stroke);
        return true;
    }
    if (IsKey(input, Presenter.NumLockKey) || IsKey(input, Presenter.ScrollLockKey)) {
        uint8_t lockCode = IsKey(input, Presenter.NumLockKey) ? NumLockCode : ScrollLockCode;
        PressKey(lockCode, false, 0, input.Motion);
        return true;
    }
    return false;
}

void HandleInput(const TerminalInput& input)
{
    if (input.Kind == InputKind::KeyboardProtocolReply) {
        Presenter.Kitty = true;
        return;
    }
    if (input.Kind == InputKind::CellSizeReply) {
        Presenter.CellReply = CellPixels{input.CellWidth, input.CellHeight};
        return;
    }
    if (input.Kind != InputKind::Key || TakePlatformKey(input))
        return;
    PressKey(input.Scan, input.Extended, input.Modifiers, input.Motion);
}

// Reads what the terminal has sent; false when it has nothing more to send.
void ReadInput(bool& deviceAttributes)
{
    uint8_t bytes[256];
    ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0)
        FailTerminal("no more input from", count == 0 ? EIO : errno);
    for (ssize_t i = 0; i < count; ++i) {
        TerminalInput input;
        if (DecodeByte(Presenter.Decoder, bytes[i], input)) {
            deviceAttributes = deviceAttributes || input.Kind == InputKind::DeviceAttributesReply;
            HandleInput(input);
        }
    }
    Presenter.EscDeadline = DecoderWaiting(Presenter.Decoder) ? HostNow() + EscTimeoutNs : 0;
}

// Waits for the terminal's bytes until deadline (ns of the host's clock) and handles them.
void HandleInputUntil(uint64_t deadline, bool& deviceAttributes)
{
    uint64_t now = HostNow();
    if (Presenter.EscDeadline != 0 && Presenter.EscDeadline < deadline)
        deadline = Presenter.EscDeadline;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int timeout = deadline > now ? int((deadline - now + 999'999) / 1'000'000) : 0;
    int ready = ::poll(&in, 1, timeout);
    if (ready > 0 && (in.revents & (POLLIN | POLLHUP | POLLERR)))
        ReadInput(deviceAttributes);
    if (Presenter.EscDeadline != 0 && HostNow() >= Presenter.EscDeadline) {
        Presenter.EscDeadline = 0;
        TerminalInput input;
        if (DecodeTimeout(Presenter.Decoder, input))
            HandleInput(input);
    }
}

// Asks whether the terminal speaks the kitty keyboard protocol and how large its cells are in
// pixels; the device attributes query after them is one that every terminal answers, so its
// answer ends the wait.
void QueryTerminal()
{
    static const std::string queries = "\x1b[?u\x1b[16t\x1b[c";
    Write(queries);
    uint64_t end = HostNow() + QueryTimeoutNs;
    bool answered = false;
    while (!answered && HostNow() < end)
        HandleInputUntil(end, answered);
}

// Once a turn: the CPU's wishes, and a terminal given back meanwhile (suspended) or resized.
void ServiceTurn()
{
    // An end signal has given the terminal back; what is recorded is finished before the end.
    if (int signal = TakeKeptSignal(); signal != 0) {
        EndShownRecording();
        std::fflush(stderr);
        DieBySignal(signal);
    }
    KeepEndSignals(ShownRecordingWanted());
    ServiceCpuWishes();
    if (TakeResume())
        Resume();
    if (TakeResize() && Presenter.PictureWanted)
        Redraw();
}

// Each frame goes out once while the picture fits; after a redraw, which empties the screen,
// the frame due goes out again.
void ScanOutDue(uint64_t due)
{
    if (due != Presenter.LastScanOut && Presenter.PictureWanted && Presenter.Layout.Fits && GraphicsModeActive()) {
        ScanOut(due);
        Presenter.LastScanOut = due;
    }
}

void HandleKeysUntil(uint64_t deadline)
{
    bool ignored = false;
    HandleInputUntil(deadline, ignored);
}

} // namespace

std::span<const std::string_view> TerminalStandInNames() { return StandInNames; }

std::string CheckTerminalSettings(const TerminalSettings& settings)
{
    const NamedKey* num = nullptr;
    const NamedKey* scroll = nullptr;
    if (auto error = ResolveStandIn(settings.NumLockKey, num); !error.empty())
        return error;
    if (auto error = ResolveStandIn(settings.ScrollLockKey, scroll); !error.empty())
        return error;
    if (num && scroll && SameKey(*num, *scroll))
        return "--lock-keys: one key cannot stand in for both Num Lock and Scroll Lock";
    return {};
}

std::string TerminalUnusable()
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        return "standard input and output are not both a terminal";
    if (const char* term = std::getenv("TERM"); term && std::strcmp(term, "dumb") == 0)
        return "TERM is dumb: this terminal cannot show the picture";
    return {};
}

void RunTerminal(const TerminalSettings& settings, const RecordSettings& record, void (*mainProcedure)())
{
    WantShownRecording(record);
    int columns = 0;
    int rows = 0;
    CellPixels cell;
    ReadTerminalSize(columns, rows, cell);
    if (!LayOutCells(columns, rows, cell).Fits) {
        std::fprintf(stderr, "%s: the terminal is %d x %d; the picture needs at least %d x %d\n", ProgramName(),
                     columns, rows, MinTerminalColumns, LeastTerminalRows(cell));
        std::exit(2);
    }
    if (std::string error = OpenTerminalModes(STDIN_FILENO); !error.empty()) {
        std::fprintf(stderr, "%s: cannot use the terminal: %s\n", ProgramName(), error.c_str());
        std::exit(2);
    }
    const char* colourTerm = std::getenv("COLORTERM");
    bool trueColour = colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    Presenter.Depth = trueColour ? ColourDepth::TrueColour : ColourDepth::Palette256;
    Presenter.PixelRows = PixelRowsForLocale();
    StartRunClock();

    EnterRawInput();
    QueryTerminal();
    ResolveStandIn(settings.NumLockKey, Presenter.NumLockKey);
    ResolveStandIn(settings.ScrollLockKey, Presenter.ScrollLockKey);
    if (!Presenter.Kitty && settings.NumLockKey.empty() && settings.ScrollLockKey.empty()) {
        ResolveStandIn(DefaultNumLockKey, Presenter.NumLockKey);
        ResolveStandIn(DefaultScrollLockKey, Presenter.ScrollLockKey);
    }

    Console.Sink = ConsoleSink;
    ConsoleSink = HoldingSink;
    CpuThreadBackend backend;
    backend.TearDownAndExit = TearDownAndExit;
    backend.ServiceWishes = ServiceTurn;
    backend.ScanOutDue = ScanOutDue;
    backend.HandleEventsUntil = HandleKeysUntil;
    RunCpuThread(backend, mainProcedure);
}
