/*
 * Turns a 320 x 200 frame into the escape sequences that update a terminal. PrepareCellPicture
 * fixes the sampling edges for a layout and must come before DownscaleFrame, which fills the
 * colours; WriteCellChanges then compares them with ShownCells and writes the cells that differ.
 * ShownCells carries the colours and cursor position from one call to the next, so it must match
 * what the terminal really received. PixelRowsForLocale and AppendMessage stand apart from that
 * path.
 */
#include "platform/terminal/cell_renderer.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/pc/vga.h"

namespace {

constexpr uint8_t CubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The strict comparison gives a tie to the lower level: 115 is 20 away from both 95 and 135 and
// becomes 95.
int CubeIndex(uint8_t value)
{
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(int(value) - CubeLevels[i]) < std::abs(int(value) - CubeLevels[best]))
            best = i;
    return best;
}

// The square of the distance is enough for comparing, and at most 3 * 255 * 255 = 195075.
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
    // Room for the ten digits of a 32-bit value and the closing null.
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
    // Needs no mask, as the top byte of 0xRRGGBB is zero.
    AppendNumber(out, colour >> 16);
    out += ';';
    AppendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, colour & 0xFF);
}

// NoColour leaves that side as it is. Both changes share one sequence, such as Esc
// [38;5;196;48;5;16m, and shown is updated along with the bytes so that later cells can skip
// colours already set.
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
// an upper half block in one pair of colours is a lower half block in the other. blanksOnly:
// one pixel a cell, always a blank, which needs no UTF-8.
void WriteCell(std::string& out, ShownCells& shown, ColourDepth depth, uint32_t upper, uint32_t lower,
               bool blanksOnly)
{
    if (upper == lower) {
        // A blank shows no foreground, so the foreground last set does not matter here and stays
        // for later cells.
        if (upper == shown.Background) {
            out += ' ';
        } else if (upper == shown.Foreground && !blanksOnly) {
            out += FullBlock;
        } else {
            SetColours(out, shown, depth, NoColour, upper);
            out += ' ';
        }
        return;
    }
    // With red as foreground and blue as background, a cell blue above red needs no change as a
    // lower half block but two as an upper one. A tie takes the upper half.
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
    // On the same row a move to the right is relative: from column 5 to 9 it is Esc [4C, and for
    // one step the number is left out, as 1 is the default. An unknown position, -1, takes the
    // absolute form below, whose rows and columns count from 1.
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
    // The ramp runs from 8 to 238 in steps of 10, and subtracting 3 rounds to the nearest step: an
    // average of 100 gives 9, which is level 98. Without the upper limit, 243 and above would give
    // a step past the last, 23.
    int grey = average < 8 ? 0 : average > 238 ? 23 : (average - 3) / 10;
    int greyValue = 8 + 10 * grey;
    int greyDistance = Distance(red, green, blue, greyValue, greyValue, greyValue);
    // A tie goes to the cube. Entries 0 to 15 are never returned, since terminals let users
    // redefine them.
    if (greyDistance < cubeDistance)
        return uint8_t(232 + grey);
    return uint8_t(16 + 36 * r + 6 * g + b);
}

