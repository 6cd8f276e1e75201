/*
 * Turns a command line, and then a settings file's entries, into one PlatformOptions, with
 * parsing, help and settings listings all reading the table Options. ParsePlatformOptions splits
 * the platform's options from the program's arguments and applies each through its table row.
 * PutSettingsUnder works on that result: it builds fresh options from the file's entries and
 * replays the same command line over them, so the command line wins. Both finish with the same
 * checks between options. Errors travel as text, an empty string meaning success, and the first
 * one found is the one kept.
 */
#include "platform/launcher/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/kit/outside_text.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/vga.h"
#include "platform/script/script.h"

namespace {

// What this target has, as the build says: the terminal backend, and a window on SDL, which
// can draw with the GPU (Windows has neither: its window is Win32's, drawn with GDI).
constexpr bool TerminalBackend = VELORIN_TERMINAL_BACKEND;
constexpr bool SdlWindow = VELORIN_SDL_WINDOW;

// Where the settings file is, as --help says (config.h: HostSettingsPath).
#if defined(_WIN32)
constexpr std::string_view SettingsFilePlace =
    "Settings: every program reads %APPDATA%\\velorin\\velorin.conf at start (in the user's\n"
    "roaming application data folder), if it is there: lines of key = value,\n";
#else
// Both variants stop after a comma, in mid-sentence: PlatformHelp appends the rest of the sentence
// right behind them, so a change to the ending has to fit the text there.
constexpr std::string_view SettingsFilePlace =
    "Settings: every program reads $XDG_CONFIG_HOME/velorin/velorin.conf at start (where\n"
    "that is not set, ~/.config/velorin/velorin.conf), if it is there: lines of key = value,\n";
#endif

// The options that draw into another program's X window, which the Windows window has not.
bool XWindowOption(std::string_view name)
{
    // Where this is true, ApplyOption refuses the option with its own message and PlatformHelp
    // leaves it out, while the row stays in the table and keeps its index.
    return !SdlWindow && (name == "--window-id" || name == "--root" || name == "--saver");
}

// Which backends an option belongs to: all, the window alone, the window and the terminal
// (the interactive ones), or headless alone.
enum class OptionOwner { All, Window, Interactive, Headless };

// Applies an option's value (empty for a flag, or for a flag that a settings file may hold,
// "true" or "false"); returns an error text, or empty.
using ApplyValue = std::string (*)(std::string_view value, PlatformOptions& options);
// The value in use, as a settings file spells it; empty where it has none.
using ShowValue = std::string (*)(const PlatformOptions& options);

struct OptionSpec {
    // Begins with "--": FindSetting, SettingKeys and DoubleDashSpelling cut off two characters to
    // get the bare name, without looking at them.
    std::string_view Name;
    // More than help text: FOLDER, PATH and FILE make ApplySetting expand "~", and a "|" makes
    // PlatformOptionTexts split it into choices, where a part starting with a capital is a
    // placeholder. Rewording it can change behaviour.
    std::string_view Value; // what it takes, as --help shows it; empty for a flag
    OptionOwner Owner;
    std::string_view Help;  // the help's lines for it; "%s" stands for the program's name
    // Called after the caller has refused an empty value for an option that takes one. On an error
    // the options may already hold part of the value.
    ApplyValue Apply;
    // Where a settings file may hold the option: how it shows the value. Null for the options
    // of one run alone (a seed, a script, a file to record, what to show and end), and for
    // --backend, which a file would turn against every script.
    ShowValue Show = nullptr;
    // The value may also be the next argument ("--window-id 0x1a00007"), as XScreenSaver's
    // settings dialog adds it to the command of a preview.
    bool ValueMayFollow = false;
};

// True only if the whole text is one decimal number that fits 64 bits. from_chars takes no sign,
// space or 0x for an unsigned type, and reports a number too large as an error, so none wraps.
// "12x" fails because parsing stops before the end, yet value is then already 12: use it only
// after true.
bool ParseNumber(std::string_view text, uint64_t& value)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "terminal" is tested twice: the second test is reached only in a build without that backend, and
// gives a message that says so instead of calling the name unknown.
std::string ApplyBackend(std::string_view value, PlatformOptions& options)
{
    if (value == "window")
        options.Backend = BackendChoice::Window;
    else if (value == "terminal" && TerminalBackend)
        options.Backend = BackendChoice::Terminal;
    else if (value == "terminal")
        return "the terminal backend is not in Windows builds (use window or headless)";
    else if (value == "headless")
        options.Backend = BackendChoice::Headless;
    else
        return "unknown backend " + QuoteText(value) +
               (TerminalBackend ? " (use window, terminal or headless)" : " (use window or headless)");
    return {};
}

// Any 64-bit number is a valid seed, 0 included, so no value of Seed can mean "not given";
// SeedFixed carries that apart.
std::string ApplySeed(std::string_view value, PlatformOptions& options)
{
    if (!ParseNumber(value, options.Seed))
        return "--seed needs a whole number from 0 to 18446744073709551615, not " + QuoteText(value);
    options.SeedFixed = true;
    return {};
}

// The inverse of ApplyCpuSpeed: a stored 0 is written back as max, because the parser refuses a
// plain 0.
std::string ShowCpuSpeed(const PlatformOptions& options)
{
    return options.CpuSpeed == 0 ? "max" : std::to_string(options.CpuSpeed);
}

// max is stored as 0, so a typed 0 must be refused or it would silently mean full speed. The upper
// bound also keeps the cast to 32 bits exact.
std::string ApplyCpuSpeed(std::string_view value, PlatformOptions& options)
{
    uint64_t n = 0;
    if (value == "max")
        options.CpuSpeed = 0;
    else if (ParseNumber(value, n) && n >= 1 && n <= 100'000'000)
        options.CpuSpeed = uint32_t(n);
    else
        return "--cpu-speed needs max or a number of passes a second from 1 to 100000000, not " + QuoteText(value);
    return {};
}

std::string ApplyCaptureEvery(std::string_view value, PlatformOptions& options)
{
    uint64_t n = 0;
    if (!ParseNumber(value, n) || n == 0 || n > 1'000'000)
        return "--capture-every needs a number of frames from 1 to 1000000, not " + QuoteText(value);
    options.Headless.CaptureEvery = uint32_t(n);
    return {};
}

struct ScaleName {
    std::string_view Name;
    ScaleChoice Scale;
};
// Shared by ShowScale, ApplyScale and PlatformOptionTexts, so a mode added here is parsed, shown
// and offered at once. The error text in ApplyScale and the help of --scale spell the names out by
// hand and need the same change.
constexpr ScaleName Scales[] = {{"sharp", ScaleChoice::Sharp},
                                {"nearest", ScaleChoice::Nearest},
                                {"smooth", ScaleChoice::Smooth},
                                {"integer", ScaleChoice::Integer}};

std::string ShowScale(const PlatformOptions& options)
{
    for (const ScaleName& scale : Scales)
        if (scale.Scale == options.Window.Scale)
            return std::string(scale.Name);
    return {};
}

std::string ApplyScale(std::string_view value, PlatformOptions& options)
{
    for (const ScaleName& scale : Scales) {
        if (value == scale.Name) {
            options.Window.Scale = scale.Scale;
            return {};
        }
    }
    return "unknown scaling " + QuoteText(value) + " (use sharp, nearest, smooth or integer)";
}

// The automatic choice has no name: the file leaves it to the drawing.
std::string ShowRender(const PlatformOptions& options)
{
    return options.Window.Render == RenderChoice::Surface ? "surface"
           : options.Window.Render == RenderChoice::Gpu   ? "gpu"
                                                          : "";
}

std::string ApplyLook(std::string_view value, PlatformOptions& options)
{
    if (value == "clean")
        options.Window.Look = LookChoice::Clean;
    else if (value == "crt")
        options.Window.Look = LookChoice::Crt;
    else
        return "unknown look " + QuoteText(value) + " (use clean or crt)";
    return {};
}

std::string ShowLook(const PlatformOptions& options)
{
    return options.Window.Look == LookChoice::Crt ? "crt" : "clean";
}

// Without an SDL window, gpu fails the second test and ends at the message that names GDI; a
// misspelt name gets the same message there.
std::string ApplyRender(std::string_view value, PlatformOptions& options)
{
    if (value == "surface")
        options.Window.Render = RenderChoice::Surface;
    else if (value == "gpu" && SdlWindow)
        options.Window.Render = RenderChoice::Gpu;
    else if (!SdlWindow)
        return "unknown drawing " + QuoteText(value) + " (the window here draws with GDI alone: use surface)";
    else
        return "unknown drawing " + QuoteText(value) + " (use surface or gpu)";
    return {};
}

// One or two names, for Num Lock and Scroll Lock; the backend that runs resolves them.
std::string ApplyLockKeys(std::string_view value, PlatformOptions& options)
{
    std::string_view first = value;
    std::string_view second = "none";
    if (auto comma = value.find(','); comma != std::string_view::npos) {
        first = value.substr(0, comma);
        second = value.substr(comma + 1);
        if (second.find(',') != std::string_view::npos)
            return "--lock-keys takes one or two keys, for Num Lock and Scroll Lock, not " + QuoteText(value);
    }
    if (first.empty() || second.empty())
        return "--lock-keys needs a key name on each side of the comma, not " + QuoteText(value);
    // Both backends get the names, whichever of them will run. ShowLockKeys reads the window's
    // copy alone, so the two copies must be set together.
    options.Window.NumLockKey = first;
    options.Window.ScrollLockKey = second;
    options.Terminal.NumLockKey = first;
    options.Terminal.ScrollLockKey = second;
    return {};
}

// An X window's id, decimal or 0x hex; XIDs are 32-bit, and 0 is no window.
bool ParseWindowId(std::string_view text, uint64_t& window)
{
    // from_chars does not take a 0x prefix even with base 16, so it is cut off and only switches
    // the base: 0x1a00007 is read as 1a00007 in hex, 27262983. A bare "0x" is too short for this
    // branch, stays decimal and fails at the x.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), window, base);
    // The number is read as 64 bits and then held against the 32-bit limit, so 0x100000000 is
    // refused here instead of wrapping to 0.
    return error == std::errc() && end == text.data() + text.size() && window != 0 && window <= UINT32_MAX;
}

constexpr std::string_view EitherWindow = "give either --window-id or --root, not both";

std::string ApplyWindowId(std::string_view value, PlatformOptions& options)
{
    if (options.Window.Target == WindowTarget::Root)
        return std::string(EitherWindow);
    if (!ParseWindowId(value, options.Window.GivenWindow))
        return "--window-id needs an X window's id, decimal or 0x hex, not " + QuoteText(value);
    options.Window.Target = WindowTarget::Given;
    return {};
}

// The unnamed value is empty by the time it gets here: ApplyOption refuses a value for a flag that
// a settings file may not hold.
std::string SetRoot(std::string_view, PlatformOptions& options)
{
    if (options.Window.Target == WindowTarget::Given)
        return std::string(EitherWindow);
    options.Window.Target = WindowTarget::Root;
    return {};
}

// ApplyLockKeys refuses an empty name, so two empty names mean that the option was not set, and no
// value is shown. Otherwise both are written: "F11" comes back as "F11,none", which parses to the
// same pair.
std::string ShowLockKeys(const PlatformOptions& options)
{
    const WindowSettings& window = options.Window;
    return window.NumLockKey.empty() && window.ScrollLockKey.empty() ? ""
                                                                     : window.NumLockKey + "," + window.ScrollLockKey;
}

// The format found from the name's ending serves the check alone; only the name is stored. A build
// without WebP recording accepts GIF and refuses the other formats here.
std::string ApplyRecord(std::string_view value, PlatformOptions& options)
{
    RecordFormat format;
    if (!RecordFormatOfPath(value, format))
        return RecordNameNeeded(value);
    if (!WebpRecording && format != RecordFormat::Gif)
        return "WebP and video recording are Linux only; --record needs a file name ending in .gif here, not " +
               QuoteText(value);
    options.Record.File = value;
    return {};
}

// WxH, 4:3 with even sides (4:2:0 video halves both), from the PC's 320 columns. The size and
// the scale set one thing: the last given wins (a command line's over a settings file's).
std::string ApplyRecordSize(std::string_view value, PlatformOptions& options)
{
    size_t cross = value.find_first_of("xX");
    uint64_t width = 0;
    uint64_t height = 0;
    // Only the width is held to the range, since the height follows from the ratio. "640x480"
    // passes, as 640 x 3 and 480 x 4 are both 1920. "644x483" is exactly 4:3 too, but its height
    // is odd. "1280x" fails because ParseNumber refuses an empty side.
    if (cross == std::string_view::npos || !ParseNumber(value.substr(0, cross), width) ||
        !ParseNumber(value.substr(cross + 1), height) || width * 3 != height * 4 || width % 2 || height % 2 ||
        width < MinRecordWidth || width > MaxRecordWidth)
        return "--record-size needs a 4:3 size with even sides from " + std::to_string(MinRecordWidth) + "x" +
               std::to_string(MinRecordWidth * 3 / 4) + " to " + std::to_string(MaxRecordWidth) + "x" +
               std::to_string(MaxRecordHeight) + ", such as 640x480 or 960x720, not " + QuoteText(value);
    options.Record.Width = uint32_t(width);
    options.Record.Height = uint32_t(height);
    // A Scale of 0 marks the size as chosen here, so ShowRecordSize has a value and
    // ShowRecordScale has none.
    options.Record.Scale = 0;
    return {};
}

// The 4:3 size in use, or none where --record-scale chose the size.
std::string ShowRecordSize(const PlatformOptions& options)
{
    const RecordSettings& record = options.Record;
    return record.Scale != 0 ? "" : std::to_string(record.Width) + "x" + std::to_string(record.Height);
}

// The size is worked out at once, so 3 gives 960 by 600, and Scale keeps the 3 for
// ShowRecordScale.
std::string ApplyRecordScale(std::string_view value, PlatformOptions& options)
{
    uint64_t n = 0;
    if (!ParseNumber(value, n) || n == 0 || n > MaxRecordScale)
        return "--record-scale needs a whole number from 1 to " + std::to_string(MaxRecordScale) + ", not " +
               QuoteText(value);
    options.Record.Scale = uint32_t(n);
    options.Record.Width = uint32_t(ScreenWidth * n);
    options.Record.Height = uint32_t(ScreenHeight * n);
    return {};
}

// Seconds, whole or with up to six decimals, rounded up to the PC's frames.
std::string ApplyRecordLength(std::string_view value, PlatformOptions& options)
{
    constexpr uint64_t LongestSeconds = 86'400;
    // Without a point, find gives npos and substr(0, npos) is the whole text. ".5" has an empty
    // whole part and "2." an empty fraction, and ParseNumber refuses both; write 0.5 and 2.
    size_t point = value.find('.');
    std::string_view whole = value.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
    uint64_t seconds = 0;
    uint64_t part = 0;
    uint64_t scale = 1;
    // scale is 10 to the number of decimals, so a fraction is counted in units of its last digit:
    // "2.5" has part 5 and scale 10, "2.05" part 5 and scale 100. It may wrap for a very long
    // fraction, but good is then false and scale is not used.
    for (size_t k = 0; k < fraction.size(); ++k)
        scale *= 10;
    bool good = ParseNumber(whole, seconds) && seconds <= LongestSeconds && fraction.size() <= 6 &&
                (point == std::string_view::npos || ParseNumber(fraction, part));
    // Whole-number arithmetic that rounds up. At 70 frames a second, 2.5 is (25 x 70 + 9) / 10 =
    // 175 frames, and 0.01 is (1 x 70 + 99) / 100 = 1 frame rather than 0. At the limits, 86400
    // seconds with six decimals, the product stays near 6 million million, far inside 64 bits.
    uint64_t frames = good ? ((seconds * scale + part) * FramesPerSecond + scale - 1) / scale : 0;
    // "0" and "0.0" give no frames and are refused. The upper limit is needed again because good
    // tests whole seconds only: 86400.5 passes it, then comes to 35 frames too many.
    if (!good || frames == 0 || frames > LongestSeconds * FramesPerSecond)
        return "--record-length needs a number of seconds above 0 and at most " + std::to_string(LongestSeconds) +
               ", such as 10 or 2.5, not " + QuoteText(value);
    options.Record.LengthFrames = frames;
    return {};
}

std::string ApplyOverwrite(std::string_view, PlatformOptions& options)
{
    options.Record.Overwrite = true;
    return {};
}

std::string ShowRecordScale(const PlatformOptions& options)
{
    return options.Record.Scale == 0 ? "" : std::to_string(options.Record.Scale);
}

std::string ShowRecordFormat(const PlatformOptions& options) { return RecordExtension(options.Record.KeyFormat); }

std::string ApplyRecordFormat(std::string_view value, PlatformOptions& options)
{
    if (!RecordFormatOfName(value, options.Record.KeyFormat))
        return "unknown recording format " + QuoteText(value) + " (use gif, webp, mp4, webm or mkv)";
    if (!WebpRecording && options.Record.KeyFormat != RecordFormat::Gif)
        return "WebP and video recording are Linux only; --record-format takes gif here";
    return {};
}

template <bool PlatformOptions::*Field>
std::string SetFlag(std::string_view, PlatformOptions& options)
{
    options.*Field = true;
    return {};
}

// Group picks the settings struct inside PlatformOptions and Field the string in it, so each use
// in the table is a function of its own. The text is stored unchecked: a wrong key name or script
// is not refused here.
template <typename Settings, Settings PlatformOptions::*Group, std::string Settings::*Field>
std::string SetText(std::string_view value, PlatformOptions& options)
{
    (options.*Group).*Field = value;
    return {};
}

template <typename Settings, Settings PlatformOptions::*Group, std::string Settings::*Field>
std::string ShowText(const PlatformOptions& options)
{
    return (options.*Group).*Field;
}

// Anything but "false" turns the flag on, including the empty value of a plain --fullscreen. The
// callers let no other words through, and --fullscreen=false can undo a settings file's true.
template <bool WindowSettings::*Field>
std::string SetWindowFlag(std::string_view value, PlatformOptions& options)
{
    options.Window.*Field = value != "false";
    return {};
}

template <bool WindowSettings::*Field>
std::string ShowWindowFlag(const PlatformOptions& options)
{
    return options.Window.*Field ? "true" : "false";
}

std::string SetSettingsFile(std::string_view value, PlatformOptions& options)
{
    options.SettingsFile = value;
    return {};
}

// The help texts are literals and cannot take these numbers from the constants, so a changed
// constant stops the build here until text and assertion are changed with it.
static_assert(ScriptFileLimitBytes == 4 * 1024 * 1024, "--help names the script file's limit");
static_assert(DefaultEndingFrames == 700, "--help names the default ending's frames");

// The order is that of --help and of the settings listings. A row's position is also its index in
// OptionsSeen and in a section's line numbers, but nothing here fixes an index as a number, so
// rows may be moved. A new row needs a unique name, and a Show only if a settings file may hold
// it. Help lines are broken by hand, since PlatformHelp indents them but does not wrap them.
constexpr OptionSpec Options[] = {
    {"--backend", TerminalBackend ? "window|terminal|headless" : "window|headless",
     OptionOwner::All,
     TerminalBackend ? "where the PC runs; the default is the window where a\n"
                       "display can be opened, else the terminal where\n"
                       "standard input and output are one, else headless\n"
                       "(for scripts and pipelines)"
                     : "where the PC runs; the default is the window, and\n"
                       "headless where none can be opened (for scripts and\n"
                       "pipelines)",
     ApplyBackend},
    {"--seed", "N", OptionOwner::All, "fix the random seed so that a run repeats exactly", ApplySeed},
    {"--cpu-speed", "max|N", OptionOwner::All,
     "the emulated CPU's speed while nothing paces the\n"
     "drawing (Num Lock on): max, the default, as fast\n"
     "as this machine goes (millions of passes a second),\n"
     "or N passes a second; a 486 PC of the programs' time\n"
     "with its VGA card on the ISA bus made roughly 2000",
     ApplyCpuSpeed, ShowCpuSpeed},
    {"--script", "EVENTS", OptionOwner::Headless,
     "headless input, e.g. \"70 num-lock; 140 key Esc\":\n"
     "FRAME ACTION pairs (70 frames a second), actions:\n"
     "key NAME (Esc, Enter, Space, Up, F1, a, Ctrl+C,\n"
     "Alt+D, Semicolon, ...), num-lock, scroll-lock,\n"
     "caps-lock, insert, pause, ctrl-break, capture,\n"
     "record-start, record-stop (--record's file; later\n"
     "starts give %s-NNNN files beside it); #\n"
     "starts a comment. Without Esc or ctrl-break in it\n"
     "(an Esc that a pause takes counts as none), a\n"
     "script gets Esc 700 frames after its last event\n"
     "(no events: Esc at frame 700), so every run ends",
     SetText<HeadlessSettings, &PlatformOptions::Headless, &HeadlessSettings::Script>},
    {"--script-file", "PATH", OptionOwner::Headless, "the same events read from a file (at most 4 MB),\n"
     "one per line",
     SetText<HeadlessSettings, &PlatformOptions::Headless, &HeadlessSettings::ScriptFile>},
    {"--capture", "FOLDER", OptionOwner::Headless,
     "headless: write displayed frames there as PNG files:\n"
     "the frames of capture events and --capture-every;\n"
     "without either, every displayed frame",
     SetText<HeadlessSettings, &PlatformOptions::Headless, &HeadlessSettings::CaptureFolder>},
    {"--capture-every", "N", OptionOwner::Headless, "headless: capture every Nth frame as well", ApplyCaptureEvery},
    {"--fullscreen", "", OptionOwner::Window, "window: start in full screen (Alt+Enter toggles it)",
     SetWindowFlag<&WindowSettings::Fullscreen>, ShowWindowFlag<&WindowSettings::Fullscreen>},
    {"--scale", "MODE", OptionOwner::Window,
     "window: how the picture is enlarged, always centred\n"
     "at the 4:3 of the PC's screen: sharp (the default:\n"
     "every row equally tall, every column equally wide,\n"
     "a screen pixel that straddles two of them is their\n"
     "blend), nearest, smooth, or integer (whole\n"
     "multiples only, nearest to 4:3)",
     ApplyScale, ShowScale},
    {"--render", SdlWindow ? "surface|gpu" : "surface", OptionOwner::Window,
     SdlWindow ? "window: who draws the picture: the CPU into the\n"
                 "window's own surface, or SDL's renderer (the GPU).\n"
                 "The default is the surface where that renderer\n"
                 "would draw in software, and the GPU otherwise"
               : "window: the CPU draws the picture, through GDI;\n"
                 "the one way here",
     ApplyRender, ShowRender},
    {"--square-pixels", "", OptionOwner::Window, "window: square pixels, 16:10, not the screen's 4:3",
     SetWindowFlag<&WindowSettings::SquarePixels>, ShowWindowFlag<&WindowSettings::SquarePixels>},
    {"--window-id", "ID", OptionOwner::Window,
     "window: draw into the X window ID (decimal or 0x\n"
     "hex) that another program owns, in place of a\n"
     "window of its own: the picture fills it at 4:3 as\n"
     "--scale says, and follows its size. Also written\n"
     "--window-id ID",
     ApplyWindowId, nullptr, true},
    {"--root", "", OptionOwner::Window, "window: draw into the root window, the desktop itself", SetRoot},
    {"--saver", "", OptionOwner::Window,
     "window: a screensaver run in the window that\n"
     "--window-id or --root gives: no key reaches the\n"
     "program, the keyboard's lock states and lights are\n"
     "left alone (the program's start off), no pointer\n"
     "over the picture, nothing on standard output; a\n"
     "signal (the saver's SIGTERM) or the window's end\n"
     "ends it at once. XSCREENSAVER_WINDOW, which\n"
     "XScreenSaver sets, names the window where\n"
     "--window-id does not, and means --saver",
     SetWindowFlag<&WindowSettings::Saver>},
    {"--screenshots", "FOLDER", OptionOwner::Window,
     "window: where Print Screen saves the picture as\n"
     "%s-NNNN.png and Ctrl+Alt+R its recordings; the\n"
     "default is the current folder",
     SetText<WindowSettings, &PlatformOptions::Window, &WindowSettings::ScreenshotFolder>,
     ShowText<WindowSettings, &PlatformOptions::Window, &WindowSettings::ScreenshotFolder>},
    {"--lock-keys", "NUM[,SCROLL]", OptionOwner::Interactive,
     !TerminalBackend ? "window: keys that stand in for Num Lock and Scroll\n"
                        "Lock, for keyboards without them, e.g. F11,F12 or\n"
                        "none,F12; they then reach the program only as the\n"
                        "lock keys" :
     "window and terminal: keys that stand in for Num Lock\n"
     "and Scroll Lock, for keyboards without them, e.g.\n"
     "F11,F12 or none,F12; they then reach the program\n"
     "only as the lock keys. The terminal takes F1 to F12,\n"
     "Insert, Delete, Home, End, PageUp, PageDown, Tab and\n"
     "Backspace, and F7,F8 where it cannot report the\n"
     "lock keys itself",
     ApplyLockKeys, ShowLockKeys},
    // The window's look, its own keys and the settings file.
    {"--look", "clean|crt", OptionOwner::Window,
     "window: the picture as the frame holds it (clean, the\n"
     "default), or as a colour monitor showed it (crt):\n"
     "each row as the VGA's two scan lines, the second\n"
     "darker, and a faint aperture mask, at 4:3 whatever\n"
     "--square-pixels says; screenshots and recordings\n"
     "stay exact",
     ApplyLook, ShowLook},
    {"--fullscreen-key", "KEY", OptionOwner::Window,
     "window: the key that switches full screen on and off,\n"
     "Alt+Enter unless given: a key's name as --lock-keys\n"
     "takes them, after any of Ctrl+, Alt+ and Shift+\n"
     "(held with it), or none. One use for each key, and\n"
     "never a modifier or Pause alone",
     SetText<WindowSettings, &PlatformOptions::Window, &WindowSettings::FullscreenKey>,
     ShowText<WindowSettings, &PlatformOptions::Window, &WindowSettings::FullscreenKey>},
    {"--screenshot-key", "KEY", OptionOwner::Window,
     "window: the key that saves the picture, PrintScreen\n"
     "unless given",
     SetText<WindowSettings, &PlatformOptions::Window, &WindowSettings::ScreenshotKey>,
     ShowText<WindowSettings, &PlatformOptions::Window, &WindowSettings::ScreenshotKey>},
    {"--record-key", "KEY", OptionOwner::Window,
     "window: the key that starts and stops a recording,\n"
     "Ctrl+Alt+R unless given",
     SetText<WindowSettings, &PlatformOptions::Window, &WindowSettings::RecordKey>,
     ShowText<WindowSettings, &PlatformOptions::Window, &WindowSettings::RecordKey>},
    {"--config", "PATH", OptionOwner::All,
     "read the settings from this file, not from the\n"
     "default one (see Settings below)",
     SetSettingsFile},
    {"--no-config", "", OptionOwner::All, "read no settings file", SetFlag<&PlatformOptions::NoSettings>},
    {"--print-config", "", OptionOwner::All,
     "write the settings in use (the defaults, the settings\n"
     "file's, the command line's) as a settings file on\n"
     "standard output, and end",
     SetFlag<&PlatformOptions::PrintSettings>},
    {"--record", "FILE", OptionOwner::All,
     WebpRecording ? "record the picture from its first frame to the end\n"
                     "of the fade (or from the script's record-start), as\n"
                     "FILE.gif (pixels and colours exact, every second\n"
                     "frame, 35 a second, since GIF's delays are\n"
                     "hundredths: 3,3,3,3,3,3,2 of them per seven frames;\n"
                     "each frame only what changed), FILE.webp (lossless,\n"
                     "all 70 frames a second), or as video at 70 frames a\n"
                     "second: FILE.mp4 (H.264), FILE.webm (VP9) or\n"
                     "FILE.mkv (FFV1, lossless). The run's seed is written\n"
                     "into the file; a file there is replaced only with\n"
                     "--overwrite"
                   : "record the picture from its first frame to the end\n"
                     "of the fade (or from the script's record-start), as\n"
                     "FILE.gif (pixels and colours exact, every second\n"
                     "frame, 35 a second, since GIF's delays are\n"
                     "hundredths: 3,3,3,3,3,3,2 of them per seven frames);\n"
                     "a file there is replaced only with --overwrite",
     ApplyRecord},
    {"--record-size", "WxH", OptionOwner::All,
     "the recordings' size, 4:3 as the PC's screen showed\n"
     "the picture: 640x480, the default, or another 4:3\n"
     "size with even sides from 320x240 to 2560x1920. The\n"
     "PC's rows and columns are repeated, never blended:\n"
     "at 640x480 each row 2 or 3 times in turn, each\n"
     "column twice",
     ApplyRecordSize, ShowRecordSize},
    {"--record-scale", "N", OptionOwner::All,
     "recordings of N x 320 x 200: N (1 to 8) times the\n"
     "PC's pixels, square (16:10) rather than 4:3",
     ApplyRecordScale, ShowRecordScale},
    {"--record-length", "SECONDS", OptionOwner::All,
     "end each recording after this long by the PC's\n"
     "clock, e.g. 10 or 2.5; the default: when the\n"
     "picture goes",
     ApplyRecordLength},
    {"--overwrite", "", OptionOwner::All, "--record's file replaces a file of that name", ApplyOverwrite},
    {"--record-format", WebpRecording ? "gif|webp|mp4|webm|mkv" : "gif", OptionOwner::Window,
     WebpRecording ? "window: the format of the recordings that\n"
                     "Ctrl+Alt+R starts and stops, %s-NNNN.gif\n"
                     "(or .webp, ...) in the screenshots folder"
                   : "window: the format of the recordings that\n"
                     "Ctrl+Alt+R starts and stops, %s-NNNN.gif\n"
                     "in the screenshots folder; GIF alone here",
     ApplyRecordFormat, ShowRecordFormat},
    {"--warm", "", OptionOwner::All,
     "the warm design of velorin2 to velorin4, as the\n"
     "program argument ':)' chooses it, for settings that\n"
     "take options alone (XScreenSaver's); velorin1 has\n"
     "one design and ignores it",
     SetFlag<&PlatformOptions::Warm>},
    {"--stats", "", OptionOwner::All,
     TerminalBackend ? "at the end, palette loads and presented frames per\n"
                       "second (and the terminal's bytes per frame) as one\n"
                       "JSON line on standard error"
                     : "at the end, palette loads and presented frames per\n"
                       "second as one JSON line on standard error",
     SetFlag<&PlatformOptions::Stats>},
    {"--help", "", OptionOwner::All, "show this text", SetFlag<&PlatformOptions::Help>},
    {"--version", "", OptionOwner::All, "show the version", SetFlag<&PlatformOptions::Version>},
};

// Which options of the table were given; one may be given once.
using OptionsSeen = bool[std::size(Options)];

// Applies one argument, "--name" or "--name=value". The first pass and PutSettingsUnder's replay
// both come through here, each with its own seen, so an option given twice is caught within a pass
// and the replay is not mistaken for a repeat.
std::string ApplyOption(std::string_view arg, PlatformOptions& options, OptionsSeen& seen)
{
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    // Split at the first equals sign, so the value may hold more of them: --screenshots=a=b has
    // the value a=b. hasValue keeps "--name=" apart from "--name", whose values are both empty.
    if (auto equals = arg.find('='); equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        hasValue = true;
    }
    for (const OptionSpec& option : Options) {
        if (name != option.Name)
            continue;
        if (XWindowOption(option.Name))
            return std::string(name) + " draws into another program's X window, which Windows builds have not";
        // The row's address minus the table's start is its index, so the loop has to go over
        // references; the address of a copy would give a meaningless number.
        bool& given = seen[&option - Options];
        if (given)
            return "option " + std::string(name) + " is given twice; give it once";
        given = true;
        // A flag that a settings file may hold takes the file's values too, so that the
        // command line can say what the file would.
        bool fileFlag = option.Show && (value == "true" || value == "false");
        // --fullscreen=false passes as a file's value. --fullscreen= is refused for its empty
        // value, and --warm=true because a settings file cannot hold that flag.
        if (option.Value.empty() && hasValue && !fileFlag)
            return "option " + std::string(name) + " takes no value" +
                   (option.Show ? " (or true or false, as in a settings file), not " + QuoteText(value) : "");
        if (!option.Value.empty() && value.empty())
            return "option " + std::string(name) + " needs a value, as in " + std::string(name) + "=...";
        // Remembers the first option given of each kind, for CheckTogether's tests and messages.
        // It happens here and not in Apply: a settings file's entries go from ApplySetting
        // straight to Apply, so a scale set in the file does not make a headless run fail.
        std::string* first = option.Owner == OptionOwner::Window        ? &options.FirstWindowOption
                             : option.Owner == OptionOwner::Interactive ? &options.FirstInteractiveOption
                             : option.Owner == OptionOwner::Headless    ? &options.FirstHeadlessOption
                                                                        : nullptr;
        if (first && first->empty())
            *first = name;
        return option.Apply(value, options);
    }
    return "unknown option " + QuoteText(arg) + " (see --help)";
}

// The index of the option name in the table.
constexpr size_t OptionIndex(std::string_view name)
{
    size_t index = 0;
    while (index < std::size(Options) && Options[index].Name != name)
        ++index;
    return index;
}
// CheckTogether uses these three names to index seen. For a name that is not in the table
// OptionIndex returns the table's size, one past the end of seen; here that stops the build
// instead.
static_assert(OptionIndex("--record-scale") < std::size(Options));
static_assert(OptionIndex("--record-size") < std::size(Options));
static_assert(OptionIndex("--record-length") < std::size(Options));

// Whether the argument is an option, without "=", whose value may be the next argument.
bool ValueFollows(std::string_view arg)
{
    for (const OptionSpec& option : Options)
        if (option.ValueMayFollow && arg == option.Name)
            return true;
    return false;
}

// The checks between options; an error text, or empty. The options of one backend alone are
// the command line's: a settings file holds settings for every backend. seen: the command
// line's options.
std::string CheckTogether(const PlatformOptions& options, const OptionsSeen& seen)
{
    if (!options.Headless.Script.empty() && !options.Headless.ScriptFile.empty())
        return "give either --script or --script-file, not both";
    if (!options.SettingsFile.empty() && options.NoSettings)
        return "give either --config or --no-config, not both";
    // Automatic counts as neither, while a headless option makes headless true before
    // FinishOptions has set the backend. So --capture=shots --scale=smooth without --backend is
    // refused with --scale named, not run with the scale ignored.
    bool interactive = options.Backend == BackendChoice::Window || options.Backend == BackendChoice::Terminal;
    bool headless = options.Backend == BackendChoice::Headless || !options.FirstHeadlessOption.empty();
    if (interactive && !options.FirstHeadlessOption.empty())
        return "--script, --script-file, --capture and --capture-every need --backend=headless";
    if (!options.FirstWindowOption.empty() && headless)
        return options.FirstWindowOption + " belongs to the window and does not go with the headless backend";
    if (!options.FirstWindowOption.empty() && options.Backend == BackendChoice::Terminal)
        return options.FirstWindowOption + " belongs to the window and does not go with the terminal backend";
    if (!options.FirstInteractiveOption.empty() && headless)
        return options.FirstInteractiveOption +
               " belongs to the window and the terminal and does not go with the headless backend";
    // Asks what was given, not what is stored: the later of the two has already overwritten the
    // other. A size in the settings file under a scale on the command line is allowed.
    if (seen[OptionIndex("--record-size")] && seen[OptionIndex("--record-scale")])
        return "give either --record-size or --record-scale, not both";
    // Without --record only the window's record key records; the other backends have none.
    for (const char* name : {"--record-scale", "--record-size", "--record-length"})
        if (seen[OptionIndex(name)] && options.Record.File.empty() &&
            (headless || options.Backend == BackendChoice::Terminal))
            return std::string(name) + " needs --record=FILE with the " + (headless ? "headless" : "terminal") +
                   " backend, which has no record key";
    // Runs after TakeSaverWindow, so Target may also have come from XSCREENSAVER_WINDOW; the same
    // holds for the --saver check below.
    if (options.Window.Target != WindowTarget::Own && options.Window.Fullscreen)
        return "--fullscreen does not go with --window-id or --root: the picture fills the window given";
    if (options.Window.Saver && options.Window.Target == WindowTarget::Own)
        return "--saver needs the window to draw into: --window-id, --root or XSCREENSAVER_WINDOW";
    return {};
}

// XScreenSaver's window for its hack: where the window backend can run and the command line
// gives no window, the picture goes there; either way the run is a screensaver run.
std::string TakeSaverWindow(const char* saverWindow, PlatformOptions& options)
{
    // No error where the variable is unset or empty, or where the run is headless or in the
    // terminal: a value that such a run inherits must not stop it.
    if (!saverWindow || !*saverWindow || !options.FirstHeadlessOption.empty() ||
        (options.Backend != BackendChoice::Automatic && options.Backend != BackendChoice::Window))
        return {};
    if (options.Window.Target == WindowTarget::Own) {
        if (!ParseWindowId(saverWindow, options.Window.GivenWindow))
            return "XSCREENSAVER_WINDOW holds " + QuoteText(saverWindow) +
                   ", which is no X window's id (decimal or 0x hex)";
        options.Window.Target = WindowTarget::Given;
    }
    options.Window.Saver = true;
    return {};
}

// XScreenSaver's window, the checks between options (seen: the command line's), then the
// backend that a headless option alone chooses.
void FinishOptions(OptionsResult& result, const OptionsSeen& seen)
{
    // The order matters. The saver's window comes first, as the checks ask whether a target is
    // set; the headless backend comes last, as the checks work out for themselves that a headless
    // option means headless. Each step is skipped after an error, which keeps the first message.
    if (result.Error.empty())
        result.Error = TakeSaverWindow(result.SaverWindow, result.Options);
    if (result.Error.empty())
        result.Error = CheckTogether(result.Options, seen);
    if (result.Error.empty() && result.Options.Backend == BackendChoice::Automatic &&
        !result.Options.FirstHeadlessOption.empty())
        result.Options.Backend = BackendChoice::Headless;
}

// Null where no name matches. It also finds options that belong to the command line alone, so
// ApplySetting has to test Show itself.
const OptionSpec* FindSetting(std::string_view key)
{
    for (const OptionSpec& option : Options)
        if (option.Name.substr(2) == key)
            return &option;
    return nullptr;
}

// Goes by the placeholder that --help shows. A path option with another word there would keep its
// "~" unexpanded.
bool TakesPath(const OptionSpec& option)
{
    return option.Value == "FOLDER" || option.Value == "PATH" || option.Value == "FILE";
}

// The keys of a settings file, for the message about a key that is none of them.
std::string SettingKeys()
{
    std::string keys;
    for (const OptionSpec& option : Options)
        if (option.Show)
            keys += (keys.empty() ? "" : ", ") + std::string(option.Name.substr(2));
    return keys;
}

// "~" and "~/..." with home for the "~"; why not, or empty.
std::string ExpandHome(std::string& value, const char* home)
{
    // No shell expands the ~ in a file, so it is done here. With home /home/u, "~/shots" becomes
    // /home/u/shots and "~" becomes /home/u, while "~other/shots" is an error. A ~ further in is
    // left as it is.
    if (!value.starts_with('~'))
        return {};
    if (value.size() > 1 && value[1] != '/')
        return "only ~ and ~/ stand for the home folder, not " + QuoteText(value) + "; write the path in full";
    // Without this, an empty home would turn "~/shots" into /shots, at the root.
    if (!home || !*home)
        return "~ stands for the home folder, but HOME is not set; write the path in full";
    value.replace(0, 1, home);
    return {};
}

// One entry of a settings file into options; seenLines: the line of each option's entry in the
// same section so far, 0 for none. Why not, or empty.
std::string ApplySetting(const SettingsEntry& entry, PlatformOptions& options, int* seenLines, const char* home,
                         const OptionSpec*& applied)
{
    // Set only once all checks before Apply have passed. The caller reads it only where no error
    // came back, and then it is not null.
    applied = nullptr;
    if (entry.Key.starts_with("--"))
        return "a setting's key has no -- before it: write " + QuoteText(entry.Key.substr(2) + " = ...");
    const OptionSpec* option = FindSetting(entry.Key);
    if (!option || entry.Key.empty())
        return "unknown setting " + QuoteText(entry.Key) + " (the settings are " + SettingKeys() + ")";
    if (!option->Show)
        return std::string(option->Name) + " is for one run: give it on the command line, not in a settings file";
    // seenLines needs one int for each table row. It holds the entry's line for the message, and 0
    // means not seen, so lines have to count from 1.
    int& seen = seenLines[option - Options];
    if (seen != 0)
        return std::string(entry.Key) + " is given twice in one section, first on line " + std::to_string(seen) +
               "; give it once";
    seen = entry.Line;
    std::string value = entry.Value;
    // Stricter than the command line: in a file a flag needs its word written out, so "fullscreen
    // =" with nothing behind it is an error.
    if (option->Value.empty() && value != "true" && value != "false")
        return entry.Key + " is true or false, not " + QuoteText(value);
    if (value.empty())
        return entry.Key + " needs a value, as in " + entry.Key + " = " + std::string(option->Value);
    if (TakesPath(*option))
        if (std::string error = ExpandHome(value, home); !error.empty())
            return entry.Key + ": " + error;
    applied = option;
    return option->Apply(value, options);
}

} // namespace

