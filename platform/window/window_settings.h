// The window's settings, from the platform's options: how the picture is enlarged, drawn and
// looks, full screen, the screenshots' folder, the keys that stand in for the lock keys and the
// keys of the window's own features. A header of their own for the parts of the window (the
// scaler, the drawing, the layout) that need them and nothing else of the window.
#pragma once

#include <cstdint>
#include <string>

// How the 320 x 200 picture is enlarged: whole multiples with nearest-neighbour, then smoothly
// the rest of the way (sharp); nearest-neighbour alone; smooth alone; whole multiples only.
enum class ScaleChoice { Sharp, Nearest, Smooth, Integer };

// Who draws the picture: the CPU into the window's own surface, or an SDL renderer (the GPU,
// or its software stand-in); Automatic takes the surface where the renderer would be software.
enum class RenderChoice { Automatic, Surface, Gpu };

// Where the picture goes: a window of the program's own, or one that another program owns and
// keeps (an X window given by its id, or the root window), which the picture fills as it is.
enum class WindowTarget { Own, Given, Root };

// How the picture looks: as the frame buffer holds it, or as a colour monitor of the time
// showed it (each row as the VGA's two scan lines, the second in the dark between them, and a
// faint aperture mask), always at the monitor's 4:3.
enum class LookChoice { Clean, Crt };

struct WindowSettings {
    bool Fullscreen = false;      // start in desktop full screen
    ScaleChoice Scale = ScaleChoice::Sharp;
    RenderChoice Render = RenderChoice::Automatic;
    LookChoice Look = LookChoice::Clean;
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
    // The keys of the window's own features, named as lock_keys.h's ResolveWindowKey takes them.
    std::string FullscreenKey = "Alt+Enter";
    std::string ScreenshotKey = "PrintScreen";
    std::string RecordKey = "Ctrl+Alt+R";
};
