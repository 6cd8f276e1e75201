#pragma once

#include <cstdint>

#include "corner/corner.h"
#include "display/display.h"

struct FirstState {
    PaletteTable Palette;
    Corner TheCorner;
    uint8_t Rotation;
    uint8_t RotationTick;
    uint8_t SavedLockFlags;
    bool QuitRequested;
};
extern FirstState First;

void BandedPalette(PaletteTable& table);

[[noreturn]] void RunFirstProgram();
