#include "platform/launcher/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"
#include "platform/host/run_stats.h"
#include "platform/launcher/options.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/observer.h"
#include "platform/pc/random.h"
#include "platform/window/window.h"

namespace {

[[noreturn]] void FailOptions(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName(), message.c_str());
    std::exit(2);
}

} // namespace

void RunPc(int argc, char** argv, const ProgramIdentity& identity, void (*mainProcedure)())
{
    SetProgramName(identity.Name);
    OptionsResult parsed = ParsePlatformOptions(argc, argv);
    if (!parsed.Error.empty())
        FailOptions(parsed.Error);
    PlatformOptions& options = parsed.Options;
    if (std::string error = CheckWindowSettings(options.Window); !error.empty())
        FailOptions(error);
    if (options.Help) {
        std::fputs(PlatformHelp(identity.Name, identity.Summary).c_str(), stdout);
        std::exit(0);
    }
    if (options.Version) {
        std::printf("%s %s\n", identity.Name, VELORIN_VERSION);
        std::exit(0);
    }

    ResetPc();
    SetCommandTail(parsed.ProgramArgc, parsed.ProgramArgv);
    SetSeed(options.SeedFixed, options.Seed);
    StatsWanted = options.Stats;
    if (StatsWanted)
        InstallObserver({CountPortWrite, ReportStats});
    DecideConsoleColour();

    if (options.Backend != BackendChoice::Headless) {
        RunWindow(options.Window, mainProcedure);
        if (options.Backend == BackendChoice::Window) {
            std::fprintf(stderr, "%s: cannot open a window here (no display?); try --backend=headless\n",
                         ProgramName());
            std::exit(2);
        }
        std::fprintf(stderr, "%s: no display; running headless (see --help)\n", ProgramName());
    }
    RunHeadless(options.Headless, mainProcedure);
}
