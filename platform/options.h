#pragma once

#include <cstdint>
#include <string>

enum class BackendChoice { Automatic, Window, Headless };
// How the window scales the 320 x 200 picture: whole multiples with nearest-neighbour, then a
// smooth final step (sharp); nearest-neighbour alone; smooth alone; whole multiples only.
enum class ScaleChoice { Sharp, Nearest, Smooth, Integer };

struct PlatformOptions {
    BackendChoice Backend = BackendChoice::Automatic;
    bool SeedFixed = false;
    uint64_t Seed = 0;
    std::string Script;           // headless input events, inline
    std::string ScriptFile;       // or from a file
    std::string CaptureFolder;    // headless: where frames go as PNG; empty: none
    uint32_t CaptureEvery = 0;    // headless: every Nth frame; 0: only frames the script names
    bool Stats = false;           // measurements on standard error at exit
    bool Fullscreen = false;      // window: start in desktop full screen
    ScaleChoice Scale = ScaleChoice::Sharp;
    bool SquarePixels = false;    // window: 320 x 200 at 16:10 rather than the screen's 4:3
    std::string ScreenshotFolder; // window: where Print Screen saves; empty: the current folder
    int NumLockKey = 0;           // window: SDL scancode of a key standing in for Num Lock; 0: none
    int ScrollLockKey = 0;        // the same for Scroll Lock
    std::string WindowOption;     // the first window-only option given, for messages; empty: none
    bool Help = false;
    bool Version = false;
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
