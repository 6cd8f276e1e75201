// The platform's options: every argument that begins with "--" is the platform's, wherever it
// stands, until a bare "--"; the rest, in order, is the program's command line. One table in
// options.cpp names each option, its value, the backend it belongs to and its help.
#pragma once

#include <cstdint>
#include <string>

#include "platform/headless/headless.h"
#include "platform/window/window.h"

enum class BackendChoice { Automatic, Window, Headless };

struct PlatformOptions {
    BackendChoice Backend = BackendChoice::Automatic;
    bool SeedFixed = false;
    uint64_t Seed = 0;
    bool Stats = false;           // measurements on standard error at exit
    bool Help = false;
    bool Version = false;
    HeadlessSettings Headless;
    WindowSettings Window;
    // The first option given that belongs to one backend alone, for the checks between
    // options and their messages; empty: none.
    std::string FirstHeadlessOption;
    std::string FirstWindowOption;
};

struct OptionsResult {
    PlatformOptions Options;
    std::string Error;            // empty when the options are good
    int ProgramArgc = 0;
    char** ProgramArgv = nullptr; // argv[0] and the arguments that are the program's own
};

// Takes the platform's options out of argv, gathering the program's arguments in order at its
// front; checks each option alone and the options together (a backend's options with the
// other backend, say). The window's key names are only checked by the window backend.
OptionsResult ParsePlatformOptions(int argc, char** argv);
std::string PlatformHelp(const char* programName, const char* summary);
