/*
 * Turns a stream of console bytes into character cells. The escape state and its parameters live
 * in the TextScreen, so a sequence split between two calls resumes where it stopped. Printable
 * bytes go through Put, which wraps and scrolls by way of NewLine; a sequence's parameters are
 * gathered until its final byte hands them to EndEscape.
 */
#include "platform/window/text_screen.h"

#include <cstring>

namespace {

// ANSI numbers its colours red-green-blue from bit 0, DOS blue-green-red.
constexpr uint8_t DosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Clear(TextScreen& screen)
{
    for (auto& row : screen.Cells)
        for (TextCell& cell : row)
            cell = TextCell{' ', screen.Attribute};
}

void NewLine(TextScreen& screen)
{
    screen.Column = 0;
    if (++screen.Row < TextRows)
        return;
    screen.Row = TextRows - 1;
    std::memmove(screen.Cells[0], screen.Cells[1], sizeof screen.Cells[0] * (TextRows - 1));
    // The freed bottom row takes the current attribute, so a coloured background carries into it.
    for (TextCell& cell : screen.Cells[TextRows - 1])
        cell = TextCell{' ', screen.Attribute};
}

// Works on a copy of the attribute, one parameter at a time: 0;97;44 goes 0x07, 0x0F, 0x1F. Codes
// not listed change nothing.
void SelectGraphic(TextScreen& screen)
{
    uint8_t attribute = screen.Attribute;
    int value = 0;
    // One step past the end supplies a closing ';', so the last number is applied too and an empty
    // list counts as 0.
    for (int k = 0; k <= screen.ParameterLength; ++k) {
        char c = k < screen.ParameterLength ? screen.Parameters[k] : ';';
        if (c != ';') {
            value = value * 10 + (c - '0');
            continue;
        }
        if (value == 0)
            attribute = 0x07;
        else if (value >= 30 && value <= 37)
            attribute = uint8_t((attribute & 0xF0) | DosColour[value - 30]);
        else if (value >= 90 && value <= 97)
            attribute = uint8_t((attribute & 0xF0) | 8 | DosColour[value - 90]);
        else if (value == 39)
            attribute = uint8_t((attribute & 0xF0) | 0x07);
        else if (value >= 40 && value <= 47)
            attribute = uint8_t((attribute & 0x0F) | DosColour[value - 40] << 4);
        else if (value == 49)
            attribute = uint8_t(attribute & 0x0F);
        value = 0;
    }
    screen.Attribute = attribute;
}

void EndEscape(TextScreen& screen, char final)
{
    if (final == 'm') {
        SelectGraphic(screen);
    } else if (final == 'H') {
        screen.Row = 0;
        screen.Column = 0;
    } else if (final == 'J' && screen.ParameterLength == 1 && screen.Parameters[0] == '2') {
        Clear(screen);
    }
    screen.Escape = 0;
}

void Put(TextScreen& screen, uint8_t c)
{
    // The wrap waits for the next character: Column may rest at 80, so a full row followed by a
    // line feed leaves no blank row.
    if (screen.Column >= TextColumns)
        NewLine(screen);
    screen.Cells[screen.Row][screen.Column++] = TextCell{c, screen.Attribute};
}

} // namespace

void WriteToTextScreen(TextScreen& screen, const char* bytes, size_t count)
{
    if (count > 0)
        screen.Written = true;
    for (size_t k = 0; k < count; ++k) {
        auto c = uint8_t(bytes[k]);
        if (screen.Escape == 1) {
            screen.Escape = c == '[' ? 2 : 0;
            screen.ParameterLength = 0;
        } else if (screen.Escape == 2) {
            if ((c >= '0' && c <= '9') || c == ';') {
                // Parameters beyond the buffer are dropped, but the sequence is still consumed up
                // to its final byte.
                if (screen.ParameterLength < int(sizeof screen.Parameters))
                    screen.Parameters[screen.ParameterLength++] = char(c);
            } else {
                EndEscape(screen, char(c));
            }
        } else if (c == 0x1B) {
            screen.Escape = 1;
        } else if (c == '\n') {
            NewLine(screen);
        } else if (c == '\r') {
            screen.Column = 0;
        } else if (c == '\t') {
            // Writes at least one blank, so a tab at column 8 moves on to 16.
            do
                Put(screen, ' ');
            while (screen.Column % 8 != 0 && screen.Column < TextColumns);
        } else if (c == '\b') {
            if (screen.Column > 0)
                --screen.Column;
        } else if (c >= 0x20 && c != 0x7F) {
            Put(screen, c);
        }
    }
}

uint32_t TextModeColour(int index)
{
    static constexpr uint32_t Colours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    // The mask keeps the index inside the table: 17 reads entry 1.
    return Colours[index & 15];
}
