// The terminal backend's pure parts: the key decoder, the layout and the cell renderer.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/scan_codes.h"
#include "platform/pc/vga.h"
#include "platform/terminal/cell_layout.h"
#include "platform/terminal/cell_renderer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"

namespace {

std::vector<TerminalInput> Decode(const std::string& bytes, bool timeout = false)
{
    KeyDecoder decoder;
    std::vector<TerminalInput> inputs;
    for (char c : bytes) {
        TerminalInput input;
        if (DecodeByte(decoder, uint8_t(c), input))
            inputs.push_back(input);
    }
    TerminalInput input;
    if (timeout && DecoderWaiting(decoder) && DecodeTimeout(decoder, input))
        inputs.push_back(input);
    return inputs;
}

TerminalInput Key(uint8_t scan, bool extended, uint8_t modifiers = 0, KeyMotion motion = KeyMotion::Stroke)
{
    TerminalInput input;
    input.Scan = scan;
    input.Extended = extended;
    input.Modifiers = modifiers;
    input.Motion = motion;
    return input;
}

std::string Show(const std::vector<TerminalInput>& inputs)
{
    std::string text;
    for (const TerminalInput& i : inputs) {
        char part[64];
        std::snprintf(part, sizeof part, "[kind %d scan %02X ext %d mods %d motion %d]", int(i.Kind), i.Scan,
                      i.Extended, i.Modifiers, int(i.Motion));
        text += part;
    }
    return text;
}

TEST(KeyDecoderTest, SequencesBecomeKeys)
{
    struct Case {
        std::string Bytes;
        std::vector<TerminalInput> Keys;
        bool Timeout = false;
    } cases[] = {
        // Characters and control characters.
        {"a", {Key(0x1E, false)}},
        {"A", {Key(0x1E, false, KeyShift)}},
        {"!", {Key(0x02, false, KeyShift)}},
        {" ", {Key(0x39, false)}},
        {"\r", {Key(EnterCode, false)}},
        {"\t", {Key(0x0F, false)}},
        {"\x7f", {Key(0x0E, false)}},
        {"\x03", {Key(0x2E, false, KeyCtrl)}},                // Ctrl+C is a key, not a signal
        {"\x1a", {Key(0x2C, false, KeyCtrl)}},                // Ctrl+Z
        {"\x1c", {Key(0x2B, false, KeyCtrl)}},                // Ctrl+backslash
        {std::string(1, '\0'), {Key(0x39, false, KeyCtrl)}}, // Ctrl+Space
        // Esc alone needs the timeout; Esc before a character is Alt.
        {"\x1b", {}},
        {"\x1b", {Key(EscCode, false)}, true},
        {"\x1b\x1b", {Key(EscCode, false)}},
        {"\x1b\x1b", {Key(EscCode, false), Key(EscCode, false)}, true},
        {"\x1b" "d", {Key(0x20, false, KeyAlt)}},
        {"\x1b" "D", {Key(0x20, false, KeyAlt | KeyShift)}},
        {"\x1b[", {Key(0x1A, false, KeyAlt)}, true},
        // Cursor keys, plain, modified, in application mode.
        {"\x1b[A", {Key(0x48, true)}},
        {"\x1b[1;5D", {Key(0x4B, true, KeyCtrl)}},
        {"\x1bOC", {Key(0x4D, true)}},
        {"\x1b[H", {Key(0x47, true)}},
        {"\x1b[F", {Key(0x4F, true)}},
        {"\x1bOH", {Key(0x47, true)}},
        // The editing keys.
        {"\x1b[2~", {Key(0x52, true)}},
        {"\x1b[3~", {Key(0x53, true)}},
        {"\x1b[5~", {Key(0x49, true)}},
        {"\x1b[6;2~", {Key(0x51, true, KeyShift)}},
        {"\x1b[1~", {Key(0x47, true)}},
        {"\x1b[4~", {Key(0x4F, true)}},
        // The function keys, every form.
        {"\x1bOP", {Key(0x3B, false)}},
        {"\x1bOS", {Key(0x3E, false)}},
        {"\x1b[1;3Q", {Key(0x3C, false, KeyAlt)}},
        {"\x1b[13~", {Key(0x3D, false)}},
        {"\x1b[15~", {Key(0x3F, false)}},
        {"\x1b[21~", {Key(0x44, false)}},
        {"\x1b[23~", {Key(0x57, false)}},
        {"\x1b[24;5~", {Key(0x58, false, KeyCtrl)}},
        {"\x1b[[A", {Key(0x3B, false)}},
        {"\x1b[[E", {Key(0x3F, false)}},
        {"\x1b[Z", {Key(0x0F, false, KeyShift)}},
        // The kitty protocol: characters by their key, the lock keys, events, the keypad.
        {"\x1b[97u", {Key(0x1E, false)}},
        {"\x1b[97;2u", {Key(0x1E, false, KeyShift)}},
        {"\x1b[99;5u", {Key(0x2E, false, KeyCtrl)}},
        {"\x1b[27u", {Key(EscCode, false)}},
        {"\x1b[13;1:1u", {Key(EnterCode, false, 0, KeyMotion::Down)}},
        {"\x1b[57360;129u", {Key(NumLockCode, false)}},      // the Num Lock state bit is dropped
        {"\x1b[57360;1:3u", {Key(NumLockCode, false, 0, KeyMotion::Up)}},
        {"\x1b[57359;1:1u", {Key(ScrollLockCode, false, 0, KeyMotion::Down)}},
        {"\x1b[57358u", {Key(CapsLockCode, false)}},
        {"\x1b[57362;5u", {Key(PauseCode, true, KeyCtrl)}},
        {"\x1b[1;1:2A", {Key(0x48, true, 0, KeyMotion::Repeat)}},
        {"\x1b[5;1:3~", {Key(0x49, true, 0, KeyMotion::Up)}},
        {"\x1b[57399u", {Key(0x52, false)}},
        {"\x1b[57414u", {Key(EnterCode, true)}},
        {"\x1b[57410u", {Key(0x35, true)}},
        // Modifier keys alone, unknown sequences and foreign characters give nothing, and
        // leave the decoder ready for the next key.
        {"\x1b[57441;2u" "b", {Key(0x30, false)}},
        {"\x1b[200~" "b", {Key(0x30, false)}},
        {"\x1b[>1;2m" "b", {Key(0x30, false)}},
        {"\xc3\xa9" "b", {Key(0x30, false)}},
        {"\xe2\x82\xac" "b", {Key(0x30, false)}},
        {"\x1b[" + std::string(60, '1') + "~b", {Key(0x30, false)}},
        // A sequence broken off by a control character: the character stands.
        {"\x1b[1\r", {Key(EnterCode, false)}},
        // Keys back to back, as a paste or a fast typist sends them.
        {"\x1b[A\x1b[Bq", {Key(0x48, true), Key(0x50, true), Key(0x10, false)}},
    };
    for (const Case& c : cases) {
        std::vector<TerminalInput> got = Decode(c.Bytes, c.Timeout);
        EXPECT_EQ(got, c.Keys) << "bytes " << testing::PrintToString(c.Bytes) << ": " << Show(got);
    }
}

TEST(KeyDecoderTest, RepliesToTheStartQueriesAreTold)
{
    TerminalInput protocol{InputKind::KeyboardProtocolReply};
    TerminalInput attributes{InputKind::DeviceAttributesReply};
    EXPECT_EQ(Decode("\x1b[?0u\x1b[?62;22c"), (std::vector<TerminalInput>{protocol, attributes}));
    EXPECT_EQ(Decode("\x1b[?1;2c"), (std::vector<TerminalInput>{attributes}));
}

TEST(KeyDecoderTest, CellSizeReplyGivesWidthAndHeight)
{
    TerminalInput cell{InputKind::CellSizeReply};
    cell.CellWidth = 6;
    cell.CellHeight = 13;
    TerminalInput attributes{InputKind::DeviceAttributesReply};
    // CSI 6 ; height ; width t, between the other replies.
    EXPECT_EQ(Decode("\x1b[?0u\x1b[6;13;6t\x1b[?62;22c"),
              (std::vector<TerminalInput>{TerminalInput{InputKind::KeyboardProtocolReply}, cell, attributes}));
    cell.CellWidth = 10;
    cell.CellHeight = 20;
    EXPECT_EQ(Decode("\x1b[6;20;10t"), (std::vector<TerminalInput>{cell}));
    // Other window reports, and a reply short of its width, are nothing; the key after them is.
    EXPECT_EQ(Decode("\x1b[4;325;480t" "b"), (std::vector<TerminalInput>{Key(0x30, false)}));
    EXPECT_EQ(Decode("\x1b[8;25;80t" "b"), (std::vector<TerminalInput>{Key(0x30, false)}));
    EXPECT_EQ(Decode("\x1b[6;13t" "b"), (std::vector<TerminalInput>{Key(0x30, false)}));
}

TEST(CellLayoutTest, PictureKeepsFourToThreeCentredWithAStatusLine)
{
    struct Case {
        int Columns, Rows;
        CellLayout Expected;
    } cases[] = {
        // Rows decide: 24 rows below the status line, 64 columns for 4:3.
        {80, 25, {80, 25, 8, 0, 64, 24, 24, true}},
        {160, 50, {160, 50, 15, 0, 130, 49, 49, true}},
        // Columns decide: the picture centred down, the status line right below it.
        {40, 50, {40, 50, 0, 17, 40, 15, 32, true}},
        {100, 60, {100, 60, 0, 10, 100, 38, 48, true}},
        // The smallest terminal that fits, and one a row or a column short.
        {40, 16, {40, 16, 0, 0, 40, 15, 15, true}},
        {40, 15, {40, 15, 0, 0, 0, 0, 0, false}},
        {39, 50, {39, 50, 0, 0, 0, 0, 0, false}},
        {0, 0, {0, 0, 0, 0, 0, 0, 0, false}},
        // No more cells than the frame has rows of pixels.
        {400, 200, {400, 200, 67, 49, 266, 100, 149, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayOutCells(c.Columns, c.Rows), c.Expected) << c.Columns << " x " << c.Rows;
    EXPECT_EQ(MinTerminalColumns, 40);
    EXPECT_EQ(MinTerminalRows, 16);
}

// Cells of known pixel sizes, and those taken as twice as tall as wide where none is known or
// the size is not believable.
struct CellCase {
    CellPixels Cell;
    int Width, Height; // the shape the layout is measured in
} const CellCases[] = {
    {{6, 13}, 6, 13},  {{8, 16}, 8, 16}, {{10, 20}, 10, 20}, {{7, 15}, 7, 15}, {{9, 18}, 9, 18},
    {{12, 17}, 12, 17}, {{5, 20}, 5, 20}, {{0, 0}, 1, 2},     {{1, 40}, 1, 2},  {{20, 6}, 1, 2},
};

TEST(CellLayoutTest, PictureIsFourToThreeInTheCellsPixels)
{
    const int sizes[][2] = {{80, 25}, {80, 24}, {132, 43}, {160, 50}, {100, 60}, {240, 67}};
    for (const CellCase& c : CellCases)
        for (int pixelRows : {2, 1})
            for (auto [columns, rows] : sizes) {
                CellLayout layout = LayOutCells(columns, rows, c.Cell, pixelRows);
                std::string where = testing::PrintToString(columns) + " x " + testing::PrintToString(rows) +
                                    " cells of " + testing::PrintToString(c.Cell.Width) + " x " +
                                    testing::PrintToString(c.Cell.Height) + ", pixel rows " +
                                    testing::PrintToString(pixelRows);
                ASSERT_TRUE(layout.Fits) << where;
                EXPECT_EQ(layout.PixelRows, pixelRows) << where;
                double aspect = double(layout.Width * c.Width) / double(layout.Height * c.Height);
                EXPECT_NEAR(aspect, 4.0 / 3.0, 0.03) << where;
                // As large as fits: one dimension reaches the terminal's edge, or the row limit.
                EXPECT_TRUE(layout.Width == columns || layout.Height >= rows - 2 ||
                            layout.Height == ScreenHeight / pixelRows)
                    << where << ": " << layout.Width << " x " << layout.Height;
                EXPECT_LE(layout.Width, columns) << where;
                EXPECT_LE(layout.Height, rows - 1) << where;
                EXPECT_EQ(layout.X, (columns - layout.Width) / 2) << where;
                EXPECT_EQ(layout.StatusRow, layout.Y + layout.Height) << where;
            }
    // xterm's 6 x 13 cells at 80 x 25: 69 columns, not the 64 of cells twice as tall as wide.
    EXPECT_EQ(LayOutCells(80, 25, {6, 13}), (CellLayout{80, 25, 5, 0, 69, 24, 24, true}));
    EXPECT_EQ(LayOutCells(80, 25, {10, 20}), LayOutCells(80, 25));
}

TEST(CellLayoutTest, TheLimitsFollowTheCellsAndThePixelsACellShows)
{
    // At most one cell per pixel of the frame: 100 rows of half blocks, 200 of one pixel a cell,
    // and never more than the frame's 320 columns.
    EXPECT_EQ(LayOutCells(400, 200), (CellLayout{400, 200, 67, 49, 266, 100, 149, true}));
    EXPECT_EQ(LayOutCells(400, 200, {}, 1), (CellLayout{400, 200, 40, 39, 320, 120, 159, true, 1}));
    EXPECT_EQ(LayOutCells(400, 250, {6, 13}), (CellLayout{400, 250, 56, 74, 288, 100, 174, true}));
    for (const CellCase& c : CellCases) {
        int least = LeastTerminalRows(c.Cell);
        EXPECT_TRUE(LayOutCells(MinTerminalColumns, least, c.Cell).Fits) << c.Cell.Width << " x " << c.Cell.Height;
        EXPECT_FALSE(LayOutCells(MinTerminalColumns, least - 1, c.Cell).Fits) << c.Cell.Width << " x " << c.Cell.Height;
        EXPECT_FALSE(LayOutCells(MinTerminalColumns - 1, 200, c.Cell).Fits);
    }
    EXPECT_EQ(LeastTerminalRows({}), MinTerminalRows);
    EXPECT_EQ(LeastTerminalRows({6, 13}), 15);
    // The kernel's pixel size of the text area, per cell.
    EXPECT_EQ(CellPixelsOfArea(480, 325, 80, 25), (CellPixels{6, 13}));
    EXPECT_EQ(CellPixelsOfArea(0, 0, 80, 25), CellPixels{});
    EXPECT_EQ(CellPixelsOfArea(480, 325, 0, 0), CellPixels{});
}

// A 6-bit DAC whose register k is grey k / 4, and a frame of vertical stripes of 4 registers.
struct StripedFrame {
    uint8_t Dac[DacBytes] = {};
    uint8_t Pixels[FramePixels] = {};
    StripedFrame()
    {
        for (int k = 0; k < 256; ++k)
            Dac[3 * k] = Dac[3 * k + 1] = Dac[3 * k + 2] = uint8_t(k / 4);
    }
};

TEST(CellRendererTest, CellsAverageThePixelsTheyCover)
{
    StripedFrame frame;
    // The left half white (register 252: 63), the right half black; the top row of pixels red.
    frame.Dac[3 * 1] = 63;
    frame.Dac[3 * 1 + 1] = 0;
    frame.Dac[3 * 1 + 2] = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth / 2; ++x)
            frame.Pixels[y * ScreenWidth + x] = 252;
    for (int x = 0; x < ScreenWidth; ++x)
        frame.Pixels[x] = 1;
    CellPicture picture;
    CellLayout layout = LayOutCells(80, 25); // 64 x 24 cells: 5 x 4 1/6 pixels each
    PrepareCellPicture(picture, layout, ColourDepth::TrueColour);
    DownscaleFrame(picture, frame.Pixels, frame.Dac);
    // Cell (0, 0)'s upper pixel covers rows 0 to 3: one red row and three white.
    EXPECT_EQ(picture.Colours[0], 0xFFBFBFu);
    EXPECT_EQ(picture.Colours[1], 0xFFFFFFu);
    // The rightmost cell is black, below the red row; the middle columns split exactly.
    EXPECT_EQ(picture.Colours[2 * 63 + 1], 0x000000u);
    EXPECT_EQ(picture.Colours[2 * (12 * 64 + 31)], 0xFFFFFFu);
    EXPECT_EQ(picture.Colours[2 * (12 * 64 + 32)], 0x000000u);

    PrepareCellPicture(picture, layout, ColourDepth::Palette256);
    DownscaleFrame(picture, frame.Pixels, frame.Dac);
    EXPECT_EQ(picture.Colours[1], 231u);
    EXPECT_EQ(picture.Colours[2 * 63 + 1], 16u);
}

TEST(CellRendererTest, OnePixelACellIsBlanksOnBackgroundsWithoutUtf8)
{
    // Horizontal bands of 8 rows, each its own grey, and a white left half.
    StripedFrame frame;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            frame.Pixels[y * ScreenWidth + x] = uint8_t(x < ScreenWidth / 2 ? 252 : 4 * (y / 8));
    CellLayout layout = LayOutCells(80, 26, {}, 1); // 66 x 25 cells: 8 frame rows a cell
    ASSERT_EQ(layout.Height, 25);
    for (ColourDepth depth : {ColourDepth::TrueColour, ColourDepth::Palette256}) {
        CellPicture picture;
        PrepareCellPicture(picture, layout, depth);
        EXPECT_EQ(picture.RowEdges.size(), 26u);
        DownscaleFrame(picture, frame.Pixels, frame.Dac);
        for (size_t at = 0; at < picture.Colours.size(); at += 2)
            ASSERT_EQ(picture.Colours[at], picture.Colours[at + 1]) << at;
        if (depth == ColourDepth::TrueColour) {
            // Each cell is one band: band 3's grey is register 12, 6-bit 3, 8-bit 12; band 24's is 6-bit
            // 24, 8-bit 97.
            EXPECT_EQ(picture.Colours[2 * (3 * 66 + 65)], 0x0C0C0Cu);
            EXPECT_EQ(picture.Colours[2 * (24 * 66 + 65)], 0x616161u);
            EXPECT_EQ(picture.Colours[2 * (24 * 66)], 0xFFFFFFu);
        }
        ShownCells shown;
        std::string out;
        EXPECT_EQ(WriteCellChanges(picture, shown, out), 66 * 25);
        for (char c : out)
            ASSERT_LT(uint8_t(c), 0x80) << "a byte beyond ASCII";
        EXPECT_EQ(out.find("\x1b[38"), std::string::npos) << "a foreground is set";
        // One background per band on the right, and white again for the left half of each row.
        size_t codes = 0;
        for (size_t at = out.find("\x1b[48"); at != std::string::npos; at = out.find("\x1b[48", at + 1))
            ++codes;
        EXPECT_EQ(codes, 2u * 25);
    }
}

TEST(CellRendererTest, MessagesWrapToTheWidthCentred)
{
    const std::string tooSmall = "The terminal is too small for the picture: it needs 40 x 16.";
    struct Case {
        int Columns, Rows;
        std::string Text;
        std::string Bytes;
    } cases[] = {
        {80, 25, tooSmall, "\x1b[13;11H" + tooSmall},
        {30, 10, tooSmall, "\x1b[5;1HThe terminal is too small for\x1b[6;1Hthe picture: it needs 40 x 16."},
        {20, 4, tooSmall,
         "\x1b[1;1HThe terminal is too\x1b[2;4Hsmall for the\x1b[3;1Hpicture: it needs 40\x1b[4;8Hx 16."},
        {12, 2, tooSmall, "\x1b[1;1HThe terminal\x1b[2;1His too small"},
        {4, 3, "a overlong b", "\x1b[1;2Ha\x1b[2;1Hover\x1b[3;1Hlong"},
        {10, 3, "  spaced   ", "\x1b[2;3Hspaced"},
        {0, 0, tooSmall, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendMessage(out, c.Columns, c.Rows, c.Text);
        EXPECT_EQ(out, c.Bytes) << c.Columns << " x " << c.Rows;
    }
}

// Sets the locale variables for a test and puts them back after.
struct LocaleVariables {
    std::optional<std::string> Saved[3];
    static constexpr const char* Names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    LocaleVariables()
    {
        for (int i = 0; i < 3; ++i)
            if (const char* value = std::getenv(Names[i]))
                Saved[i] = value;
    }
    ~LocaleVariables()
    {
        for (int i = 0; i < 3; ++i)
            if (Saved[i])
                setenv(Names[i], Saved[i]->c_str(), 1);
            else
                unsetenv(Names[i]);
    }
    void Set(const char* all, const char* ctype, const char* lang)
    {
        const char* values[3] = {all, ctype, lang};
        for (int i = 0; i < 3; ++i)
            if (values[i])
                setenv(Names[i], values[i], 1);
            else
                unsetenv(Names[i]);
    }
};

TEST(CellRendererTest, HalfBlocksOnlyWhereTheLocaleIsUtf8)
{
    LocaleVariables variables;
    struct Case {
        const char* All;
        const char* Ctype;
        const char* Lang;
        int PixelRows;
    } cases[] = {
        {"C", nullptr, nullptr, 1},
        {"POSIX", "C.UTF-8", "C.UTF-8", 1},
        {"C.UTF-8", nullptr, nullptr, 2},
        {nullptr, "C.utf8", "C", 2},
        {nullptr, nullptr, "C.UTF-8", 2},
        {nullptr, nullptr, nullptr, 1},
        // Not installed: the name tells.
        {"xx_XX.UTF-8", nullptr, nullptr, 2},
        {nullptr, nullptr, "xx_XX.ISO-8859-1", 1},
    };
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        variables.Set(c.All, c.Ctype, c.Lang);
        EXPECT_EQ(PixelRowsForLocale(), c.PixelRows)
            << (c.All ? c.All : "-") << " " << (c.Ctype ? c.Ctype : "-") << " " << (c.Lang ? c.Lang : "-");
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
    }
}

TEST(CellRendererTest, PaletteColoursAreTheNearestOfCubeAndGrey)
{
    struct Case {
        uint8_t R, G, B;
        uint8_t Index;
    } cases[] = {
        {0, 0, 0, 16},       {255, 255, 255, 231}, {255, 0, 0, 196}, {0, 0, 255, 21},
        {128, 128, 128, 244}, {95, 135, 175, 67},  {8, 8, 8, 232},   {238, 238, 238, 255},
        {100, 0, 0, 52},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestPaletteColour(c.R, c.G, c.B), c.Index) << int(c.R) << "," << int(c.G) << "," << int(c.B);
}

// Cells given directly: a 40 x 15 picture at the top left of a 40 x 16 terminal.
CellPicture Blank(ColourDepth depth = ColourDepth::TrueColour)
{
    CellPicture picture;
    PrepareCellPicture(picture, LayOutCells(40, 16), depth);
    return picture;
}

void SetCell(CellPicture& picture, int x, int y, uint32_t upper, uint32_t lower)
{
    size_t at = 2 * (size_t(y) * size_t(picture.Layout.Width) + size_t(x));
    picture.Colours[at] = upper;
    picture.Colours[at + 1] = lower;
}

TEST(CellRendererTest, OnlyChangedCellsAreWrittenWithColoursOnlyWhereTheyChange)
{
    CellPicture picture = Blank();
    ShownCells shown;
    std::string out;
    // The first frame is written whole: one colour code for the lot.
    EXPECT_EQ(WriteCellChanges(picture, shown, out), 40 * 15);
    EXPECT_EQ(out.substr(0, 20), "\x1b[1;1H\x1b[48;2;0;0;0m ");
    size_t codes = 0;
    for (size_t at = out.find("48;2;"); at != std::string::npos; at = out.find("48;2;", at + 1))
        ++codes;
    EXPECT_EQ(codes, 1u);

    // The same frame again: nothing to write.
    out.clear();
    EXPECT_EQ(WriteCellChanges(picture, shown, out), 0);
    EXPECT_EQ(out, "");

    // Three cells change on one row: the cursor skips the cell between, and the third cell,
    // in the same colours as the second, needs no colour code.
    SetCell(picture, 3, 2, 0xFF0000, 0x0000FF);
    SetCell(picture, 5, 2, 0x00FF00, 0x0000FF);
    SetCell(picture, 6, 2, 0x00FF00, 0x0000FF);
    out.clear();
    EXPECT_EQ(WriteCellChanges(picture, shown, out), 3);
    EXPECT_EQ(out, "\x1b[3;4H\x1b[38;2;255;0;0;48;2;0;0;255m\xE2\x96\x80"
                   "\x1b[C\x1b[38;2;0;255;0m\xE2\x96\x80\xE2\x96\x80");

    // A cell of one colour is a blank on the background set, or a full block in the foreground
    // set; a pair the other way round is a lower half block.
    SetCell(picture, 7, 2, 0x0000FF, 0x0000FF);
    SetCell(picture, 8, 2, 0x00FF00, 0x00FF00);
    SetCell(picture, 9, 2, 0x0000FF, 0x00FF00);
    out.clear();
    EXPECT_EQ(WriteCellChanges(picture, shown, out), 3);
    EXPECT_EQ(out, " \xE2\x96\x88\xE2\x96\x84");

    // Forgotten (the screen was cleared): all is written again.
    shown = ShownCells{};
    out.clear();
    EXPECT_EQ(WriteCellChanges(picture, shown, out), 40 * 15);
}

TEST(CellRendererTest, PaletteCodesAndTheLastColumn)
{
    // A 40-column terminal: the picture's last column is the terminal's, where the cursor
    // waits to wrap, so the next cell gets a position of its own.
    CellPicture picture = Blank(ColourDepth::Palette256);
    ShownCells shown;
    std::string out;
    WriteCellChanges(picture, shown, out);
    SetCell(picture, 39, 0, 196, 21);
    SetCell(picture, 0, 1, 196, 21);
    out.clear();
    EXPECT_EQ(WriteCellChanges(picture, shown, out), 2);
    EXPECT_EQ(out, "\x1b[1;40H\x1b[38;5;196;48;5;21m\xE2\x96\x80\x1b[2;1H\xE2\x96\x80");
}

TEST(TerminalSettingsTest, StandInNamesAreTheTerminalsOwn)
{
    struct Case {
        TerminalSettings Settings;
        std::string Mentions; // empty: good
    } cases[] = {
        {{"F11", "F12"}, ""},
        {{"f7", "none"}, ""},
        {{"PageUp", "pagedown"}, ""},
        {{"", ""}, ""},
        {{"Menu", "none"}, "'Menu'"},
        {{"none", "Right Ctrl"}, "'Right Ctrl'"},
        {{"F7", "f7"}, "both"},
    };
    for (const Case& c : cases) {
        std::string error = CheckTerminalSettings(c.Settings);
        if (c.Mentions.empty())
            EXPECT_EQ(error, "") << c.Settings.NumLockKey << "," << c.Settings.ScrollLockKey;
        else
            EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
    }
}

} // namespace
