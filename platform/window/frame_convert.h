// The window's colour conversion: the frame buffer through the DAC into the 32-bit ARGB
// texels that its textures and surfaces take.
#pragma once

#include <cstdint>

// Scans the frame buffer out through the DAC: each of the 320 x 200 pixels becomes the 32-bit
// ARGB colour of its register, rows pitchBytes apart. dac holds the 256 registers' 6-bit
// red, green and blue, as SnapshotDac gives them.
void ConvertFrameToArgb(const uint8_t* dac, void* texels, int pitchBytes);
