#pragma once

#include <cstdint>

struct PaletteEntry {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
};

struct PaletteTable {
    PaletteEntry Entries[256];
};
static_assert(sizeof(PaletteTable) == 768);

void ClearScreen();
void OutlineSet(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void OutlineAdd(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void OutlineXor(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void LoadPalette(const PaletteTable& table, uint8_t rotation);
void FadeOut(PaletteTable& table, uint8_t rotation);
