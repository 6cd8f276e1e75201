// The host keys that stand in for Num Lock and Scroll Lock, named as SDL names keys.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

// The key a name stands for: SDL_SCANCODE_UNKNOWN for "none" or an empty name. Any key SDL
// names, but not one the platform or its other keys need (the modifiers, both Enter keys and
// Pause of Alt+Enter and Ctrl+Break, Print Screen). Returns why not, or empty.
std::string ResolveLockKey(std::string_view name, SDL_Scancode& key);
