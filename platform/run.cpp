/*
 * Starts a program on the PC: it parses the command line, answers help and version requests,
 * settles which backend the options allow, sets up the PC's state and hands the main procedure to
 * a backend. A backend call that comes back counts as a failure to start, so the automatic choice
 * falls through from the window to headless, and RunPc itself never returns.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"
#include "platform/options.h"
#include "platform/pc.h"
#include "platform/stats.h"

namespace {

const char* Name = "velorin";

[[noreturn]] void FailOptions(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", Name, message.c_str());
    std::exit(2);
}

} // namespace

const char* ProgramName() { return Name; }

void RunPc(int argc, char** argv, const ProgramIdentity& identity, void (*mainProcedure)())
{
    // Set before parsing, so that a parse error is already reported under the program's own name.
    Name = identity.Name;
    OptionsResult parsed = ParsePlatformOptions(argc, argv);
    if (!parsed.Error.empty())
        FailOptions(parsed.Error);
    PlatformOptions& options = parsed.Options;
    if (options.Help) {
        std::fputs(PlatformHelp(identity.Name, identity.Summary).c_str(), stdout);
        std::exit(0);
    }
    if (options.Version) {
        std::printf("%s %s\n", identity.Name, VELORIN_VERSION);
        std::exit(0);
    }
    bool headlessOnly = !options.Script.empty() || !options.ScriptFile.empty() || !options.CaptureFolder.empty() ||
                        options.CaptureEvery != 0;
    if (options.Backend == BackendChoice::Window && headlessOnly)
        FailOptions("--script, --script-file, --capture and --capture-every need --backend=headless");
    // Asked before Automatic is resolved below: with --script and a window option the backend
    // still stands at Automatic here, and only headlessOnly shows the conflict.
    if (!options.WindowOption.empty() && (options.Backend == BackendChoice::Headless || headlessOnly))
        FailOptions(options.WindowOption + " belongs to the window and does not go with the headless backend");
    if (options.Backend == BackendChoice::Automatic && headlessOnly)
        options.Backend = BackendChoice::Headless;

    ResetPc();
    SetCommandTail(parsed.ProgramArgc, parsed.ProgramArgv);
    SetSeed(options.SeedFixed, options.Seed);
    StatsWanted = options.Stats;
    DecideConsoleColour();

    if (options.Backend != BackendChoice::Headless) {
        RunWindow(options, mainProcedure);
        if (options.Backend == BackendChoice::Window) {
            std::fprintf(stderr, "%s: cannot open a window here (no display?); try --backend=headless\n", Name);
            std::exit(2);
        }
        std::fprintf(stderr, "%s: no display; running headless (see --help)\n", Name);
    }
    RunHeadless(options, mainProcedure);
    std::fprintf(stderr, "%s: the headless backend could not start\n", Name);
    std::exit(2);
}
