// The picture in character cells: the 320 x 200 frame averaged down to the layout's cells, two
// pixels a cell (upper half block: foreground the upper pixel, background the lower) or, where
// the layout has one pixel a cell, a blank on its background, which needs no UTF-8; and the
// bytes that bring a terminal from the cells it shows to the new ones: only the cells that
// changed, with colour codes only where the colour changes from the cell written before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/cell_layout.h"

// 24-bit colour codes, or the 256-colour table's cube and grey ramp.
enum class ColourDepth : uint8_t { TrueColour, Palette256 };

// A colour that no cell has: the terminal's own, or not known.
inline constexpr uint32_t NoColour = 0xFFFFFFFF;

struct CellPicture {
    CellLayout Layout;
    ColourDepth Depth = ColourDepth::TrueColour;
    // Where each of the picture's pixels begins in the frame: Width + 1 columns,
    // Layout.PixelRows * Height + 1 rows.
    std::vector<uint16_t> ColumnEdges;
    std::vector<uint16_t> RowEdges;
    // Per cell, row by row: the upper pixel's colour, then the lower's (with one pixel a cell,
    // its colour twice); 0xRRGGBB, or for Palette256 the table's index.
    std::vector<uint32_t> Colours;
};

// The picture's pixels a cell can show here: 2 (half blocks) where the character set of the
// locale the environment names (LC_ALL, LC_CTYPE, LANG) is UTF-8, else 1, blanks alone. A locale
// that is not installed is judged by its name. The process's own LC_CTYPE is left as it was;
// call it before other threads start, as it sets the locale for a moment.
int PixelRowsForLocale();

// Sizes picture for layout (which must fit) and depth; its colours become black.
void PrepareCellPicture(CellPicture& picture, const CellLayout& layout, ColourDepth depth);
// Each of the picture's pixels becomes the rounded average of the frame's pixels it covers,
// through dac (256 registers of 6-bit red, green, blue). pixels: 320 x 200, one byte each.
void DownscaleFrame(CellPicture& picture, const uint8_t* pixels, const uint8_t* dac);
// The 256-colour table's nearest entry to an 8-bit colour: the 6 x 6 x 6 cube (16 to 231) or
// the grey ramp (232 to 255), whichever is nearer.
uint8_t NearestPaletteColour(uint8_t red, uint8_t green, uint8_t blue);

// What the terminal shows, as the renderer last left it. Forget (assign ShownCells{}) whenever
// the screen was cleared or written by anyone else: the next frame is then drawn whole.
struct ShownCells {
    std::vector<uint32_t> Colours; // as CellPicture's; empty: nothing known
    uint32_t Foreground = NoColour; // the colours last set
    uint32_t Background = NoColour;
    int CursorRow = -1;             // where the cursor is; -1: not known
    int CursorColumn = -1;
};

// Appends to out the bytes that turn the shown cells into picture's, and notes them as shown.
// Returns the number of cells written.
int WriteCellChanges(const CellPicture& picture, ShownCells& shown, std::string& out);

// Appends to out the bytes that write text in the middle of a terminal of that size: wrapped at
// its spaces into lines no wider than columns (a word wider is cut), each line centred; lines
// beyond the last row are left out. Colours and the cursor are left to the caller.
void AppendMessage(std::string& out, int columns, int rows, std::string_view text);
