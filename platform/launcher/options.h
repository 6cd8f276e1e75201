// The platform's options: every argument that begins with "--" is the platform's, wherever it
// stands, until a bare "--"; the rest, in order, is the program's command line. One table in
// options.cpp names each option, its value, the backend it belongs to, its help and whether a
// settings file may hold it (config.h reads the file); the command line's options override
// the file's.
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
    std::string SettingsFile;     // --config: the settings file to read; empty: the default one
    bool NoSettings = false;      // --no-config: none
    bool PrintSettings = false;   // --print-config
    RecordSettings Record;        // every backend's
    HeadlessSettings Headless;
    WindowSettings Window;
    TerminalSettings Terminal;
    // The first option given that belongs to one backend alone, for the checks between
    // options and their messages; empty: none.
    std::string FirstHeadlessOption;
    std::string FirstWindowOption;
    std::string FirstInteractiveOption; // the window's and the terminal's
    // The settings file read (as messages quote it) and where each of its settings in use
    // stands in it, for messages about a value that only the backend that runs can judge.
    std::string SettingsSource;
    struct SettingPlace {
        std::string_view Option; // "--lock-keys"
        int Line = 0;
    };
    std::vector<SettingPlace> SettingPlaces;
};

struct OptionsResult {
    PlatformOptions Options;
    std::string Error;            // empty when the options are good
    int ProgramArgc = 0;
    char** ProgramArgv = nullptr; // argv[0] and the arguments that are the program's own
    std::vector<std::string> OptionArguments; // the command line's options, in order
    const char* SaverWindow = nullptr;        // XSCREENSAVER_WINDOW's value, or null
};

// Takes the platform's options out of argv, gathering the program's arguments in order at its
// front; checks each option alone and the options together (a backend's options with
// another backend, say). Key names are only checked by the backend that runs. saverWindow:
// XSCREENSAVER_WINDOW's value (null where it is not set), the window XScreenSaver gives its
// hack: where the window backend may run, it makes the run a screensaver run, into that
// window unless --window-id or --root names one.
OptionsResult ParsePlatformOptions(int argc, char** argv, const char* saverWindow = nullptr);

// A settings file's setting: its line (from 1), the section it stands in (empty: before any
// section, for every program; else a program's name) and its key and value as written.
struct SettingsEntry {
    int Line = 0;
    std::string Section;
    std::string Key;
    std::string Value;
};

// Puts a settings file's entries under the command line's options of result, which must be
// good: the options become the defaults, then the entries before any section, then those of
// program's section, then the command line's options again, and the checks between options
// are made again. Every entry is checked, whatever its section, by the rules of the command
// line and of the file: a key is an option's name without the "--" and names an option that a
// file may hold, once in each section; a flag's value is true or false (as --fullscreen=false
// is on the command line); a folder's or file's value that is "~" or begins with "~/" has home
// in place of the "~". The settings belong to no backend alone: a window's setting does not
// keep a headless run from starting. source: the file, as messages quote it. Returns why not,
// "line N: ...", or empty.
std::string PutSettingsUnder(OptionsResult& result, const std::vector<SettingsEntry>& entries, std::string_view program,
                             const char* home, const std::string& source);

// Where a message about an option's value (one that begins with the option's name, as
// "--lock-keys: unknown key ...") has its cause: "settings file 'PATH': line N: " where the
// value in use came from the settings file, else empty.
std::string SettingPlaceOf(const PlatformOptions& options, std::string_view message);

// A setting that a file may hold, as --print-config writes it: the key (the option's name
// without "--"), the value in use as the file spells it (empty where it has no spelling: the
// backend's own choice, no folder), what the option takes (as --help shows it) and its help.
struct SettingText {
    std::string_view Key;
    std::string Value;
    std::string_view Takes;
    std::string_view Help;
};
std::vector<SettingText> PlatformSettings(const PlatformOptions& options);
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
    bool InSettingsFile = false; // whether a settings file may hold it
};
std::vector<PlatformOptionText> PlatformOptionTexts();
