// The emulated machine as a whole, for backends and tests.
#pragma once

// Puts every emulated device back into its power-on state: video memory and DAC at 0, the
// BIOS data area empty, the console plain, no command tail, no fixed seed, no observer, no
// limit to the CPU's speed. The installed host stays. Only while no program runs.
void ResetPc();
