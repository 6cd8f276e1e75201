#include "display/display.h"

#include "display/outline.h"
#include "platform/pc/pc.h"

namespace {

void AddToPixel(std::atomic<uint8_t>& pixel, uint8_t colour)
{
    pixel.store(uint8_t(pixel.load(std::memory_order_relaxed) + colour), std::memory_order_relaxed);
}

[[gnu::always_inline]] inline void AddAlongRow(std::atomic<uint8_t>* pixel, int count, uint8_t colour)
{
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        AddToPixel(pixel[x], colour);
        AddToPixel(pixel[x + 1], colour);
        AddToPixel(pixel[x + 2], colour);
        AddToPixel(pixel[x + 3], colour);
    }
    for (; x < count; ++x)
        AddToPixel(pixel[x], colour);
}

} // namespace

void ClearScreen()
{
    for (int offset = 0; offset < FramePixels; ++offset)
        PokeVideo(uint16_t(offset), 0);
}

void OutlineSet(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    VisitOutline(x1, y1, x2, y2, [colour](uint16_t offset) { PokeVideo(offset, colour); });
}

void OutlineAdd(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour)
{
    // The programs' one drawing operation, so it gets its own loops. The pixels are the same
    // as VisitOutline's and each gets the same sum; only the top row is done before the
    // bottom one instead of a pixel of each in turn. Nobody can tell: the program reads
    // neither row in between, and the presenter reads the pixels unordered (relaxed), so it
    // may see any mix of old and new values of an outline in progress either way. Keeping to
    // one row at a time, four pixels a turn, halves the cost of a wide outline.
    OutlineBox box = BoxOf(x1, y1, x2, y2);
    std::atomic<uint8_t>* top = VideoMemory + ScreenWidth * box.Top + box.Left;
    std::atomic<uint8_t>* bottom = VideoMemory + ScreenWidth * box.Bottom + box.Left;
    const int span = box.Right - box.Left;
    AddAlongRow(top, span + 1, colour);
    AddAlongRow(bottom, span + 1, colour);
    std::atomic<uint8_t>* left = top + ScreenWidth;
    for (int y = box.Top + 1; y < box.Bottom; ++y, left += ScreenWidth) {
        AddToPixel(left[0], colour);
        AddToPixel(left[span], colour);
    }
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
