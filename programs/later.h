// The later programs (velorin2 to velorin4): centred outlines from a bouncing corner under a
// flowing palette, the cool or the warm design; any key but the lock keys ends them. One
// procedure for all three, a variant holding what sets each apart. Their state, their designs
// and their main procedure in parts, for the tests to run one at a time.
#pragma once

#include <cstdint>

#include "corner/corner.h"
#include "display/display.h"

struct LaterVariant {
    const char* TitleLine;
    const char* ExampleCommand;
    uint8_t (*DrawColour)(); // the colour rule, run before each drawing step
};

extern const LaterVariant Velorin2;
extern const LaterVariant Velorin3;
extern const LaterVariant Velorin4;

struct LaterState {
    PaletteTable Palette;
    Corner TheCorner;
    uint8_t Rotation;
    uint8_t SavedLockFlags;
    uint8_t ColourCounter;
};
extern LaterState Later;

void CoolPalette(PaletteTable& table);
void WarmPalette(PaletteTable& table);

// The main procedure in its three parts, which RunLaterProgram runs in order: the start-up
// (lock states saved and cleared, mode 13h, the design the command line picks, the corner at a
// random point), one pass of the main loop (true when a key has ended it), and the shut-down
// (lock states given back, the fade, the closing text, exit code 0).
void StartLaterProgram(const LaterVariant& variant);
bool LaterPass(const LaterVariant& variant);
[[noreturn]] void EndLaterProgram();
[[noreturn]] void RunLaterProgram(const LaterVariant& variant);
