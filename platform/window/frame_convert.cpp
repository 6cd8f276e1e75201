#include "platform/window/frame_convert.h"

#include <cstring>

#include "platform/pc/vga.h"

namespace {

// Four texels go out in one 16-byte write. Video memory can only be read a byte at a time, so
// the reads are two per pixel (the byte, its colour); with a write per pixel on top of them
// the loop would wait on memory accesses more than on anything else.
using FourTexels = uint32_t __attribute__((vector_size(16)));

uint32_t Argb(const uint8_t* dac, int k)
{
    return 0xFF000000u | uint32_t(ExpandIntensity(dac[3 * k])) << 16 | uint32_t(ExpandIntensity(dac[3 * k + 1])) << 8 |
           uint32_t(ExpandIntensity(dac[3 * k + 2]));
}

} // namespace

void ConvertFrame(const uint8_t* dac, void* texels, int pitchBytes)
{
    uint32_t colours[256];
    for (int k = 0; k < 256; ++k)
        colours[k] = Argb(dac, k);
    auto colourAt = [&colours](const std::atomic<uint8_t>* pixel) {
        return colours[pixel->load(std::memory_order_relaxed)];
    };
    static_assert(ScreenWidth % 8 == 0);
    for (int y = 0; y < ScreenHeight; ++y) {
        const std::atomic<uint8_t>* source = VideoMemory + y * ScreenWidth;
        uint8_t* row = static_cast<uint8_t*>(texels) + y * pitchBytes;
        for (int x = 0; x < ScreenWidth; x += 8, source += 8, row += 32) {
            FourTexels left = {colourAt(source), colourAt(source + 1), colourAt(source + 2), colourAt(source + 3)};
            FourTexels right = {colourAt(source + 4), colourAt(source + 5), colourAt(source + 6), colourAt(source + 7)};
            std::memcpy(row, &left, sizeof left);
            std::memcpy(row + 16, &right, sizeof right);
        }
    }
}
