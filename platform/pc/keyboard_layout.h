// The US layout of the PC keyboard's character keys: which key, with or without Shift, types a
// given ASCII character. The backends that receive characters rather than keys use it.
#pragma once

#include <cstdint>

// The set 1 make code of the key that types c, and whether Shift is held for it; false for a
// character no key types alone (control characters, anything above 7Eh). Space is included.
bool CharacterKey(char c, uint8_t& scanCode, bool& shifted);
