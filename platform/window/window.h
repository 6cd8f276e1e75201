// The window backend (SDL2): the program on its own thread, the picture scanned out at 70 Hz
// into a window, the host's keys into the keyboard interrupt.
#pragma once

#include <cstdint>
#include <string>

#include "platform/record/record.h"

// How the 320 x 200 picture is enlarged: whole multiples with nearest-neighbour, then a smooth
// last step (sharp); nearest-neighbour alone; smooth alone; whole multiples only.
enum class ScaleChoice { Sharp, Nearest, Smooth, Integer };

// Who draws the picture: the CPU into the window's own surface, or an SDL renderer (the GPU,
// or its software stand-in); Automatic takes the surface where the renderer would be software.
enum class RenderChoice { Automatic, Surface, Gpu };

// Where the picture goes: a window of the program's own, or one that another program owns and
// keeps (an X window given by its id, or the root window), which the picture fills as it is.
enum class WindowTarget { Own, Given, Root };

struct WindowSettings {
    bool Fullscreen = false;      // start in desktop full screen
    ScaleChoice Scale = ScaleChoice::Sharp;
    RenderChoice Render = RenderChoice::Automatic;
    bool SquarePixels = false;    // 320 x 200 at 16:10 rather than the screen's 4:3
    std::string ScreenshotFolder; // where Print Screen saves; empty: the current folder
    std::string NumLockKey;       // a host key's name that stands in for Num Lock; empty: none
    std::string ScrollLockKey;    // the same for Scroll Lock
    WindowTarget Target = WindowTarget::Own;
    uint64_t GivenWindow = 0;     // Target Given: the window's id (an X window id)
    // A screensaver run, in a given window: the saver ends it (a signal), not the user. No host
    // key reaches the PC, the PC's lock states start off and never reach the keyboard, whose
    // own states and lights are left as they are, the pointer shows nothing over the picture
    // (but over a root window) and the window's title stays its owner's.
    bool Saver = false;
};

// Why the settings cannot be used (an unknown or reserved key name), or empty. Needs no display.
std::string CheckWindowSettings(const WindowSettings& settings);

// Opens the window and runs the main procedure until it ends the process. Returns false, with
// nothing shown and nothing started, where no window can be opened here (no display). A given
// window (Target) that cannot be drawn into is one line on standard error and exit code 2. record:
// --record's file, recorded from the picture's first frame until it goes, and the record key's
// format and scale.
bool RunWindow(const WindowSettings& settings, const RecordSettings& record, void (*mainProcedure)());
