// The window backend (SDL2): the program on its own thread, the picture scanned out at 70 Hz
// into a window, the host's keys into the keyboard interrupt.
#pragma once

#include <cstdint>
#include <string>

#include "platform/record/record.h"
#include "platform/window/window_settings.h"

// Why the settings cannot be used (an unknown or reserved key name), or empty. Needs no display.
std::string CheckWindowSettings(const WindowSettings& settings);

// Opens the window and runs the main procedure until it ends the process. Returns false, with
// nothing shown and nothing started, where no window can be opened here (no display). A given
// window (Target) that cannot be drawn into is one line on standard error and exit code 2. record:
// --record's file, recorded from the picture's first frame until it goes, and the record key's
// format and scale.
bool RunWindow(const WindowSettings& settings, const RecordSettings& record, void (*mainProcedure)());
