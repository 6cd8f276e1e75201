#pragma once

#include <cstdint>
#include <string>

enum class BackendChoice { Automatic, Window, Headless };

struct PlatformOptions {
    BackendChoice Backend = BackendChoice::Automatic;
    bool SeedFixed = false;
    uint64_t Seed = 0;
    std::string Script;           // headless input events, inline
    std::string ScriptFile;       // or from a file
    std::string CaptureFolder;    // headless: where frames go as PNG; empty: none
    uint32_t CaptureEvery = 0;    // headless: every Nth frame; 0: only frames the script names
    bool Stats = false;           // measurements on standard error at exit
    bool Help = false;
    bool Version = false;
    int FirstProgramArgument = 1; // argv index where the program's own arguments begin
};

struct OptionsResult {
    PlatformOptions Options;
    std::string Error;            // empty when the options are good
    int ProgramArgc = 0;
    char** ProgramArgv = nullptr; // argv[0] and the arguments that are the program's own
};

// As toolkits do, every argument that begins with "--" is the platform's, wherever it stands,
// until a bare "--"; the rest, in order, is the program's command line.
OptionsResult ParsePlatformOptions(int argc, char** argv);
std::string PlatformHelp(const char* programName, const char* summary);
