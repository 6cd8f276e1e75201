// The first program: centred outlines from a bouncing corner under a turning palette of four
// bands; Enter clears the picture, Space gives the corner new steps, Esc ends. Its state, its
// palette and its main procedure in parts, for the tests to run one at a time.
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

// The main procedure in its three parts, which RunFirstProgram runs in order: the start-up
// (lock states saved and cleared, mode 13h, the banded design, the corner at a random point
// with random steps), one pass of the main loop (Esc sets QuitRequested, which the loop tests
// after the pass), and the shut-down (lock states given back, the fade, the start text mode,
// the credits, exit code 0).
void StartFirstProgram();
void FirstPass();
[[noreturn]] void EndFirstProgram();
[[noreturn]] void RunFirstProgram();