// Arguments after "--", which is itself dropped, go to the program even if they look like platform
// options, and so does one with a single dash. After an error the loop goes on without applying
// more, so argv is still sorted out in full.
OptionsResult ParsePlatformOptions(int argc, char** argv, const char* saverWindow)
{
    // Program arguments keep their order; they are gathered in place at the front of argv.
    OptionsResult result;
    OptionsSeen seen = {};
    // Starts behind argv[0]. kept never passes i, so an argument is written only to a place that
    // has already been read.
    int kept = 1;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.starts_with("--")) {
            std::string joined;
            // The next argument is taken whatever it looks like. As the last argument, --window-id
            // is left as it is and fails in ApplyOption for its missing value.
            if (i + 1 < argc && ValueFollows(arg)) {
                joined = std::string(arg) + "=" + argv[++i];
                arg = joined;
            }
            if (result.Error.empty())
                result.Error = ApplyOption(arg, result.Options, seen);
            // Kept in the joined form, one string for each option, so that PutSettingsUnder can
            // replay them through ApplyOption.
            result.OptionArguments.emplace_back(arg);
            continue;
        }
        argv[kept++] = argv[i];
    }
    // The slot is free: --warm itself was taken out.
    static char warmArgument[] = ":)";
    // Goes behind the program's own arguments. The text is static because argv still points to it
    // after the return.
    if (result.Options.Warm)
        argv[kept++] = warmArgument;
    result.SaverWindow = saverWindow;
    // A headless option alone chooses the headless backend.
    FinishOptions(result, seen);
    // The list stays ended by a null pointer, as argv is by convention. With argc 0 nothing is
    // written, and ProgramArgc is 0 although kept is 1.
    if (argc > 0)
        argv[kept] = nullptr;
    result.ProgramArgc = argc > 0 ? kept : 0;
    result.ProgramArgv = argv;
    return result;
}

