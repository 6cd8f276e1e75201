// The host keys that stand in for Num Lock and Scroll Lock, named as the PC's keys are named
// (platform/pc/key_names.h) or else as SDL names keys.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

// The key a name stands for, in any case: SDL_SCANCODE_UNKNOWN for "none" or an empty name.
// A PC key's name (Esc, PgUp, F11, ...) is that key, as the script and the terminal take it;
// other names are SDL's (Menu, Keypad 5, ...). Any such key, but not one the platform or its
// other keys need (the modifiers, both Enter keys and Pause of Alt+Enter and Ctrl+Break, Print
// Screen). Returns why not, or empty.
std::string ResolveLockKey(std::string_view name, SDL_Scancode& key);
