#include "display/display.h"

#include "platform/pc.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;

// Off-screen coordinates are pulled onto the screen: no caller passes one, and nothing
// outside the frame buffer may be written.
int16_t OntoScreen(int16_t value, int16_t last) { return value < 0 ? int16_t(0) : value > last ? last : value; }

template <typename Visit>
inline void Outline(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Visit visit)
{
    x1 = OntoScreen(x1, Width - 1);
    x2 = OntoScreen(x2, Width - 1);
    y1 = OntoScreen(y1, Height - 1);
    y2 = OntoScreen(y2, Height - 1);
    if (x1 >= x2) {
        int16_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 >= y2) {
        int16_t t = y1;
        y1 = y2;
        y2 = t;
    }
    uint16_t top = uint16_t(Width * y1 + x1);
    uint16_t bottom = uint16_t(Width * y2 + x1);
    for (int x = x1; x <= x2; ++x) {
        visit(top++);
        visit(bottom++);
    }
    if (y1 == y2)
        return;
    uint16_t left = uint16_t(Width * (y1 + 1) + x1);
    uint16_t right = uint16_t(left + (x2 - x1));
    for (int y = y1 + 1; y < y2; ++y) {
        visit(left);
        visit(right);
        left = uint16_t(left + Width);
        right = uint16_t(right + Width);
    }
}

} // namespace

void ClearScreen()
{
    for (uint16_t offset = 0; offset < Width * Height; ++offset)
        PokeVideo(offset, 0);
}

void OutlineSet(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    Outline(x1, y1, x2, y2, [colour](uint16_t offset) { PokeVideo(offset, colour); });
}

void OutlineAdd(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    Outline(x1, y1, x2, y2, [colour](uint16_t offset) { PokeVideo(offset, uint8_t(PeekVideo(offset) + colour)); });
}

void OutlineXor(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    Outline(x1, y1, x2, y2, [colour](uint16_t offset) { PokeVideo(offset, uint8_t(PeekVideo(offset) ^ colour)); });
}

void LoadPalette(const PaletteTable& table, uint8_t rotation)
{
    const uint8_t* bytes = &table.Entries[0].Red;
    // The index goes first: one write serves all 256 registers, since the DAC moves on after
    // every third data byte.
    PortOut(DacWriteIndexPort, 0);
    while (PortIn(InputStatusPort) & RetraceBit) {
    }
    while (!(PortIn(InputStatusPort) & RetraceBit)) {
    }
    for (int i = 3 * rotation; i < 768; ++i)
        PortOut(DacDataPort, bytes[i]);
    for (int i = 0; i < 3 * rotation; ++i)
        PortOut(DacDataPort, bytes[i]);
}

void FadeOut(PaletteTable& table, uint8_t rotation)
{
    uint32_t total;
    do {
        total = 0;
        for (PaletteEntry& entry : table.Entries) {
            for (uint8_t* component : {&entry.Red, &entry.Green, &entry.Blue}) {
                if (*component > 0)
                    *component = uint8_t(*component - (*component / 50 + 1));
                total += *component;
            }
        }
        LoadPalette(table, rotation);
        WaitMilliseconds(10);
    } while (total > 0);
}
