// The host keyboard's own lock states (and so its lights), where the host lets a program set
// them: X11 through its keyboard extension. And, since Xlib is linked here and nowhere else in
// the window, what the window does when the X server goes away. Main thread only.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>

// Opens the host's lock states for the window. Returns why the host keeps them to itself
// (Wayland lets no program set them; an X server without the keyboard extension; a build
// without Xlib), or empty; the other calls then do nothing.
std::string OpenKeyLights(SDL_Window* window);
// Num Lock, Caps Lock and Scroll Lock as LockFlags holds them; 0 where not open.
uint8_t ReadKeyLights();
// Sets the host's states from those bits of flags; the others are ignored.
void ShowKeyLights(uint8_t flags);
// Waits until the host has carried out what was sent, before the process ends.
void FinishKeyLights();

// Where SDL's driver is X11: lost is called, on the thread whose Xlib call found the connection
// broken (the main thread, the only one that calls SDL), in place of Xlib's own answer, which
// ends the process with code 1. lost must end the process without a call to Xlib and not
// return. Any of the process's X connections breaking counts. Elsewhere nothing happens.
void WatchDisplayLoss(void (*lost)());
