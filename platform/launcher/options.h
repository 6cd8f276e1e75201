// The platform's options: every argument that begins with "--" is the platform's, wherever it
// stands, until a bare "--"; the rest, in order, is the program's command line. One table in
// options.cpp names each option, its value, the backend it belongs to and its help.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/record/record.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window_settings.h"

enum class BackendChoice { Automatic, Window, Terminal, Headless };

struct PlatformOptions {
    BackendChoice Backend = BackendChoice::Automatic;
    bool SeedFixed = false;
    uint64_t Seed = 0;
    uint32_t CpuSpeed = 0;        // passes a second while unpaced; 0: as fast as the host runs
    bool Stats = false;           // measurements on standard error at exit
    bool Warm = false;            // --warm: the program's argument ":)" added, last
    bool Help = false;
    bool Version = false;
    RecordSettings Record;        // every backend's
    HeadlessSettings Headless;
    WindowSettings Window;
    TerminalSettings Terminal;
    // The first option given that belongs to one backend alone, for the checks between
    // options and their messages; empty: none.
    std::string FirstHeadlessOption;
    std::string FirstWindowOption;
    std::string FirstInteractiveOption; // the window's and the terminal's
};

struct OptionsResult {
    PlatformOptions Options;
    std::string Error;            // empty when the options are good
    int ProgramArgc = 0;
    char** ProgramArgv = nullptr; // argv[0] and the arguments that are the program's own
};

// Takes the platform's options out of argv, gathering the program's arguments in order at its
// front; checks each option alone and the options together (a backend's options with
// another backend, say). Key names are only checked by the backend that runs. saverWindow:
// XSCREENSAVER_WINDOW's value (null where it is not set), the window XScreenSaver gives its
// hack: where the window backend may run, it makes the run a screensaver run, into that
// window unless --window-id or --root names one.
OptionsResult ParsePlatformOptions(int argc, char** argv, const char* saverWindow = nullptr);
// The text of --help: the usage (with the program's one argument, quoted for the shell, or
// "[program arguments]" where argument is null), the summary, every option of the table, the
// window's keys and the exit codes.
std::string PlatformHelp(const char* programName, const char* summary, const char* argument);

// The platform option that a single-dash argument spells ("-fullscreen", "-h", "-seed=1"): the
// option whose name it is, or the one option whose name it begins, with its value kept
// ("--fullscreen", "--help", "--seed=1"); empty for anything else.
std::string DoubleDashSpelling(std::string_view argument);

// The table's options in order, for the documents made from it (completion, manual pages).
// Help: the help's lines, "%s" standing for the program's name.
// Choices: the values the option takes by name, for completion; empty where it takes a number,
// a path or any text.
struct PlatformOptionText {
    std::string_view Name;
    std::string_view Value;
    std::string_view Help;
    std::vector<std::string_view> Choices;
};
std::vector<PlatformOptionText> PlatformOptionTexts();