int PixelRowsForLocale()
{
    // Case, '-' and '_' are dropped, so "UTF-8" and "utf8" match alike, also inside a whole locale
    // name: "en_GB.UTF-8" becomes "engb.utf8".
    auto utf8 = [](const char* name) {
        std::string text;
        for (const char* c = name; *c; ++c)
            if (*c != '-' && *c != '_')
                text += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        return text.find("utf8") != std::string::npos;
    };
    // Copied, because a later setlocale call may overwrite the string it returned.
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    bool halfBlocks = false;
    if (std::setlocale(LC_CTYPE, "")) {
        halfBlocks = utf8(nl_langinfo(CODESET));
    } else {
        const char* name = "";
        // Tried in the order the C library gives them precedence; an empty value counts as unset.
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
            if (const char* value = std::getenv(variable); value && *value) {
                name = value;
                break;
            }
        halfBlocks = utf8(name);
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return halfBlocks ? 2 : 1;
}

// The layout's width and height must not be 0, as both are divisors here. Neighbouring pixels
// share an edge, so each frame pixel falls into exactly one of them. With 48 pixel rows the edges
// run 0, 4, 8, 12, 16, 20, 25: a pixel covers 4 or 5 frame rows, and the last edge is exactly 200.
void PrepareCellPicture(CellPicture& picture, const CellLayout& layout, ColourDepth depth)
{
    picture.Layout = layout;
    picture.Depth = depth;
    const int pixelRows = layout.PixelRows * layout.Height;
    picture.ColumnEdges.resize(size_t(layout.Width) + 1);
    picture.RowEdges.resize(size_t(pixelRows) + 1);
    for (int x = 0; x <= layout.Width; ++x)
        picture.ColumnEdges[size_t(x)] = uint16_t(x * ScreenWidth / layout.Width);
    for (int y = 0; y <= pixelRows; ++y)
        picture.RowEdges[size_t(y)] = uint16_t(y * ScreenHeight / pixelRows);
    picture.Colours.assign(2 * size_t(layout.Width) * size_t(layout.Height), 0);
}

void DownscaleFrame(CellPicture& picture, const uint8_t* pixels, const uint8_t* dac)
{
    // The palette is expanded once per frame, so the inner loop only looks colours up and adds
    // them.
    uint8_t colours[256][3];
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            colours[k][c] = ExpandIntensity(dac[3 * k + c]);
    const int width = picture.Layout.Width;
    const int perCell = picture.Layout.PixelRows;
    for (int py = 0; py < perCell * picture.Layout.Height; ++py) {
        int y0 = picture.RowEdges[size_t(py)];
        int y1 = picture.RowEdges[size_t(py) + 1];
        // Points at the upper or lower entry of the row's first cell; stepping by 2 then stays on
        // that half. With 64 columns and two pixels a cell, py = 3 starts at 1 * 128 + 1 = 129.
        uint32_t* out = picture.Colours.data() + size_t(py / perCell) * 2 * size_t(width) + size_t(py % perCell);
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
            // Not zero for a layout from LayOutCells, which has no more pixels than the frame
            // either way.
            unsigned count = unsigned((y1 - y0) * (x1 - x0));
            // Half the count rounds to nearest: a sum of 1010 over 20 pixels gives 1020 / 20 = 51.
            uint8_t red = uint8_t((sum[0] + count / 2) / count);
            uint8_t green = uint8_t((sum[1] + count / 2) / count);
            uint8_t blue = uint8_t((sum[2] + count / 2) / count);
            *out = picture.Depth == ColourDepth::Palette256 ? NearestPaletteColour(red, green, blue)
                                                            : uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
            // Equal halves send WriteCell down its one-colour path.
            if (perCell == 1)
                out[1] = out[0];
        }
    }
}

int WriteCellChanges(const CellPicture& picture, ShownCells& shown, std::string& out)
{
    const CellLayout& layout = picture.Layout;
    // Only the number of colours is compared, so a picture that moves but keeps its size needs a
    // fresh ShownCells from the caller.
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
            // Writes nothing when the previous cell was the left neighbour, as the cursor is
            // already here.
            MoveCursor(out, shown, layout.Y + y, layout.X + x);
            WriteCell(out, shown, picture.Depth, upper, lower, layout.PixelRows == 1);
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

// Widths are counted in bytes, so each byte of text must take one column.
void AppendMessage(std::string& out, int columns, int rows, std::string_view text)
{
    if (columns <= 0 || rows <= 0)
        return;
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at == text.size())
            break;
        // As many words as fit; a word wider than the terminal is cut.
        size_t end = at;
        size_t word = at;
        while (word < text.size()) {
            // After the last word find gives npos, which min turns into the end of the text.
            size_t wordEnd = std::min(text.find(' ', word), text.size());
            if (wordEnd - at > size_t(columns))
                break;
            end = wordEnd;
            word = std::min(text.find_first_not_of(' ', wordEnd), text.size());
        }
        // Not even the first word fitted. With 5 columns, "abcdefgh ij" becomes "abcde", "fgh" and
        // "ij".
        if (end == at)
            end = at + size_t(columns);
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    // Two lines in 24 rows start at row 11, sent as 12; with as many lines as rows or more, the
    // text starts at the top.
    int first = lines.size() < size_t(rows) ? (rows - int(lines.size())) / 2 : 0;
    for (size_t i = 0; i < lines.size() && first + int(i) < rows; ++i) {
        out += "\x1b[";
        AppendNumber(out, unsigned(first + int(i) + 1));
        out += ';';
        AppendNumber(out, unsigned((columns - int(lines[i].size())) / 2 + 1));
        out += 'H';
        out += lines[i];
    }
}
