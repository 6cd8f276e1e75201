#include "platform/launcher/options.h"

#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/kit/outside_text.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/vga.h"
#include "platform/script/script.h"

namespace {

// Which backends an option belongs to: all, the window alone, the window and the terminal
// (the interactive ones), or headless alone.
enum class OptionOwner { All, Window, Interactive, Headless };

// Applies an option's value (empty for a flag); returns an error text, or empty.
using ApplyValue = std::string (*)(std::string_view value, PlatformOptions& options);

struct OptionSpec {
    std::string_view Name;
    std::string_view Value; // what it takes, as --help shows it; empty for a flag
    OptionOwner Owner;
    std::string_view Help;  // the help's lines for it; "%s" stands for the program's name
    ApplyValue Apply;
};

bool ParseNumber(std::string_view text, uint64_t& value)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string ApplyBackend(std::string_view value, PlatformOptions& options)
{
    if (value == "window")
        options.Backend = BackendChoice::Window;
    else if (value == "terminal")
        options.Backend = BackendChoice::Terminal;
    else if (value == "headless")
        options.Backend = BackendChoice::Headless;
    else
        return "unknown backend " + QuoteText(value) + " (use window, terminal or headless)";
    return {};
}

std::string ApplySeed(std::string_view value, PlatformOptions& options)
{
    if (!ParseNumber(value, options.Seed))
        return "--seed needs a whole number from 0 to 18446744073709551615, not " + QuoteText(value);
    options.SeedFixed = true;
    return {};
}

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

std::string ApplyScale(std::string_view value, PlatformOptions& options)
{
    struct Choice {
        std::string_view Name;
        ScaleChoice Scale;
    };
    constexpr Choice Scales[] = {{"sharp", ScaleChoice::Sharp},
                                 {"nearest", ScaleChoice::Nearest},
                                 {"smooth", ScaleChoice::Smooth},
                                 {"integer", ScaleChoice::Integer}};
    for (const Choice& scale : Scales) {
        if (value == scale.Name) {
            options.Window.Scale = scale.Scale;
            return {};
        }
    }
    return "unknown scaling " + QuoteText(value) + " (use sharp, nearest, smooth or integer)";
}

std::string ApplyRender(std::string_view value, PlatformOptions& options)
{
    if (value == "surface")
        options.Window.Render = RenderChoice::Surface;
    else if (value == "gpu")
        options.Window.Render = RenderChoice::Gpu;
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
    options.Window.NumLockKey = first;
    options.Window.ScrollLockKey = second;
    options.Terminal.NumLockKey = first;
    options.Terminal.ScrollLockKey = second;
    return {};
}

std::string ApplyRecord(std::string_view value, PlatformOptions& options)
{
    RecordFormat format;
    if (!RecordFormatOfPath(value, format))
        return RecordNameNeeded(value);
    options.Record.File = value;
    return {};
}

constexpr std::string_view SizeOrScale = "give either --record-size or --record-scale, not both";

// WxH, 4:3 with even sides (4:2:0 video halves both), from the PC's 320 columns.
std::string ApplyRecordSize(std::string_view value, PlatformOptions& options)
{
    if (options.Record.Scale != 0)
        return std::string(SizeOrScale);
    size_t cross = value.find_first_of("xX");
    uint64_t width = 0;
    uint64_t height = 0;
    if (cross == std::string_view::npos || !ParseNumber(value.substr(0, cross), width) ||
        !ParseNumber(value.substr(cross + 1), height) || width * 3 != height * 4 || width % 2 || height % 2 ||
        width < MinRecordWidth || width > MaxRecordWidth)
        return "--record-size needs a 4:3 size with even sides from " + std::to_string(MinRecordWidth) + "x" +
               std::to_string(MinRecordWidth * 3 / 4) + " to " + std::to_string(MaxRecordWidth) + "x" +
               std::to_string(MaxRecordHeight) + ", such as 640x480 or 960x720, not " + QuoteText(value);
    options.Record.Width = uint32_t(width);
    options.Record.Height = uint32_t(height);
    options.Record.SizeGiven = true;
    return {};
}

std::string ApplyRecordScale(std::string_view value, PlatformOptions& options)
{
    if (options.Record.SizeGiven)
        return std::string(SizeOrScale);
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
    size_t point = value.find('.');
    std::string_view whole = value.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : value.substr(point + 1);
    uint64_t seconds = 0;
    uint64_t part = 0;
    uint64_t scale = 1;
    for (size_t k = 0; k < fraction.size(); ++k)
        scale *= 10;
    bool good = ParseNumber(whole, seconds) && seconds <= LongestSeconds && fraction.size() <= 6 &&
                (point == std::string_view::npos || ParseNumber(fraction, part));
    uint64_t frames = good ? ((seconds * scale + part) * FramesPerSecond + scale - 1) / scale : 0;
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

std::string ApplyRecordFormat(std::string_view value, PlatformOptions& options)
{
    if (!RecordFormatOfName(value, options.Record.KeyFormat))
        return "unknown recording format " + QuoteText(value) + " (use gif, webp, mp4, webm or mkv)";
    return {};
}

template <bool PlatformOptions::*Field>
std::string SetFlag(std::string_view, PlatformOptions& options)
{
    options.*Field = true;
    return {};
}

template <typename Settings, Settings PlatformOptions::*Group, std::string Settings::*Field>
std::string SetText(std::string_view value, PlatformOptions& options)
{
    (options.*Group).*Field = value;
    return {};
}

template <bool WindowSettings::*Field>
std::string SetWindowFlag(std::string_view, PlatformOptions& options)
{
    options.Window.*Field = true;
    return {};
}

static_assert(ScriptFileLimitBytes == 4 * 1024 * 1024, "--help names the script file's limit");
static_assert(DefaultEndingFrames == 700, "--help names the default ending's frames");

constexpr OptionSpec Options[] = {
    {"--backend", "window|terminal|headless", OptionOwner::All,
     "where the PC runs; the default is the window where a\n"
     "display can be opened, else the terminal where\n"
     "standard input and output are one, else headless\n"
     "(for scripts and pipelines)",
     ApplyBackend},
    {"--seed", "N", OptionOwner::All, "fix the random seed so that a run repeats exactly", ApplySeed},
    {"--cpu-speed", "max|N", OptionOwner::All,
     "the emulated CPU's speed while nothing paces the\n"
     "drawing (Num Lock on): max, the default, as fast\n"
     "as this machine goes (millions of passes a second),\n"
     "or N passes a second; a 486 PC of the programs' time\n"
     "with its VGA card on the ISA bus made roughly 2000",
     ApplyCpuSpeed},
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
     SetWindowFlag<&WindowSettings::Fullscreen>},
    {"--scale", "MODE", OptionOwner::Window,
     "window: how the picture is enlarged, always centred\n"
     "at the 4:3 of the PC's screen: sharp (the default:\n"
     "every row equally tall, every column equally wide,\n"
     "a screen pixel that straddles two of them is their\n"
     "blend), nearest, smooth, or integer (whole\n"
     "multiples only, nearest to 4:3)",
     ApplyScale},
    {"--render", "surface|gpu", OptionOwner::Window,
     "window: who draws the picture: the CPU into the\n"
     "window's own surface, or SDL's renderer (the GPU).\n"
     "The default is the surface where that renderer\n"
     "would draw in software, and the GPU otherwise",
     ApplyRender},
    {"--square-pixels", "", OptionOwner::Window, "window: square pixels, 16:10, not the screen's 4:3",
     SetWindowFlag<&WindowSettings::SquarePixels>},
    {"--screenshots", "FOLDER", OptionOwner::Window,
     "window: where Print Screen saves the picture as\n"
     "%s-NNNN.png; the default is the current folder",
     SetText<WindowSettings, &PlatformOptions::Window, &WindowSettings::ScreenshotFolder>},
    {"--lock-keys", "NUM[,SCROLL]", OptionOwner::Interactive,
     "window and terminal: keys that stand in for Num Lock\n"
     "and Scroll Lock, for keyboards without them, e.g.\n"
     "F11,F12 or none,F12; they then reach the program\n"
     "only as the lock keys. The terminal takes F1 to F12,\n"
     "Insert, Delete, Home, End, PageUp, PageDown, Tab and\n"
     "Backspace, and F7,F8 where it cannot report the\n"
     "lock keys itself",
     ApplyLockKeys},
    {"--record", "FILE", OptionOwner::All,
     "record the picture from its first frame to the end\n"
     "of the fade (or from the script's record-start), as\n"
     "FILE.gif (pixels and colours exact, every second\n"
     "frame, 35 a second, since GIF's delays are\n"
     "hundredths: 3,3,3,3,3,3,2 of them per seven frames;\n"
     "each frame only what changed), FILE.webp (lossless,\n"
     "all 70 frames a second), or as video at 70 frames a\n"
     "second: FILE.mp4 (H.264), FILE.webm (VP9) or\n"
     "FILE.mkv (FFV1, lossless). The run's seed is written\n"
     "into the file; a file there is replaced only with\n"
     "--overwrite",
     ApplyRecord},
    {"--record-size", "WxH", OptionOwner::All,
     "the recordings' size, 4:3 as the PC's screen showed\n"
     "the picture: 640x480, the default, or another 4:3\n"
     "size with even sides from 320x240 to 2560x1920. The\n"
     "PC's rows and columns are repeated, never blended:\n"
     "at 640x480 each row 2 or 3 times in turn, each\n"
     "column twice",
     ApplyRecordSize},
    {"--record-scale", "N", OptionOwner::All,
     "recordings of N x 320 x 200: N (1 to 8) times the\n"
     "PC's pixels, square (16:10) rather than 4:3",
     ApplyRecordScale},
    {"--record-length", "SECONDS", OptionOwner::All,
     "end each recording after this long by the PC's\n"
     "clock, e.g. 10 or 2.5; the default: when the\n"
     "picture goes",
     ApplyRecordLength},
    {"--overwrite", "", OptionOwner::All, "--record's file replaces a file of that name", ApplyOverwrite},
    {"--record-format", "gif|webp|mp4|webm|mkv", OptionOwner::Window,
     "window: the format of the recordings that\n"
     "Ctrl+Alt+R starts and stops, %s-NNNN.gif\n"
     "(or .webp, ...) in the screenshots folder",
     ApplyRecordFormat},
    {"--stats", "", OptionOwner::All,
     "at the end, palette loads and presented frames per\n"
     "second (and the terminal's bytes per frame) as one\n"
     "JSON line on standard error",
     SetFlag<&PlatformOptions::Stats>},
    {"--help", "", OptionOwner::All, "show this text", SetFlag<&PlatformOptions::Help>},
    {"--version", "", OptionOwner::All, "show the version", SetFlag<&PlatformOptions::Version>},
};

// Which options of the table were given; one may be given once.
using OptionsSeen = bool[std::size(Options)];

std::string ApplyOption(std::string_view arg, PlatformOptions& options, OptionsSeen& seen)
{
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    if (auto equals = arg.find('='); equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        hasValue = true;
    }
    for (const OptionSpec& option : Options) {
        if (name != option.Name)
            continue;
        bool& given = seen[&option - Options];
        if (given)
            return "option " + std::string(name) + " is given twice; give it once";
        given = true;
        if (option.Value.empty() && hasValue)
            return "option " + std::string(name) + " takes no value";
        if (!option.Value.empty() && value.empty())
            return "option " + std::string(name) + " needs a value, as in " + std::string(name) + "=...";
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

// The checks between options; an error text, or empty.
std::string CheckTogether(const PlatformOptions& options)
{
    if (!options.Headless.Script.empty() && !options.Headless.ScriptFile.empty())
        return "give either --script or --script-file, not both";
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
    return {};
}

} // namespace

OptionsResult ParsePlatformOptions(int argc, char** argv)
{
    // Program arguments keep their order; they are gathered in place at the front of argv.
    OptionsResult result;
    OptionsSeen seen = {};
    int kept = 1;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.starts_with("--")) {
            if (result.Error.empty())
                result.Error = ApplyOption(arg, result.Options, seen);
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (result.Error.empty())
        result.Error = CheckTogether(result.Options);
    // A headless option alone chooses the headless backend.
    if (result.Error.empty() && result.Options.Backend == BackendChoice::Automatic &&
        !result.Options.FirstHeadlessOption.empty())
        result.Options.Backend = BackendChoice::Headless;
    if (argc > 0)
        argv[kept] = nullptr;
    result.ProgramArgc = argc > 0 ? kept : 0;
    result.ProgramArgv = argv;
    return result;
}

std::string PlatformHelp(const char* programName, const char* summary, const char* argument)
{
    constexpr size_t HelpColumn = 29;
    std::string text;
    text += "Usage: ";
    text += programName;
    text += argument ? std::string(" [platform options] ['") + argument + "']\n"
                     : std::string(" [platform options] [program arguments]\n");
    text += summary;
    text += "\n\nPlatform options (taken out before the program sees its command line):\n";
    for (const OptionSpec& option : Options) {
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
    text += "\n"
            "Keys in the window, which never reach the program:\n"
            "  Alt+Enter                  full screen and back\n"
            "  Print Screen               save the picture as a PNG file (see --screenshots)\n"
            "  Ctrl+Alt+R                 start or stop a recording (see --record-format)\n"
            "  the keys of --lock-keys    Num Lock and Scroll Lock\n"
            "Keys in the terminal, which never reach the program:\n"
            "  Ctrl+\\                     Ctrl-Break\n"
            "  Ctrl+Z                     suspend (the shell's fg resumes)\n"
            "  the keys of --lock-keys    Num Lock and Scroll Lock (F7 and F8 where the\n"
            "                             terminal cannot report the lock keys)\n"
            "Keys of the PC, in the window, the terminal and in scripts:\n"
            "  Pause                      hold the PC until the next key, which is consumed\n"
            "  Ctrl+Pause                 Ctrl-Break: end at the program's next key read or\n"
            "                             console write (during the fade-out, after the title\n"
            "                             line), with no closing text\n"
            "\n"
            "Exit codes:\n"
            "  0                          a normal end\n"
            "  1                          --help or --version could not be written\n"
            "  2                          a bad option or script, no window for --backend=window,\n"
            "                             or no terminal (or too small a one) for --backend=terminal\n"
            "  255                        Ctrl-Break, the window closed, or the terminal gone\n"
            "SIGINT, SIGTERM and SIGHUP end a window or terminal run by that signal after its\n"
            "teardown.\n";
    return text;
}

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
    if (name.empty())
        return {};
    std::string_view found;
    bool ambiguous = false;
    for (const OptionSpec& option : Options) {
        std::string_view bare = option.Name.substr(2);
        if (bare == name)
            return std::string(option.Name).append(value);
        if (bare.starts_with(name)) {
            ambiguous = !found.empty();
            found = option.Name;
        }
    }
    if (found.empty() || ambiguous)
        return {};
    return std::string(found).append(value);
}

std::vector<PlatformOptionText> PlatformOptionTexts()
{
    std::vector<PlatformOptionText> texts;
    for (const OptionSpec& option : Options)
        texts.push_back({option.Name, option.Value, option.Help});
    return texts;
}
