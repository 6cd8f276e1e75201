#include "platform/launcher/launcher.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "platform/kit/outside_text.h"
#include "platform/kit/process_start.h"
#include "platform/kit/run_stats.h"
#include "platform/launcher/config.h"
#include "platform/launcher/options.h"
#include "platform/pc/console.h"
#include "platform/pc/cpu_speed.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/observer.h"
#include "platform/pc/random.h"
#include "platform/record/record.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"
#if defined(_WIN32)
#include "platform/win32/win32_saver.h"
#endif

namespace {

// Whether this target has the terminal backend (Windows has not); the build says.
constexpr bool TerminalBackend = VELORIN_TERMINAL_BACKEND;

[[noreturn]] void FailOptions(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName(), message.c_str());
    std::exit(2);
}

// The program's own words on a command line that it does not know; the program itself says
// nothing and runs on. The arguments are DOS's: runs of characters above blanks.
void WarnAboutArguments(const ProgramFacts& facts, int argc, char** argv)
{
    std::string hint;
    for (int i = 1; i < argc && hint.empty(); ++i)
        hint = DoubleDashSpelling(argv[i]);
    ProgramArgumentsResult arguments = ProgramArguments();
    std::string line;
    if (TakesDesign(facts) && arguments.Count != 0 &&
        !(arguments.Count == 1 && arguments.First == facts.Argument)) {
        std::string named;
        for (int i = 1; i < argc; ++i) {
            if (i > 1)
                named += ' ';
            named += argv[i];
        }
        line = (arguments.Count == 1 ? "the argument " + QuoteText(named) + " selects"
                                     : "the arguments " + QuoteText(named) + " select") +
               " no design, so the picture stays black; ";
        if (!hint.empty())
            line += "the platform option is written " + QuoteText(hint) + "; ";
        line += std::string(facts.Name) + " '" + facts.Argument + "' gives " + facts.ArgumentChooses +
                ", no argument the cool one; platform options begin with -- (see " + facts.Name + " --help)";
    } else if (!hint.empty()) {
        line = "the arguments are ignored, as " + std::string(facts.Name) +
               " ignores its arguments; the platform option is written " + QuoteText(hint) + " (see " + facts.Name +
               " --help)";
    }
    if (!line.empty())
        std::fprintf(stderr, "%s: %s\n", facts.Name, line.c_str());
}

// The console's start from the host's standard output: colour codes where it is a terminal,
// unless NO_COLOR is set (to anything but nothing) or TERM is dumb; the terminal's size.
void StartHostConsole()
{
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    OutputFacts output = StandardOutputFacts();
    bool colour = output.Terminal && !(noColour && *noColour) && !(term && std::strcmp(term, "dumb") == 0);
    StartConsole(colour, output.Terminal ? output.Columns : 0, output.Terminal ? output.Rows : 0);
}

// A seed drawn from the real clock's nanoseconds, for a run that names none: the PC gets it as
// a fixed seed, so that the recordings can say it and a run can be repeated.
uint64_t DrawnSeed()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// --help, --version and --print-config: text on standard output and exit code 0, or where it
// cannot be written (closed, a full disk), exit code 1 and why on standard error.
[[noreturn]] void ShowAndExit(const std::string& text, bool outputClosed)
{
    errno = 0;
    if (!outputClosed && std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        std::exit(0);
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", ProgramName(),
                 outputClosed ? "it is closed" : std::strerror(errno));
    std::exit(1);
}

} // namespace

