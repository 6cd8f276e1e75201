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

// One pass of the main loop; Esc sets QuitRequested, which the caller tests after the pass.
void FirstPass();
[[noreturn]] void RunFirstProgram();
