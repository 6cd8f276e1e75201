/*
 * Splits a command line in one pass into platform options and program arguments, and writes the
 * help text. Each argument that starts with two dashes goes to ApplyOption, which looks it up in
 * the small tables or a chain of name checks and writes the outcome into the options being built.
 * Failures travel as text: an empty string means success, and the first message stops further
 * options from being applied. The check between options runs after the pass, because it needs the
 * final values. The help is written by hand, so a new option needs its own text there.
 */
#include "platform/options.h"

#include <SDL.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Succeeds only when the whole text is one decimal number that fits 64 bits. Signs and leading
// spaces are refused, since from_chars accepts neither for an unsigned type.
bool ParseNumber(std::string_view text, uint64_t& value)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "12x" parses as 12 without an error but stops at
    // the x. By then value already holds 12, so callers must not use it after a false return.
    return error == std::errc() && end == text.data() + text.size();
}

// A host key that can stand in for a lock key: any key SDL names, but not one the platform or
// its other keys need (the modifiers and Pause of Alt+Enter and Ctrl+Break, Print Screen).
std::string ParseLockKey(std::string_view name, int& scancode)
{
    if (name == "none") {
        // 0 is SDL_SCANCODE_UNKNOWN, which no real key has, so it can mean that nothing stands in
        // for the lock key.
        scancode = 0;
        return {};
    }
    // SDL wants a terminated string, which a view into a longer argument is not.
    std::string text(name);
    SDL_Scancode key = SDL_GetScancodeFromName(text.c_str());
    if (key == SDL_SCANCODE_UNKNOWN)
        return "--lock-keys: unknown key '" + text + "' (use key names such as F11, F12, Insert, Menu or none)";
    // SDL numbers the eight modifiers in one run, from left Ctrl to right GUI, so one range test
    // covers both sides of Ctrl, Shift, Alt and GUI.
    if ((key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) || key == SDL_SCANCODE_PRINTSCREEN ||
        key == SDL_SCANCODE_PAUSE)
        return "--lock-keys: " + text + " cannot stand in for a lock key; it is needed as it is";
    scancode = int(key);
    return {};
}

// Reads "NUM" or "NUM,SCROLL". Num Lock's key is stored before Scroll Lock's is examined, so a
// failure can leave the first one changed; the error text is what tells the caller not to use
// them.
std::string ParseLockKeys(std::string_view value, PlatformOptions& options)
{
    std::string_view first = value;
    std::string_view second = "none";
    if (auto comma = value.find(','); comma != std::string_view::npos) {
        first = value.substr(0, comma);
        second = value.substr(comma + 1);
        if (second.find(',') != std::string_view::npos)
            return "--lock-keys takes one or two keys, for Num Lock and Scroll Lock, not '" + std::string(value) + "'";
    }
    // Catches ",F12" and "F11,". Leaving one side out has to be written as none, as in "none,F12".
    if (first.empty() || second.empty())
        return "--lock-keys needs a key name on each side of the comma, not '" + std::string(value) + "'";
    if (auto e = ParseLockKey(first, options.NumLockKey); !e.empty())
        return e;
    if (auto e = ParseLockKey(second, options.ScrollLockKey); !e.empty())
        return e;
    // Compares scancodes rather than text, so "f11,F11" is refused too, as SDL ignores case in key
    // names. The test for 0 lets "none,none" through.
    if (options.NumLockKey != 0 && options.NumLockKey == options.ScrollLockKey)
        return "--lock-keys: one key cannot stand in for both Num Lock and Scroll Lock";
    return {};
}

struct FlagOption {
    std::string_view Name;
    // A pointer to member, so a row says which bool to set and one loop serves every flag.
    bool PlatformOptions::*Field;
};
constexpr FlagOption FlagOptions[] = {
    {"--help", &PlatformOptions::Help},
    {"--version", &PlatformOptions::Version},
    {"--stats", &PlatformOptions::Stats},
    {"--fullscreen", &PlatformOptions::Fullscreen},
    {"--square-pixels", &PlatformOptions::SquarePixels},
};

