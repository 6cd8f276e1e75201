/*
 * Turns the frame buffer's 8-bit pixels into 32-bit colours by table lookup. The 256 registers
 * become a table first and rows are then read through it, so a caller converting single rows
 * builds the table beforehand, and again when the registers change.
 */
#include "platform/window/frame_convert.h"

#include <cstring>

#include "platform/pc/vga.h"

namespace {

// Eight pixels come in one word and four texels go out in one 16-byte write, so the loop is
// the colour lookups and little else.
using FourTexels = uint32_t __attribute__((vector_size(16)));

uint32_t Argb(const uint8_t* dac, int k)
{
    // Alpha is full, so texels are opaque; register 255 reads bytes 765 to 767.
    return 0xFF000000u | uint32_t(ExpandIntensity(dac[3 * k])) << 16 | uint32_t(ExpandIntensity(dac[3 * k + 1])) << 8 |
           uint32_t(ExpandIntensity(dac[3 * k + 2]));
}

void ConvertRow(const uint32_t* __restrict colours, int y, uint8_t* __restrict row)
{
    static_assert(ScreenWidth % 8 == 0);
    // A row is 40 words: row 2 starts at 2 * 320 / 8 = word 80.
    const uint64_t* words = VideoWords + y * ScreenWidth / 8;
    for (int x = 0; x < ScreenWidth; x += 8, ++words, row += 32) {
        // The lowest byte is the leftmost pixel, which relies on a little-endian host.
        uint64_t eight = LoadRelaxed(words);
        FourTexels left = {colours[eight & 0xFF], colours[(eight >> 8) & 0xFF], colours[(eight >> 16) & 0xFF],
                           colours[(eight >> 24) & 0xFF]};
        FourTexels right = {colours[(eight >> 32) & 0xFF], colours[(eight >> 40) & 0xFF],
                            colours[(eight >> 48) & 0xFF], colours[eight >> 56]};
        // Copying bytes lets row have any alignment, where a direct vector store would need 16.
        std::memcpy(row, &left, sizeof left);
        std::memcpy(row + 16, &right, sizeof right);
    }
}

} // namespace

void BuildArgbColours(const uint8_t* dac, uint32_t* colours)
{
    for (int k = 0; k < 256; ++k)
        colours[k] = Argb(dac, k);
}

void ConvertRowToArgb(const uint32_t* colours, int y, uint32_t* out)
{
    ConvertRow(colours, y, reinterpret_cast<uint8_t*>(out));
}

void ConvertFrameToArgb(const uint8_t* dac, void* texels, int pitchBytes)
{
    uint32_t colours[256];
    BuildArgbColours(dac, colours);
    for (int y = 0; y < ScreenHeight; ++y)
        ConvertRow(colours, y, static_cast<uint8_t*>(texels) + y * pitchBytes);
}
