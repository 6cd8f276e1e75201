// The display core: outlines into mode 13h's frame buffer, the palette table and its loading
// into the DAC in step with the retrace, and the fade to black. Coordinates are columns 0 to
// 319 and rows 0 to 199; callers keep them on the screen (an off-screen one is pulled onto the
// nearest edge, so nothing outside the frame buffer is ever written).
#pragma once

#include <cstdint>

// A colour register's 6-bit intensities, 0 to 63, in the order the DAC takes them.
struct PaletteEntry {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};

struct PaletteTable {
    PaletteEntry Entries[256];
};
static_assert(sizeof(PaletteTable) == 768);

// Sets every pixel of the frame buffer to 0.
void ClearScreen();

// The outline of the rectangle with corners (x1, y1) and (x2, y2), in either order, both
// included: its top and bottom rows in full and its left and right columns between them. A
// rectangle one row tall gets that row twice (as its top and its bottom); one column wide, its
// ends once and the pixels between twice (as both sides). OutlineSet writes colour,
// OutlineAdd adds it modulo 256, OutlineXor exclusive-ors it. Pixels are visited column by
// column along the rows (top, then bottom), then row by row down the sides (left, then right);
// OutlineAdd may take each row whole, since a pixel's sum does not depend on the order.
void OutlineSet(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void OutlineAdd(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void OutlineXor(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// Loads the table into the DAC rotated by rotation: register k gets entry (k + rotation) mod
// 256. Selects register 0, waits for the end of any retrace under way and then for the start
// of the next one (the programs' only pacing: at most one load per 70 Hz frame), then sends
// the 768 bytes. Sleeps on the host's clock while it waits.
void LoadPalette(const PaletteTable& table, uint8_t rotation);

// Fades to black: each step takes every component c above 0 down by c / 50 + 1, loads the
// table with rotation, and waits 10 ms; it ends after the step that leaves all components 0
// (56 steps from full intensity). The table is left black.
void FadeOut(PaletteTable& table, uint8_t rotation);
