// Where the picture goes in a terminal of a given size: each character cell shows two pixels,
// one above the other, and a cell is about twice as tall as wide, so the picture's pixels are
// square; the picture keeps the PC screen's 4:3, is centred, and has one status line below it.
#pragma once

// The smallest picture worth showing, in cells: 40 x 15 (80 x 30 of its pixels).
inline constexpr int MinPictureColumns = 40;
// At most one pixel of the picture per row of the frame (100 cells down), and the width that
// keeps 4:3 with it: a larger picture would only repeat the frame's pixels.
inline constexpr int MaxPictureRows = 100;
inline constexpr int MaxPictureColumns = 8 * MaxPictureRows / 3;

struct CellLayout {
    int Columns = 0;      // the terminal's size
    int Rows = 0;
    int X = 0;            // the picture's first column and row, from 0
    int Y = 0;
    int Width = 0;        // the picture in cells
    int Height = 0;
    int StatusRow = 0;    // the row just below the picture
    bool Fits = false;    // false: the terminal is smaller than the smallest picture
    bool operator==(const CellLayout&) const = default;
};

// The largest 4:3 picture (rows = 3/8 of the columns, rounded) that leaves a row for the status
// line. Fits is false, and the rest zero, below MinPictureColumns x 16 or for no size at all.
CellLayout LayOutCells(int columns, int rows);
// The size the terminal must have at least, for the message that says so.
inline constexpr int MinTerminalColumns = MinPictureColumns;
inline constexpr int MinTerminalRows = (3 * MinPictureColumns + 4) / 8 + 1;
