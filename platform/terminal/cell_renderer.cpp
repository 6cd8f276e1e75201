#include "platform/terminal/cell_renderer.h"

#include <cstdio>
#include <cstdlib>

#include "platform/pc/vga.h"

namespace {

constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};

int CubeIndex(uint8_t value)
{
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(int(value) - CubeLevels[i]) < std::abs(int(value) - CubeLevels[best]))
            best = i;
    return best;
}

int Distance(int r0, int g0, int b0, int r1, int g1, int b1)
{
    return (r0 - r1) * (r0 - r1) + (g0 - g1) * (g0 - g1) + (b0 - b1) * (b0 - b1);
}

// The half blocks and the full block, in UTF-8.
constexpr char UpperHalf[] = "\xE2\x96\x80";
constexpr char LowerHalf[] = "\xE2\x96\x84";
constexpr char FullBlock[] = "\xE2\x96\x88";

void AppendNumber(std::string& out, unsigned value)
{
    char digits[12];
    int length = std::snprintf(digits, sizeof digits, "%u", value);
    out.append(digits, size_t(length));
}

// ";2;R;G;B" or ";5;N" after 38 or 48.
void AppendColour(std::string& out, ColourDepth depth, uint32_t colour)
{
    if (depth == ColourDepth::Palette256) {
        out += ";5;";
        AppendNumber(out, colour);
        return;
    }
    out += ";2;";
    AppendNumber(out, colour >> 16);
    out += ';';
    AppendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, colour & 0xFF);
}

void SetColours(std::string& out, ShownCells& shown, ColourDepth depth, uint32_t foreground, uint32_t background)
{
    bool newForeground = foreground != NoColour && foreground != shown.Foreground;
    bool newBackground = background != NoColour && background != shown.Background;
    if (!newForeground && !newBackground)
        return;
    out += "\x1b[";
    if (newForeground) {
        out += "38";
        AppendColour(out, depth, foreground);
        shown.Foreground = foreground;
    }
    if (newBackground) {
        out += newForeground ? ";48" : "48";
        AppendColour(out, depth, background);
        shown.Background = background;
    }
    out += 'm';
}

// How many of the two colours would have to be set.
int Changes(const ShownCells& shown, uint32_t foreground, uint32_t background)
{
    return (foreground != NoColour && foreground != shown.Foreground) +
           (background != NoColour && background != shown.Background);
}

// The cell's glyph and the colours it needs, chosen so that as few colours change as can be:
// a cell of one colour is a blank on that background or a full block in that foreground, and
// an upper half block in one pair of colours is a lower half block in the other.
void WriteCell(std::string& out, ShownCells& shown, ColourDepth depth, uint32_t upper, uint32_t lower)
{
    if (upper == lower) {
        if (upper == shown.Background) {
            out += ' ';
        } else if (upper == shown.Foreground) {
            out += FullBlock;
        } else {
            SetColours(out, shown, depth, NoColour, upper);
            out += ' ';
        }
        return;
    }
    if (Changes(shown, lower, upper) < Changes(shown, upper, lower)) {
        SetColours(out, shown, depth, lower, upper);
        out += LowerHalf;
    } else {
        SetColours(out, shown, depth, upper, lower);
        out += UpperHalf;
    }
}

void MoveCursor(std::string& out, ShownCells& shown, int row, int column)
{
    if (shown.CursorRow == row && shown.CursorColumn == column)
        return;
    if (shown.CursorRow == row && shown.CursorColumn >= 0 && shown.CursorColumn < column) {
        out += "\x1b[";
        if (column - shown.CursorColumn > 1)
            AppendNumber(out, unsigned(column - shown.CursorColumn));
        out += 'C';
    } else {
        out += "\x1b[";
        AppendNumber(out, unsigned(row + 1));
        out += ';';
        AppendNumber(out, unsigned(column + 1));
        out += 'H';
    }
    shown.CursorRow = row;
    shown.CursorColumn = column;
}

} // namespace

