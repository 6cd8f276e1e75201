// Where the picture goes in a terminal of a given size: the picture keeps the PC screen's 4:3 on
// the terminal's glass, is centred, and has one status line below it. Where the terminal tells
// the size of its cells in pixels the 4:3 is measured in them; elsewhere a cell is taken to be
// twice as tall as wide. A cell shows two of the picture's pixels, one above the other (half
// blocks), or one (a blank on a background colour, where half blocks cannot be written).
#pragma once

// The smallest picture worth showing, in cells: 40 across.
inline constexpr int MinPictureColumns = 40;
// With half blocks, at most one pixel of the picture per row of the frame (100 cells down), and
// the width that keeps 4:3 with it in cells twice as tall as wide: a larger picture would only
// repeat the frame's pixels. Other cells and one pixel a cell scale these (LayOutCells).
inline constexpr int MaxPictureRows = 100;
inline constexpr int MaxPictureColumns = 8 * MaxPictureRows / 3;

// A character cell's size in the terminal's pixels; zero where the terminal does not tell.
struct CellPixels {
    int Width = 0;
    int Height = 0;
    bool operator==(const CellPixels&) const = default;
};

// A cell size from a whole text area's (TIOCGWINSZ's ws_xpixel, ws_ypixel over its columns and
// rows); zero where any of them is zero.
CellPixels CellPixelsOfArea(int areaWidth, int areaHeight, int columns, int rows);

struct CellLayout {
    int Columns = 0;      // the terminal's size
    int Rows = 0;
    int X = 0;            // the picture's first column and row, from 0
    int Y = 0;
    int Width = 0;        // the picture in cells
    int Height = 0;
    int StatusRow = 0;    // the row just below the picture
    bool Fits = false;    // false: the terminal is smaller than the smallest picture
    int PixelRows = 2;    // the picture's pixels a cell shows, one above the other: 2 or 1
    bool operator==(const CellLayout&) const = default;
};

// The largest 4:3 picture that leaves a row for the status line: in cells twice as tall as wide,
// rows = 3/8 of the columns, rounded. cell: where known (both sizes from 2 to 4096 pixels, the
// height from half to four times the width), the 4:3 is in its pixels; otherwise cells twice as
// tall as wide.
// pixelRows: 2 for half blocks, 1 for one pixel a cell, which allows twice the rows (at most
// 200, the frame's). Fits is false, and the rest zero but the size and PixelRows, below
// MinPictureColumns x LeastTerminalRows(cell) or for no size at all.
CellLayout LayOutCells(int columns, int rows, CellPixels cell = {}, int pixelRows = 2);
// The fewest rows a terminal MinTerminalColumns wide needs for the smallest picture with cells
// of that size; MinTerminalRows for cells not known.
int LeastTerminalRows(CellPixels cell);
// The size the terminal must have at least, for the message that says so, where cells are not
// known.
inline constexpr int MinTerminalColumns = MinPictureColumns;
inline constexpr int MinTerminalRows = (3 * MinPictureColumns + 4) / 8 + 1;
