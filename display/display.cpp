#include "display/display.h"

#include "display/outline.h"
#include "platform/pc.h"

namespace {

constexpr uint16_t FramePixels = 320 * 200;

} // namespace

void ClearScreen()
{
    for (uint16_t offset = 0; offset < FramePixels; ++offset)
        PokeVideo(offset, 0);
}

void OutlineSet(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    VisitOutline(x1, y1, x2, y2, [colour](uint16_t offset) { PokeVideo(offset, colour); });
}

void OutlineAdd(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    VisitOutline(x1, y1, x2, y2, [colour](uint16_t offset) { PokeVideo(offset, uint8_t(PeekVideo(offset) + colour)); });
}

void OutlineXor(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    VisitOutline(x1, y1, x2, y2, [colour](uint16_t offset) { PokeVideo(offset, uint8_t(PeekVideo(offset) ^ colour)); });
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
