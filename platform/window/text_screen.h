// The PC's 80 x 25 text screen, for a window that shows the console's text itself where the
// text has nowhere else to go (on Windows, a program started without a console): the
// console's bytes, with the ANSI codes that the PC's console writes for its attributes
// (console.h), into character cells. One writer at a time; the caller keeps readers apart.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;

struct TextCell {
    uint8_t Character = ' '; // code page 437, as the PC's font draws it
    uint8_t Attribute = 0x07;
};

struct TextScreen {
    TextCell Cells[TextRows][TextColumns];
    int Row = 0;
    int Column = 0;
    uint8_t Attribute = 0x07;
    // An escape sequence under way: 0 none, 1 after ESC, 2 in its parameters.
    int Escape = 0;
    char Parameters[32] = {};
    int ParameterLength = 0;
    // Whether anything has been written since the screen was made.
    bool Written = false;
};

// Writes count bytes at the cursor: characters in the current attribute, line feed (to the
// start of the next line; the screen scrolls up at its bottom), carriage return, tab (to the
// next multiple of 8) and backspace; ESC [ ... m sets the attribute (0 light grey on black,
// 30-37 and 90-97 the foreground, 39 its default, 40-47 the background, 49 its default),
// ESC [ H homes the cursor and ESC [ 2 J clears the screen. Other escape sequences and control
// bytes are left out.
void WriteToTextScreen(TextScreen& screen, const char* bytes, size_t count);

// The text modes' colour of index 0 to 15 (the attribute's foreground, or background when
// 0 to 7) as 0xRRGGBB: the CGA's 16 colours, brown with its green halved.
uint32_t TextModeColour(int index);
