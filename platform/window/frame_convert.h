#pragma once

#include <cstdint>

// Scans the frame buffer out through the DAC: each of the 320 x 200 pixels becomes the 32-bit
// ARGB colour of its register, rows pitchBytes apart. dac holds the 256 registers' 6-bit
// red, green and blue, as SnapshotDac gives them.
void ConvertFrame(const uint8_t* dac, void* texels, int pitchBytes);
