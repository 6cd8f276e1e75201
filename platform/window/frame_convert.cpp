#include "platform/window/frame_convert.h"

#include "platform/host.h"
#include "platform/pc.h"

void ConvertFrame(const uint8_t* dac, void* texels, int pitchBytes)
{
    uint32_t colours[256];
    for (int k = 0; k < 256; ++k)
        colours[k] = 0xFF000000u | uint32_t(ExpandIntensity(dac[3 * k])) << 16 |
                     uint32_t(ExpandIntensity(dac[3 * k + 1])) << 8 | uint32_t(ExpandIntensity(dac[3 * k + 2]));
    for (int y = 0; y < ScreenHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitchBytes);
        const int base = y * ScreenWidth;
        for (int x = 0; x < ScreenWidth; ++x)
            row[x] = colours[PeekVideo(uint16_t(base + x))];
    }
}
