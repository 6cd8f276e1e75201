#include "platform/pc/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/pc/devices.h"

namespace {

void WriteToStandardOutput(const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(STDOUT_FILENO, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nobody is reading; the program does not care
        bytes += written;
        count -= size_t(written);
    }
}

struct ConsoleState {
    void (*Sink)(const char* bytes, size_t count) = WriteToStandardOutput;
    bool Colour = false;
    uint8_t TextColour = 0x07;
    uint8_t StartAttribute = 0x07;
    uint16_t StartVideoMode = ColourTextMode;
    uint16_t CurrentTextMode = ColourTextMode;
    // The attribute the terminal is in; -1: its own colours.
    int EmittedAttribute = -1;
    // The terminal's rows, as StartConsole found them; 0: unknown.
    int Rows = 0;
};
ConsoleState Console;

// DOS numbers its colours blue-green-red from bit 0; ANSI numbers them red-green-blue.
constexpr uint8_t AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void EmitAttribute(uint8_t attribute)
{
    if (!ConsoleColour || attribute == Console.EmittedAttribute)
        return;
    // Light grey on black is the DOS console's default: the terminal's own default stands for it.
    // Any other colour stood on the text mode's background, black or not, and is written with
    // it: bright yellow on a light terminal's own background would not read.
    if (attribute == 0x07) {
        ConsoleSink("\x1b[0m", 4);
    } else {
        char sequence[24];
        uint8_t foreground = attribute & 0x0F;
        uint8_t background = (attribute >> 4) & 0x07;
        int fg = (foreground < 8 ? 30 : 90) + AnsiColour[foreground & 7];
        int bg = 40 + AnsiColour[background];
        int length = std::snprintf(sequence, sizeof sequence, "\x1b[0;%d;%dm", fg, bg);
        ConsoleSink(sequence, size_t(length));
    }
    Console.EmittedAttribute = attribute;
}


} // namespace

// The console's variables that programs and backends set by name.
void (*&ConsoleSink)(const char* bytes, size_t count) = Console.Sink;
bool& ConsoleColour = Console.Colour;
uint8_t& TextColour = Console.TextColour;
uint8_t& StartAttribute = Console.StartAttribute;
uint16_t& StartVideoMode = Console.StartVideoMode;
uint16_t& CurrentTextMode = Console.CurrentTextMode;

void StartConsole(bool colour, int columns, int rows)
{
    ConsoleColour = colour;
    uint16_t mode = colour ? ColourTextMode : 0x07;
    if (columns > 0) {
        if (colour && columns < 80)
            mode = 0x01;
        if (rows > 25)
            mode |= 0x100;
    }
    StartVideoMode = mode;
    Console.Rows = rows;
    StartAttribute = 0x07;
    TextColour = StartAttribute;
}

void EnterTextMode(uint16_t mode)
{
    // The terminal keeps its own size and font; the mode is kept so the run can be checked.
    uint8_t low = uint8_t(mode);
    CurrentTextMode = uint16_t(((low <= 3 || low == 7) ? low : 3) | (mode & 0xFF00));
    LeaveGraphicsMode();
    if (ConsoleColour) {
        // A clear screen as the BIOS gives one, without erasing what the user had on it: from
        // the bottom row, a line end per row scrolls it all into the terminal's scrollback.
        int rows = Console.Rows > 0 ? Console.Rows : 25;
        char sequence[32];
        int length = std::snprintf(sequence, sizeof sequence, "\x1b[0m\x1b[%d;1H", rows);
        ConsoleSink(sequence, size_t(length));
        for (int row = 0; row < rows; ++row)
            ConsoleSink("\n", 1);
        ConsoleSink("\x1b[H", 3);
        Console.EmittedAttribute = 0x07;
    }
    TextColour = StartAttribute;
}

void WriteText(std::string_view text)
{
    EmitAttribute(TextColour);
    ConsoleSink(text.data(), text.size());
    CheckBreak();
}

void WriteLine(std::string_view text)
{
    EmitAttribute(TextColour);
    ConsoleSink(text.data(), text.size());
    ConsoleSink("\n", 1);
    CheckBreak();
}

void FinishConsole()
{
    if (ConsoleColour && Console.EmittedAttribute != -1 && Console.EmittedAttribute != 0x07)
        ConsoleSink("\x1b[0m", 4);
    Console.EmittedAttribute = -1;
}

void ResetConsole() { Console = ConsoleState{}; }
