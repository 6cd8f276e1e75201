#include "platform/terminal/cell_layout.h"

#include <algorithm>

CellLayout LayOutCells(int columns, int rows)
{
    CellLayout layout;
    layout.Columns = columns;
    layout.Rows = rows;
    int available = rows - 1;
    if (columns <= 0 || available <= 0)
        return layout;
    // Width w cells is w pixels across; h cells are 2h pixels down: 4:3 wants h = 3w / 8.
    int width = std::min({columns, MaxPictureColumns, 8 * available / 3});
    int height = std::min({available, MaxPictureRows, (3 * width + 4) / 8});
    if (width < MinPictureColumns)
        return layout;
    layout.Width = width;
    layout.Height = height;
    layout.X = (columns - width) / 2;
    layout.Y = (available - height) / 2;
    layout.StatusRow = layout.Y + height;
    layout.Fits = true;
    return layout;
}
