// The picture in character cells: the 320 x 200 frame averaged down to the layout's cells, two
// pixels a cell (upper half block: foreground the upper pixel, background the lower), and the
// bytes that bring a terminal from the cells it shows to the new ones: only the cells that
// changed, with colour codes only where the colour changes from the cell written before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/cell_layout.h"

// 24-bit colour codes, or the 256-colour table's cube and grey ramp.
enum class ColourDepth : uint8_t { TrueColour, Palette256 };

// A colour that no cell has: the terminal's own, or not known.
inline constexpr uint32_t NoColour = 0xFFFFFFFF;

struct CellPicture {
    CellLayout Layout;
    ColourDepth Depth = ColourDepth::TrueColour;
    // Where each cell's pixels begin in the frame: Width + 1 columns, 2 * Height + 1 rows.
    std::vector<uint16_t> ColumnEdges;
    std::vector<uint16_t> RowEdges;
    // Per cell, row by row: the upper pixel's colour, then the lower's; 0xRRGGBB, or for
    // Palette256 the table's index.
    std::vector<uint32_t> Colours;
};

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
