// What every program does on its way in and out.
#pragma once

#include <cstdint>

#include "display/display.h"

// The author's contact address, ending each title line.
#define VELORIN_CONTACT "brannoch@velorin.example"

// Saves the four lock states, clears LockFlags, seeds the random source and sets mode 13h.
// Returns the saved states.
uint8_t StartProgram();

// Gives the lock states back, fades out, returns to the text mode, shows the credits and
// exits with code 0.
[[noreturn]] void EndProgram(uint8_t savedLockFlags, PaletteTable& table, uint8_t rotation, uint16_t textMode,
                             void (*showCredits)());
