// The text console: DOS's text modes and colour attributes on the host's standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// For programs ------------------------------------------------------------------------------

inline constexpr uint16_t ColourTextMode = 0x03;

// Mode: a low byte of 0 to 3 or 7 stays, any other becomes 3; a high byte asks for the 8 x 8
// font. Leaves mode 13h (the picture is gone first), clears the screen (in colour, by scrolling
// the terminal's lines into its scrollback, so that none are lost), and sets TextColour to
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
// attributes become ANSI colour codes, each colour but light grey on black with its background
// (the terminal's own colours stand for that one); without, the text is plain. The backend decides.
extern void (*&ConsoleSink)(const char* bytes, size_t count);
extern bool& ConsoleColour;
// The console as the user left it, from what the backend found of the host's: colour (sets
// ConsoleColour), and the terminal's size in cells, 0 x 0 where standard output is no terminal
// or gives no size. The start mode is 80 columns, or 40 in colour on a terminal narrower than
// 80; monochrome (7) without colour; the 8 x 8 font's rows (plus 256) on one taller than 25.
// TextColour and StartAttribute become light grey on black.
void StartConsole(bool colour, int columns, int rows);
// Leaves the terminal in its own colours.
void FinishConsole();
// The text mode last entered, as the BIOS would hold it.
extern uint16_t& CurrentTextMode;