// Starts again from the defaults, puts the file's entries on them, then the command line. result
// changes only in the last step, so after an error it still holds its earlier options. program
// names the section that counts besides the lines outside any section.
std::string PutSettingsUnder(OptionsResult& result, const std::vector<SettingsEntry>& entries, std::string_view program,
                             const char* home, const std::string& source)
{
    // Each section's entries are checked; those of other programs' sections go nowhere.
    PlatformOptions layered;
    PlatformOptions elsewhere;
    // Line numbers are kept by section, so scale may stand once for every program and once more in
    // [NAME]. A section that is resumed further down finds its old numbers, and a repeat there is
    // still caught.
    std::vector<std::pair<std::string, std::vector<int>>> seen;
    for (const SettingsEntry& entry : entries) {
        auto section = std::ranges::find(seen, entry.Section, &std::pair<std::string, std::vector<int>>::first);
        if (section == seen.end())
            section = seen.insert(seen.end(), {entry.Section, std::vector<int>(std::size(Options))});
        bool mine = entry.Section.empty() || entry.Section == program;
        const OptionSpec* applied = nullptr;
        if (std::string error = ApplySetting(entry, mine ? layered : elsewhere, section->second.data(), home, applied);
            !error.empty())
            return "line " + std::to_string(entry.Line) + ": " + error;
        if (!mine)
            continue;
        // A program's section comes after the lines for every program, and wins.
        std::erase_if(layered.SettingPlaces, [&](const auto& place) { return place.Option == applied->Name; });
        layered.SettingPlaces.push_back({applied->Name, entry.Line});
    }
    layered.SettingsSource = source;
    OptionsResult again;
    again.Options = std::move(layered);
    // The replay needs a fresh record: with the first pass's marks every option would count as
    // given twice.
    OptionsSeen given = {};
    for (const std::string& argument : result.OptionArguments)
        if (again.Error.empty())
            again.Error = ApplyOption(argument, again.Options, given);
    // A value that the command line has replaced must not be blamed on the file. FindSetting
    // cannot give null here, since the places carry names from the table itself.
    std::erase_if(again.Options.SettingPlaces,
                  [&](const auto& place) { return given[FindSetting(place.Option.substr(2)) - Options]; });
    // FinishOptions reads the window from the result it is handed, so without this line a
    // screensaver run with a settings file would lose it.
    again.SaverWindow = result.SaverWindow;
    FinishOptions(again, given);
    if (!again.Error.empty())
        return again.Error;
    result.Options = std::move(again.Options);
    return {};
}