void RunPc(int argc, char** argv, const ProgramFacts& facts, void (*mainProcedure)())
{
    bool outputClosed = PrepareProcess(argc, argv);
    SetProgramName(facts.Name);
#if defined(_WIN32)
    TakeSaverArguments(argc, argv, facts.Name, TakesDesign(facts));
#endif
    OptionsResult parsed = ParsePlatformOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (!parsed.Error.empty())
        FailOptions(parsed.Error);
    // --help and --version answer whatever the settings file holds.
    if (!parsed.Options.Help && !parsed.Options.Version)
        if (std::string error = ReadSettingsUnder(parsed, facts.Name); !error.empty())
            FailOptions(error);
    PlatformOptions& options = parsed.Options;
    // Key names are the backend's own: checked here for the backend asked for, and for the
    // terminal again when the automatic choice falls to it. A name from the settings file is
    // named with its line.
    bool windowPossible = options.Backend == BackendChoice::Automatic || options.Backend == BackendChoice::Window;
    if (std::string error = windowPossible ? CheckWindowSettings(options.Window) : std::string(); !error.empty())
        FailOptions(SettingPlaceOf(options, error) + error);
    if constexpr (TerminalBackend)
        if (options.Backend == BackendChoice::Terminal)
            if (std::string error = CheckTerminalSettings(options.Terminal); !error.empty())
                FailOptions(SettingPlaceOf(options, error) + error);
    if (options.Help) {
        std::string about = std::string(facts.Summary) + ". " + facts.Details;
        ShowAndExit(PlatformHelp(facts.Name, about.c_str(), facts.Argument), outputClosed);
    }
    if (options.Version)
        ShowAndExit(std::string(facts.Name) + " " + VELORIN_VERSION + "\n", outputClosed);
    if (options.PrintSettings)
        ShowAndExit(SettingsFileText(options, facts.Name), outputClosed);

    if (!options.Record.File.empty())
        if (std::string error = CheckRecordPath(options.Record.File, options.Record.Overwrite); !error.empty())
            FailOptions(error);

    ResetPc();
    SetCommandTail(parsed.ProgramArgc, parsed.ProgramArgv);
    WarnAboutArguments(facts, parsed.ProgramArgc, parsed.ProgramArgv);
    // Without --seed the seed is drawn now, from the clock as the PC's random source would draw
    // it, so that a recording can name the --seed that repeats the run.
    if (!options.SeedFixed)
        options.Seed = DrawnSeed();
    options.Record.Seed = options.Seed;
    SetSeed(true, options.Seed);
    SetCpuSpeed(options.CpuSpeed);
    StatsWanted = options.Stats;
    if (StatsWanted)
        InstallObserver({CountPortWrite, ReportStats});
    StartHostConsole();

    // The window where a display can be opened; else the terminal where there is one; else
    // headless, so that scripts and pipelines keep working.
    if (windowPossible) {
        RunWindow(options.Window, options.Record, mainProcedure);
        if (options.Backend == BackendChoice::Window) {
            std::fprintf(stderr, "%s: cannot open a window here (no display?); try %s\n", ProgramName(),
                         TerminalBackend ? "--backend=terminal or --backend=headless" : "--backend=headless");
            std::exit(2);
        }
    }
    if constexpr (!TerminalBackend) {
        if (options.Backend == BackendChoice::Automatic)
            std::fprintf(stderr,
                         "%s: no window can be opened here, so the PC runs headless and shows nothing; to see its "
                         "frames, write them as PNG files with --capture=FOLDER (see --help)\n",
                         ProgramName());
    } else if (options.Backend == BackendChoice::Automatic || options.Backend == BackendChoice::Terminal) {
        std::string unusable = TerminalUnusable();
        if (unusable.empty()) {
            if (std::string error = CheckTerminalSettings(options.Terminal); !error.empty())
                FailOptions(SettingPlaceOf(options, error) + error);
            RunTerminal(options.Terminal, options.Record, mainProcedure);
        }
        if (options.Backend == BackendChoice::Terminal)
            FailOptions("cannot run in the terminal: " + unusable + "; try --backend=headless");
        std::fprintf(stderr,
                     "%s: no display, and %s, so the PC runs headless and shows nothing; to see its frames, "
                     "write them as PNG files with --capture=FOLDER (see --help)\n",
                     ProgramName(), unusable.c_str());
    }
    RunHeadless(options.Headless, options.Record, mainProcedure);
}
