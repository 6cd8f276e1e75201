// The terminal backend: the program on its own thread as in the window, the picture in
// character cells on the terminal's alternate screen (half blocks, 24-bit or 256 colours),
// the terminal's keys decoded into the keyboard interrupt, the console's text on the normal
// screen. For SSH sessions and wherever no display can be opened.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/record/record.h"

struct TerminalSettings {
    std::string NumLockKey;    // a key's name that stands in for Num Lock; empty: the default
    std::string ScrollLockKey; // the same for Scroll Lock; "none": no stand-in
};

// Why the settings cannot be used (an unknown key name), or empty. The keys are F1 to F12,
// Insert, Delete, Home, End, PageUp, PageDown, Tab and Backspace, under any of their names in
// platform/pc/key_names.h (Ins, PgUp, ...), and none; in any case.
std::string CheckTerminalSettings(const TerminalSettings& settings);
// The names of those keys, one each, in the order the help gives them.
std::span<const std::string_view> TerminalStandInNames();

// Why the terminal backend cannot run here, or empty: standard input or output is no
// terminal, NO_COLOR is set, TERM is dumb.
std::string TerminalUnusable();

// Runs the main procedure with the picture in this terminal until it ends the process; with
// record's file, records the frames shown from the first to the picture's end. A terminal too
// small for the smallest picture is one line on standard error and exit code 2, with nothing
// changed. Call only where TerminalUnusable() is empty.
[[noreturn]] void RunTerminal(const TerminalSettings& settings, const RecordSettings& record,
                              void (*mainProcedure)());
