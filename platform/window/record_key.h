// The record key in the SDL window: Ctrl+Alt+R. Ctrl+Alt with the function keys would be the
// custom of emulators, but Linux desktops keep those for switching consoles.
#pragma once

#include <SDL.h>

inline constexpr SDL_Scancode RecordKey = SDL_SCANCODE_R;

// Ctrl+Alt+R starts a recording or stops the one under way (ToggleWindowRecording). True when
// the event was the platform's: the press, or the release of its R.
bool TakeRecordKey(const SDL_KeyboardEvent& key);
