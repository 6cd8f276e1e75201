// The text console: DOS's text modes and colour attributes on the host's standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// For programs ------------------------------------------------------------------------------

inline constexpr uint16_t ColourTextMode = 0x03;

// Mode: a low byte of 0 to 3 or 7 stays, any other becomes 3; a high byte asks for the 8 x 8
// font. Leaves mode 13h (the picture is gone first), clears the screen, and sets TextColour to
// StartAttribute.
void EnterTextMode(uint16_t mode);
// The attribute of console output: foreground in bits 0 to 3, background in bits 4 to 6.
extern uint8_t& TextColour;
// The attribute and the text mode found at start (the mode plus 256 above 25 rows).
extern uint8_t& StartAttribute;
extern uint16_t& StartVideoMode;
// At the cursor in TextColour; WriteLine ends the line. A pending Ctrl-Break ends the process
// with code 255 after the text.
void WriteText(std::string_view text);
void WriteLine(std::string_view text);

// For backends ------------------------------------------------------------------------------

// Where console bytes go (standard output unless a test replaces it). With ConsoleColour,
// attributes become ANSI colour codes; without, the text is plain.
extern void (*&ConsoleSink)(const char* bytes, size_t count);
extern bool& ConsoleColour;
// What the backend found standard output to be: a terminal (a console on Windows) or not, and
// its size in character cells where it is one and says (0 where it does not).
struct ConsoleFacts {
    bool Terminal = false;
    int Columns = 0;
    int Rows = 0;
};
// Colour or not from the environment and whether standard output is a terminal; the start
// mode from the terminal's size.
void DecideConsoleColour(const ConsoleFacts& output);
// Leaves the terminal in its own colours.
void FinishConsole();
// The text mode last entered, as the BIOS would hold it.
extern uint16_t& CurrentTextMode;
