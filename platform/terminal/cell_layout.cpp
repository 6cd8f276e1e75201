/*
 * Fits a 4:3 picture and its status line into a terminal, in whole cells. Both public sizing
 * functions take the cell's proportions from CellShape, so the least row count agrees with what
 * LayOutCells accepts.
 */
#include "platform/terminal/cell_layout.h"

#include <algorithm>

#include "platform/pc/vga.h"

namespace {

// The cell's width and height, or 1 and 2 where it is not known or not believable.
void CellShape(CellPixels cell, long long& width, long long& height)
{
    bool known = cell.Width >= 2 && cell.Height >= 2 && cell.Width <= 4096 && cell.Height <= 4096 &&
                 2 * cell.Height >= cell.Width && cell.Height <= 4 * cell.Width;
    width = known ? cell.Width : 1;
    height = known ? cell.Height : 2;
}

} // namespace

CellPixels CellPixelsOfArea(int areaWidth, int areaHeight, int columns, int rows)
{
    if (areaWidth <= 0 || areaHeight <= 0 || columns <= 0 || rows <= 0)
        return {};
    // The division drops remainders and can give 0, which CellShape treats as not known.
    return {areaWidth / columns, areaHeight / rows};
}

CellLayout LayOutCells(int columns, int rows, CellPixels cell, int pixelRows)
{
    CellLayout layout;
    layout.Columns = columns;
    layout.Rows = rows;
    layout.PixelRows = pixelRows == 1 ? 1 : 2;
    long long available = rows - 1;
    if (columns <= 0 || available <= 0)
        return layout;
    long long cw = 0;
    long long ch = 0;
    CellShape(cell, cw, ch);
    // 4:3 on the glass: Width * cw / (Height * ch) = 4 / 3.
    long long maxHeight = ScreenHeight / layout.PixelRows;
    long long maxWidth = std::min<long long>(ScreenWidth, 4 * maxHeight * ch / (3 * cw));
    // Width is settled first, height then follows from it. For 80 x 25 with unknown cells, 24 free
    // rows allow 4 * 24 * 2 / 3 = 64 columns, and the height is (192 + 4) / 8 = 24.
    long long width = std::min({(long long)columns, maxWidth, 4 * available * ch / (3 * cw)});
    // Adding 2 * ch, half the divisor, rounds to the nearest row.
    long long height = std::min({available, maxHeight, (3 * width * cw + 2 * ch) / (4 * ch)});
    if (width < MinPictureColumns)
        return layout;
    layout.Width = int(width);
    layout.Height = int(height);
    layout.X = (columns - layout.Width) / 2;
    layout.Y = int(available - height) / 2;
    layout.StatusRow = layout.Y + layout.Height;
    layout.Fits = true;
    return layout;
}

int LeastTerminalRows(CellPixels cell)
{
    long long cw = 0;
    long long ch = 0;
    CellShape(cell, cw, ch);
    // The fewest rows whose 4:3 width is MinPictureColumns, and the status line.
    return int((3 * MinPictureColumns * cw + 4 * ch - 1) / (4 * ch)) + 1;
}