// Matches a message that begins with the option's name and a colon. The colon keeps names apart
// that begin alike: "--fullscreen-key: ..." is no message about --fullscreen. Empty where the
// option has no place in the file, or the message has another form.
std::string SettingPlaceOf(const PlatformOptions& options, std::string_view message)
{
    for (const auto& place : options.SettingPlaces)
        if (message.starts_with(place.Option) && message.substr(place.Option.size()).starts_with(':'))
            return "settings file " + QuoteText(options.SettingsSource) + ": line " + std::to_string(place.Line) + ": ";
    return {};
}

std::vector<SettingText> PlatformSettings(const PlatformOptions& options)
{
    std::vector<SettingText> settings;
    for (const OptionSpec& option : Options)
        if (option.Show)
            settings.push_back({option.Name.substr(2), option.Show(options), option.Value, option.Help});
    return settings;
}

std::string PlatformHelp(const char* programName, const char* summary, const char* argument)
{
    // The hand-written lines further down are padded to this column as well, so a change here has
    // to be made there too.
    constexpr size_t HelpColumn = 29;
    std::string text;
    text += "Usage: ";
    text += programName;
    text += argument ? std::string(" [platform options] ['") + argument + "']\n"
                     : std::string(" [platform options] [program arguments]\n");
    text += summary;
    text += "\n\nPlatform options (taken out before the program sees its command line):\n";
    for (const OptionSpec& option : Options) {
        if (XWindowOption(option.Name))
            continue;
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about literal + string.
        std::string head = "  ";
        head += option.Name;
        if (!option.Value.empty()) {
            head += '=';
            head += option.Value;
        }
        // A head too wide for the column has the help start on the line below it.
        if (head.size() >= HelpColumn) {
            head += '\n';
            head.append(HelpColumn, ' ');
        } else
            head.resize(HelpColumn, ' ');
        text += head;
        std::string_view help = option.Help;
        // The first line follows the head, later ones are indented to the column. "%s" is looked
        // for within one line, so it must not be split by a newline.
        for (size_t line = 0; !help.empty(); ++line) {
            size_t end = help.find('\n');
            std::string_view part = help.substr(0, end);
            if (line > 0)
                text += std::string(HelpColumn, ' ');
            for (size_t at; (at = part.find("%s")) != std::string_view::npos; part.remove_prefix(at + 2)) {
                text += part.substr(0, at);
                text += programName;
            }
            text += part;
            text += '\n';
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    text += "  --                         end of platform options\n";
    text += "\n" + std::string(SettingsFilePlace) +
            "the key an option's name without the --, a flag's value true or false, ~/ at the start\n"
            "of a folder the home folder; # starts a comment line. The lines after a line [NAME],\n"
            "NAME a program's (as [" +
            programName +
            "]), are that program's alone. The command line's options override\n"
            "the file's. The options that a file may hold (--print-config writes them all):\n";
    std::string keys = " ";
    for (const OptionSpec& option : Options) {
        if (!option.Show)
            continue;
        std::string key = " " + std::string(option.Name.substr(2)) + ",";
        // Keeps the lines to 90 characters. The test for more than the leading space stops a first
        // key, however long, from leaving an empty line before it.
        if (keys.size() > 1 && keys.size() + key.size() > 90) {
            text += keys + "\n";
            keys = " ";
        }
        keys += key;
    }
    // Takes off the last key's comma. A key is added after each line break, so the final line is
    // not left empty.
    keys.pop_back();
    text += keys + "\n";
    text += "\n"
            "Keys in the window, which never reach the program (see --fullscreen-key,\n"
            "--screenshot-key and --record-key for others):\n"
            "  Alt+Enter                  full screen and back\n"
            "  Print Screen               save the picture as a PNG file (see --screenshots)\n"
            "  Ctrl+Alt+R                 start or stop a recording (see --record-format)\n"
            "  the keys of --lock-keys    Num Lock and Scroll Lock\n";
    if (TerminalBackend)
        text += "Keys in the terminal, which never reach the program:\n"
                "  Ctrl+\\                     Ctrl-Break\n"
                "  Ctrl+Z                     suspend (the shell's fg resumes)\n"
                "  the keys of --lock-keys    Num Lock and Scroll Lock (F7 and F8 where the\n"
                "                             terminal cannot report the lock keys)\n"
                "Keys of the PC, in the window, the terminal and in scripts:\n";
    else
        text += "Keys of the PC, in the window and in scripts:\n";
    text += "  Pause                      hold the PC until the next key, which is consumed\n"
            "  Ctrl+Pause                 Ctrl-Break: end at the program's next key read or\n"
            "                             console write (during the fade-out, after the title\n"
            "                             line), with no closing text\n"
            "\n"
            "Exit codes:\n"
            "  0                          a normal end\n"
            "  1                          --help, --version or --print-config could not be written\n";
    if (TerminalBackend)
        text += "  2                          a bad option or script, no window for --backend=window,\n"
                "                             no terminal (or too small a one) for --backend=terminal,\n"
                "                             or a given window that cannot be drawn into\n"
                "  255                        Ctrl-Break, the window closed (a given window gone too),\n"
                "                             or the terminal gone\n"
                "SIGINT, SIGTERM and SIGHUP end a window or terminal run by that signal after its\n"
                "teardown.\n";
    else
        text += "  2                          a bad option or script, or no window for --backend=window\n"
                "  255                        Ctrl-Break, or the window closed\n"
                "Ctrl+C, Ctrl+Break or closing the console that started a program end its run after\n"
                "its teardown, with Windows' own code for Ctrl+C (0xC000013A).\n";
    return text;
}

// The option that a single-dash argument seems to mean, with two dashes, or empty. "-scale=smooth"
// gives --scale=smooth, and "-roo" gives --root, the one name it begins. Nothing is applied here.
std::string DoubleDashSpelling(std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-')
        return {};
    std::string_view name = argument.substr(1);
    std::string_view value;
    if (auto equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals);
        name = name.substr(0, equals);
    }
    // "-=x" has no name, and an empty name would count as the start of every option.
    if (name.empty())
        return {};
    std::string_view found;
    bool ambiguous = false;
    for (const OptionSpec& option : Options) {
        std::string_view bare = option.Name.substr(2);
        // An exact name wins at once, even where longer names begin with it: "-fullscreen" is
        // --fullscreen in spite of --fullscreen-key.
        if (bare == name)
            return std::string(option.Name).append(value);
        if (bare.starts_with(name)) {
            // True from the second match on, since found is not emptied again: "-full" begins two
            // names and gives nothing.
            ambiguous = !found.empty();
            found = option.Name;
        }
    }
    if (found.empty() || ambiguous)
        return {};
    return std::string(found).append(value);
}

// Choices stays empty for free values such as a folder, and also for a value with a single
// possible word, which has no "|" to split at.
std::vector<PlatformOptionText> PlatformOptionTexts()
{
    std::vector<PlatformOptionText> texts;
    for (const OptionSpec& option : Options) {
        PlatformOptionText text{option.Name, option.Value, option.Help, {}, option.Show != nullptr};
        if (option.Apply == ApplyScale) {
            for (const ScaleName& scale : Scales)
                text.Choices.push_back(scale.Name);
        } else if (option.Apply == ApplyLockKeys) {
            // The keys every backend takes; the window takes more.
            text.Choices.push_back("none");
            if constexpr (TerminalBackend)
                for (std::string_view name : TerminalStandInNames())
                    text.Choices.push_back(name);
        } else if (option.Value.find('|') != std::string_view::npos) {
            // "window|terminal|headless", "max|N": the names, not the placeholders.
            for (std::string_view rest = option.Value;;) {
                // "max|N" gives max and drops N for its capital; "clean|crt" gives both. The last
                // part has no bar behind it, so the loop ends only after that part has been looked
                // at.
                size_t bar = rest.find('|');
                std::string_view choice = rest.substr(0, bar);
                if (!choice.empty() && !(choice[0] >= 'A' && choice[0] <= 'Z'))
                    text.Choices.push_back(choice);
                if (bar == std::string_view::npos)
                    break;
                rest.remove_prefix(bar + 1);
            }
        }
        texts.push_back(std::move(text));
    }
    return texts;
}
