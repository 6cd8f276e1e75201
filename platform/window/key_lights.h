// The host keyboard's own lock states (and so its lights), where the host lets a program set
// them: X11 through its keyboard extension. Main thread only.
#pragma once

#include <SDL.h>
#include <cstdint>

// False where the host keeps the states to itself (Wayland, no keyboard extension); the other
// calls then do nothing.
bool OpenKeyLights(SDL_Window* window);
// Num Lock, Caps Lock and Scroll Lock as LockFlags holds them; 0 where not open.
uint8_t ReadKeyLights();
// Sets the host's states from those bits of flags; the others are ignored.
void ShowKeyLights(uint8_t flags);
// Waits until the host has carried out what was sent, before the process ends.
void FinishKeyLights();
