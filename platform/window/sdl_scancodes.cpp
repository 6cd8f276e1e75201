/*
 * Reports every host key as unmapped, leaving both output arguments untouched.
 */
#include "platform/window/sdl_scancodes.h"

bool SdlScancodeToPc(SDL_Scancode, uint8_t&, bool&) { return false; }