uint8_t NearestPaletteColour(uint8_t red, uint8_t green, uint8_t blue)
{
    int r = CubeIndex(red);
    int g = CubeIndex(green);
    int b = CubeIndex(blue);
    int cubeDistance = Distance(red, green, blue, CubeLevels[r], CubeLevels[g], CubeLevels[b]);
    int average = (red + green + blue) / 3;
    int grey = average < 8 ? 0 : average > 238 ? 23 : (average - 3) / 10;
    int greyValue = 8 + 10 * grey;
    int greyDistance = Distance(red, green, blue, greyValue, greyValue, greyValue);
    if (greyDistance < cubeDistance)
        return uint8_t(232 + grey);
    return uint8_t(16 + 36 * r + 6 * g + b);
}

void PrepareCellPicture(CellPicture& picture, const CellLayout& layout, ColourDepth depth)
{
    picture.Layout = layout;
    picture.Depth = depth;
    picture.ColumnEdges.resize(size_t(layout.Width) + 1);
    picture.RowEdges.resize(2 * size_t(layout.Height) + 1);
    for (int x = 0; x <= layout.Width; ++x)
        picture.ColumnEdges[size_t(x)] = uint16_t(x * ScreenWidth / layout.Width);
    for (int y = 0; y <= 2 * layout.Height; ++y)
        picture.RowEdges[size_t(y)] = uint16_t(y * ScreenHeight / (2 * layout.Height));
    picture.Colours.assign(2 * size_t(layout.Width) * size_t(layout.Height), 0);
}

void DownscaleFrame(CellPicture& picture, const uint8_t* pixels, const uint8_t* dac)
{
    uint8_t colours[256][3];
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            colours[k][c] = ExpandIntensity(dac[3 * k + c]);
    const int width = picture.Layout.Width;
    for (int py = 0; py < 2 * picture.Layout.Height; ++py) {
        int y0 = picture.RowEdges[size_t(py)];
        int y1 = picture.RowEdges[size_t(py) + 1];
        uint32_t* out = picture.Colours.data() + size_t(py / 2) * 2 * size_t(width) + size_t(py % 2);
        for (int x = 0; x < width; ++x, out += 2) {
            int x0 = picture.ColumnEdges[size_t(x)];
            int x1 = picture.ColumnEdges[size_t(x) + 1];
            unsigned sum[3] = {};
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = pixels + y * ScreenWidth;
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* colour = colours[row[sx]];
                    sum[0] += colour[0];
                    sum[1] += colour[1];
                    sum[2] += colour[2];
                }
            }
            unsigned count = unsigned((y1 - y0) * (x1 - x0));
            uint8_t red = uint8_t((sum[0] + count / 2) / count);
            uint8_t green = uint8_t((sum[1] + count / 2) / count);
            uint8_t blue = uint8_t((sum[2] + count / 2) / count);
            *out = picture.Depth == ColourDepth::Palette256 ? NearestPaletteColour(red, green, blue)
                                                            : uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
        }
    }
}

int WriteCellChanges(const CellPicture& picture, ShownCells& shown, std::string& out)
{
    const CellLayout& layout = picture.Layout;
    bool whole = shown.Colours.size() != picture.Colours.size();
    if (whole)
        shown.Colours.assign(picture.Colours.size(), NoColour);
    int written = 0;
    for (int y = 0; y < layout.Height; ++y) {
        for (int x = 0; x < layout.Width; ++x) {
            size_t at = 2 * (size_t(y) * size_t(layout.Width) + size_t(x));
            uint32_t upper = picture.Colours[at];
            uint32_t lower = picture.Colours[at + 1];
            if (!whole && shown.Colours[at] == upper && shown.Colours[at + 1] == lower)
                continue;
            MoveCursor(out, shown, layout.Y + y, layout.X + x);
            WriteCell(out, shown, picture.Depth, upper, lower);
            shown.Colours[at] = upper;
            shown.Colours[at + 1] = lower;
            ++written;
            // In the last column the cursor stays put, waiting to wrap.
            if (layout.X + x + 1 < layout.Columns)
                ++shown.CursorColumn;
            else
                shown.CursorRow = shown.CursorColumn = -1;
        }
    }
    return written;
}
