// The emulated CPU's speed. Where a program waits (for the retrace, a delay, a key), the
// host's clock paces it; where it does not, it runs as fast as the host runs it, unless a
// speed is set: then no more than that many passes a second. A pass is a turn of a program's
// main loop, counted at its key check (the BIOS's key test or a read of the key buffer's head),
// which every program makes once a turn. A pass that waited is never slowed.
#pragma once

#include <cstdint>

// For backends ------------------------------------------------------------------------------

// Passes a second while nothing else paces the program; 0 (the power-on state): no limit.
void SetCpuSpeed(uint32_t passesPerSecond);
