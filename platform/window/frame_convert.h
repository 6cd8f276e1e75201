// The window's colour conversion: the frame buffer through the DAC into the 32-bit ARGB
// texels that its textures and surfaces take.
#pragma once

#include <cstdint>

// The 256 registers as ARGB colours: dac holds their 6-bit red, green and blue, as SnapshotDac
// gives them.
void BuildArgbColours(const uint8_t* dac, uint32_t* colours);

// Row y (0 to 199) of the frame buffer through colours (as BuildArgbColours makes them) into
// 320 texels at out.
void ConvertRowToArgb(const uint32_t* colours, int y, uint32_t* out);

// Scans the frame buffer out through the DAC: each of the 320 x 200 pixels becomes the 32-bit
// ARGB colour of its register, rows pitchBytes apart. dac as for BuildArgbColours.
void ConvertFrameToArgb(const uint8_t* dac, void* texels, int pitchBytes);