struct TextOption {
    std::string_view Name;
    std::string PlatformOptions::*Field;
};
// A row here is enough for an option to be parsed and to get the "needs a value" message when its
// value is left out.
constexpr TextOption TextOptions[] = {
    {"--script", &PlatformOptions::Script},
    {"--script-file", &PlatformOptions::ScriptFile},
    {"--capture", &PlatformOptions::CaptureFolder},
    {"--screenshots", &PlatformOptions::ScreenshotFolder},
};

// These names repeat those matched elsewhere and must be spelled the same, or the option works
// without being noted as a window option.
constexpr std::string_view WindowOnlyOptions[] = {"--fullscreen", "--square-pixels", "--scale", "--screenshots",
                                                  "--lock-keys"};

struct Choice {
    std::string_view Name;
    int Value;
};

// Returns an error text, or empty.
std::string ApplyOption(std::string_view arg, PlatformOptions& options)
{
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    // Splits at the first equals sign only, so a value may contain more: "--script-file=a=b.txt"
    // gives the path "a=b.txt".
    if (auto equals = arg.find('='); equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        hasValue = true;
    }
    // Keeps the first window option met, and does so before its value is checked; later ones don't
    // replace it.
    for (std::string_view windowOnly : WindowOnlyOptions)
        if (name == windowOnly && options.WindowOption.empty())
            options.WindowOption = name;

    for (const FlagOption& flag : FlagOptions) {
        if (name != flag.Name)
            continue;
        // Even an empty value is refused, so "--stats=" is an error like "--stats=1".
        if (hasValue)
            return "option " + std::string(name) + " takes no value";
        options.*flag.Field = true;
        return {};
    }
    // Flags have returned by now, so whatever remains needs a value. Refusing empty ones here lets
    // later code take an empty text field as not given.
    if (!hasValue || value.empty()) {
        // Each option handled by name further down has to be listed here as well; otherwise giving
        // it without a value would be reported as an unknown option.
        bool known = name == "--backend" || name == "--seed" || name == "--scale" || name == "--lock-keys" ||
                     name == "--capture-every";
        for (const TextOption& text : TextOptions)
            known = known || name == text.Name;
        if (known)
            return "option " + std::string(name) + " needs a value, as in " + std::string(name) + "=...";
        return "unknown option '" + std::string(arg) + "' (see --help)";
    }
    for (const TextOption& text : TextOptions) {
        if (name == text.Name) {
            options.*text.Field = value;
            return {};
        }
    }
    if (name == "--backend") {
        if (value == "window")
            options.Backend = BackendChoice::Window;
        else if (value == "headless")
            options.Backend = BackendChoice::Headless;
        else
            return "unknown backend '" + std::string(value) + "' (use window or headless)";
        return {};
    }
    if (name == "--scale") {
        constexpr Choice Scales[] = {{"sharp", int(ScaleChoice::Sharp)},
                                     {"nearest", int(ScaleChoice::Nearest)},
                                     {"smooth", int(ScaleChoice::Smooth)},
                                     {"integer", int(ScaleChoice::Integer)}};
        for (const Choice& scale : Scales) {
            if (value == scale.Name) {
                options.Scale = ScaleChoice(scale.Value);
                return {};
            }
        }
        return "unknown scaling '" + std::string(value) + "' (use sharp, nearest, smooth or integer)";
    }
    if (name == "--seed") {
        if (!ParseNumber(value, options.Seed))
            return "--seed needs a whole number from 0 to 18446744073709551615, not '" + std::string(value) + "'";
        // Tells "--seed=0" apart from no seed at all, which the number alone could not.
        options.SeedFixed = true;
        return {};
    }
    if (name == "--capture-every") {
        uint64_t n = 0;
        // The range is checked in 64 bits, before the cast to 32 bits could cut a large number
        // down to one that looks valid. Zero is refused too.
        if (!ParseNumber(value, n) || n == 0 || n > 1'000'000)
            return "--capture-every needs a number of frames from 1 to 1000000, not '" + std::string(value) + "'";
        options.CaptureEvery = uint32_t(n);
        return {};
    }
    if (name == "--lock-keys")
        return ParseLockKeys(value, options);
    return "unknown option '" + std::string(arg) + "' (see --help)";
}

} // namespace

