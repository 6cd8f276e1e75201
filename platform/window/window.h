// The window backend (SDL2): the program on its own thread, the picture scanned out at 70 Hz
// into a window, the host's keys into the keyboard interrupt.
#pragma once

#include <string>

#include "platform/record/record.h"

// How the 320 x 200 picture is enlarged: whole multiples with nearest-neighbour, then a smooth
// last step (sharp); nearest-neighbour alone; smooth alone; whole multiples only.
enum class ScaleChoice { Sharp, Nearest, Smooth, Integer };

// Who draws the picture: the CPU into the window's own surface, or an SDL renderer (the GPU,
// or its software stand-in); Automatic takes the surface where the renderer would be software.
enum class RenderChoice { Automatic, Surface, Gpu };

struct WindowSettings {
    bool Fullscreen = false;      // start in desktop full screen
    ScaleChoice Scale = ScaleChoice::Sharp;
    RenderChoice Render = RenderChoice::Automatic;
    bool SquarePixels = false;    // 320 x 200 at 16:10 rather than the screen's 4:3
    std::string ScreenshotFolder; // where Print Screen saves; empty: the current folder
    std::string NumLockKey;       // a host key's name that stands in for Num Lock; empty: none
    std::string ScrollLockKey;    // the same for Scroll Lock
};

// Why the settings cannot be used (an unknown or reserved key name), or empty. Needs no display.
std::string CheckWindowSettings(const WindowSettings& settings);

// Opens the window and runs the main procedure until it ends the process. Returns false, with
// nothing shown and nothing started, where no window can be opened here (no display). record:
// --record's file, recorded from the picture's first frame until it goes, and the record key's
// format and scale.
bool RunWindow(const WindowSettings& settings, const RecordSettings& record, void (*mainProcedure)());
