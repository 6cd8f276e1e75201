// The text screen: the PC console's bytes, its ANSI attribute codes included, into 80 x 25 cells.
#include "platform/window/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/pc/console.h"

namespace {

void Write(TextScreen& screen, std::string_view text) { WriteToTextScreen(screen, text.data(), text.size()); }

std::string RowText(const TextScreen& screen, int row)
{
    std::string text;
    for (const TextCell& cell : screen.Cells[row])
        text += char(cell.Character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The console itself writes through the sink, so the codes are exactly what the PC sends.
TextScreen* Target = nullptr;
void ToScreen(const char* bytes, size_t count) { WriteToTextScreen(*Target, bytes, count); }

} // namespace

TEST(TextScreen, TheConsolesColoursBecomeAttributes)
{
    TextScreen screen;
    Target = &screen;
    void (*sink)(const char*, size_t) = ConsoleSink;
    ConsoleSink = ToScreen;
    ConsoleColour = true;
    EnterTextMode(ColourTextMode);
    WriteLine("Title");
    TextColour = 14;
    WriteText("yellow ");
    TextColour = 0x1D; // light magenta on blue
    WriteLine("magenta");
    TextColour = 7;
    WriteLine("grey");
    FinishConsole();
    ConsoleSink = sink;
    ConsoleColour = false;

    EXPECT_EQ(RowText(screen, 0), "Title");
    EXPECT_EQ(RowText(screen, 1), "yellow magenta");
    EXPECT_EQ(RowText(screen, 2), "grey");
    EXPECT_EQ(screen.Cells[0][0].Attribute, 0x07);
    EXPECT_EQ(screen.Cells[1][0].Attribute, 0x0E);
    EXPECT_EQ(screen.Cells[1][7].Attribute, 0x1D);
    EXPECT_EQ(screen.Cells[2][0].Attribute, 0x07);
    EXPECT_EQ(screen.Row, 3);
    EXPECT_EQ(screen.Column, 0);
}

TEST(TextScreen, ControlBytesMoveTheCursorAndTheBottomScrolls)
{
    TextScreen screen;
    Write(screen, "ab\tc\rX\bY");
    EXPECT_EQ(RowText(screen, 0), "Yb      c");
    for (int line = 1; line <= 25; ++line)
        Write(screen, "\nline " + std::to_string(line));
    // 26 lines in 25 rows: the first went off the top.
    EXPECT_EQ(RowText(screen, 0), "line 1");
    EXPECT_EQ(RowText(screen, 24), "line 25");
    EXPECT_EQ(screen.Row, 24);
    // A long line wraps at 80 columns.
    TextScreen wide;
    Write(wide, std::string(85, 'w'));
    EXPECT_EQ(RowText(wide, 0), std::string(80, 'w'));
    EXPECT_EQ(RowText(wide, 1), std::string(5, 'w'));
}

TEST(TextScreen, ClearHomeAndSequencesInPieces)
{
    TextScreen screen;
    Write(screen, "old text");
    // A sequence split across writes, and one it does not know, which is left out.
    Write(screen, "\x1b[0;3");
    Write(screen, "1;44mred\x1b[5nX");
    EXPECT_EQ(RowText(screen, 0), "old textredX");
    EXPECT_EQ(screen.Cells[0][8].Attribute, 0x14);
    Write(screen, "\x1b[0m\x1b[H\x1b[2J");
    EXPECT_EQ(RowText(screen, 0), "");
    EXPECT_EQ(screen.Row, 0);
    EXPECT_EQ(screen.Column, 0);
    EXPECT_EQ(screen.Cells[0][0].Attribute, 0x07);
    EXPECT_TRUE(screen.Written);
}

TEST(TextScreen, TheSixteenColours)
{
    EXPECT_EQ(TextModeColour(0), 0x000000u);
    EXPECT_EQ(TextModeColour(6), 0xAA5500u);
    EXPECT_EQ(TextModeColour(7), 0xAAAAAAu);
    EXPECT_EQ(TextModeColour(8), 0x555555u);
    EXPECT_EQ(TextModeColour(14), 0xFFFF55u);
    EXPECT_EQ(TextModeColour(15), 0xFFFFFFu);
}
