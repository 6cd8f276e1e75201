#include "display/display.h"

#include <cstring>

#include "display/outline.h"
#include "platform/pc/pc.h"

namespace {

inline void AddToPixel(uint8_t* pixel, uint8_t colour)
{
    StoreRelaxed(pixel, uint8_t(LoadRelaxed(pixel) + colour));
}

constexpr uint64_t EveryByte = 0x0101010101010101ull;
using EightBytes = uint8_t __attribute__((vector_size(8)));

// Eight pixels added at once, each on its own, with no carry from one into the next: the
// vector unit's byte-wise add.
inline void AddToWord(uint64_t* word, uint64_t added)
{
    uint64_t value = LoadRelaxed(word);
    EightBytes bytes;
    EightBytes more;
    std::memcpy(&bytes, &value, sizeof value);
    std::memcpy(&more, &added, sizeof added);
    bytes += more;
    std::memcpy(&value, &bytes, sizeof value);
    StoreRelaxed(word, value);
}

// count pixels from offset on, a word at a time. The words at the ends add 0 to the pixels
// outside the row, which writes them back unchanged: only this thread writes video memory.
[[gnu::always_inline]] inline void AddAlongRow(uint32_t offset, int count, uint8_t colour)
{
    // A short row would spend more on its masks than on its pixels.
    if (count < 8) {
        uint8_t* pixel = VideoBytes() + offset;
        for (int k = 0; k < count; ++k)
            AddToPixel(pixel + k, colour);
        return;
    }
    const uint64_t added = colour * EveryByte;
    const uint32_t end = offset + uint32_t(count);
    uint64_t* word = VideoWords + offset / 8;
    uint64_t* last = VideoWords + (end - 1) / 8;
    uint64_t head = added & (~0ull << (8 * (offset % 8)));
    uint64_t tail = added & (~0ull >> (8 * (7 - (end - 1) % 8)));
    if (word == last) {
        AddToWord(word, head & tail);
        return;
    }
    AddToWord(word++, head);
#pragma GCC unroll 4
    for (; word < last; ++word)
        AddToWord(word, added);
    AddToWord(last, tail);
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
    // bottom one, eight pixels a word, instead of a pixel of each in turn. Nobody can tell:
    // the program reads neither row in between, and the presenter reads the pixels unordered
    // (relaxed), so it may see any mix of old and new values of an outline in progress either
    // way.
    OutlineBox box = BoxOf(x1, y1, x2, y2);
    const uint32_t top = uint32_t(ScreenWidth * box.Top + box.Left);
    const uint32_t bottom = uint32_t(ScreenWidth * box.Bottom + box.Left);
    const int span = box.Right - box.Left;
    AddAlongRow(top, span + 1, colour);
    AddAlongRow(bottom, span + 1, colour);
    uint8_t* left = VideoBytes() + top + ScreenWidth;
    for (int y = box.Top + 1; y < box.Bottom; ++y, left += ScreenWidth) {
        AddToPixel(left, colour);
        AddToPixel(left + span, colour);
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
