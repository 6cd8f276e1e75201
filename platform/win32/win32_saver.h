// The Windows screensaver: a program renamed to velorinN.scr takes the command lines that
// Windows gives a screensaver (/s, /p HWND, /c), and its settings are kept in the registry
// under HKCU\Software\Velorin\velorinN (Warm, a DWORD; Scale, a string).
#pragma once

#include <cstdint>

enum class SaverKind { None, Full, Preview };

// The run that the command line asked for; None outside a screensaver's run. Set once by
// TakeSaverArguments before the window opens, read by the window.
struct SaverRun {
    SaverKind Kind = SaverKind::None;
    uintptr_t Parent = 0; // the preview's parent window (an HWND), for Preview
};
extern SaverRun Saver;

// Where the process's own file name ends in .scr (in any case): recognises Windows'
// screensaver arguments in argv[1] (case-insensitive; "/s", "/p HWND" or "/p:HWND", "/c" or
// "/c:HWND", and no argument as "/c"). /c shows the settings dialog (over HWND where given) and
// ends the process. /s and /p set Saver and replace argc and argv by the platform options that
// the registry's settings give (--backend=window, --scale, --warm where takesDesign); /p with
// a window that is not there ends the process with exit code 0. Any other command line, and
// every command line of a program not named .scr, is left as it is.
void TakeSaverArguments(int& argc, char**& argv, const char* name, bool takesDesign);