// Reorders the caller's own array and returns it as ProgramArgv, so that array must outlive the
// result. The arguments are gathered even when there is an error.
OptionsResult ParsePlatformOptions(int argc, char** argv)
{
    // Program arguments keep their order; they are gathered in place at the front of argv.
    OptionsResult result;
    int kept = 1;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Only the first bare "--" is dropped; a second one is passed to the program like any
        // other argument.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.starts_with("--")) {
            // After an error, later options are still taken out but no longer applied, so the
            // message is about the first mistake.
            if (result.Error.empty())
                result.Error = ApplyOption(arg, result.Options);
            continue;
        }
        // kept never passes i, so no unread argument is overwritten. For "prog a --stats b", b
        // moves from index 3 to 2 and kept ends at 3.
        argv[kept++] = argv[i];
    }
    if (result.Error.empty() && !result.Options.Script.empty() && !result.Options.ScriptFile.empty())
        result.Error = "give either --script or --script-file, not both";
    // Ends the shortened list with a null, as main's argv ends. kept is at most argc, the slot of
    // the original null; with argc 0 it would still be 1, hence the test.
    if (argc > 0)
        argv[kept] = nullptr;
    result.ProgramArgc = argc > 0 ? kept : 0;
    result.ProgramArgv = argv;
    return result;
}

// Both strings are appended as they are and must not be null.
std::string PlatformHelp(const char* programName, const char* summary)
{
    std::string text;
    text += "Usage: ";
    text += programName;
    text += " [platform options] [program arguments]\n";
    text += summary;
    text += "\n\nPlatform options (taken out before the program sees its command line):\n"
            "  --backend=window|headless  where the PC runs; the default is the window where a\n"
            "                             display can be opened, headless otherwise\n"
            "  --seed=N                   fix the random seed so that a run repeats exactly\n"
            "  --script=EVENTS            headless input, e.g. \"70 num-lock; 140 key Esc\":\n"
            "                             FRAME ACTION pairs (70 frames a second), actions:\n"
            "                             key NAME (Esc, Enter, Space, Up, F1, a, Ctrl+C,\n"
            "                             Alt+D, Semicolon, ...), num-lock, scroll-lock,\n"
            "                             caps-lock, insert, ctrl-break, capture; # starts a\n"
            "                             comment. Without a script: \"700 key Esc\"\n"
            "  --script-file=PATH         the same events read from a file, one per line\n"
            "  --capture=FOLDER           headless: write displayed frames there as PNG files\n"
            "  --capture-every=N          headless: capture every Nth frame as well\n"
            "  --fullscreen               window: start in full screen (Alt+Enter toggles it)\n"
            "  --scale=MODE               window: how the picture is enlarged, always centred\n"
            "                             at the 4:3 of the PC's screen: sharp (the default:\n"
            "                             whole multiples, then a smooth last step, so every\n"
            "                             row is equally tall), nearest, smooth, or integer\n"
            "                             (whole multiples only, nearest to 4:3)\n"
            "  --square-pixels            window: square pixels, 16:10, not the screen's 4:3\n"
            "  --screenshots=FOLDER       window: where Print Screen saves the picture as\n"
            "                             ";
    // The literal before this ends in the indentation of the help column, so the name lands there
    // and runs straight into "-NNNN.png".
    text += programName;
    text += "-NNNN.png; the default is the current folder\n"
            "  --lock-keys=NUM[,SCROLL]   window: keys that stand in for Num Lock and Scroll\n"
            "                             Lock, for keyboards without them, e.g. F11,F12 or\n"
            "                             none,F12; they then reach the program only as\n"
            "                             the lock keys\n"
            "  --stats                    at the end, palette loads and presented frames per\n"
            "                             second as one JSON line on standard error\n"
            "  --help                     show this text\n"
            "  --version                  show the version\n"
            "  --                         end of platform options\n";
    return text;
}
