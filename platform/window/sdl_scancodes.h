// The window's key map: SDL's host keys (named by their place on a US keyboard) as the PC
// keyboard's set 1 make codes.
#pragma once

#include <SDL.h>
#include <cstdint>

// The PC's set 1 make code for a host key; false for keys the PC keyboard does not have.
bool SdlScancodeToPc(SDL_Scancode scancode, uint8_t& scanCode, bool& extended);
