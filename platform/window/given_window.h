// A window that another program owns, for the picture to be drawn into (--window-id, --root,
// XSCREENSAVER_WINDOW). It is looked up through a connection of its own before SDL adopts it,
// because SDL and Xlib end the process on the first request that names a window that is not
// there; once adopted it is watched on SDL's own connection. X11 only; main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

// Why the picture cannot go into the window on the display that DISPLAY names (no display, no
// such window, a window that takes input only), or empty. root: the default screen's root
// window, whose id then goes into window; otherwise window is the id to look for.
std::string FindGivenWindow(bool root, uint64_t& window);

// Once SDL has opened the display, before it adopts the window: an X error about the window is
// from then on its end (GivenWindowLost), not the process's, since it may go at any time.
void ExpectGivenWindow(uint64_t window);

// Once SDL has adopted the window: asks the X server, on SDL's connection, for the window's
// events that the backend follows (its size, mapping and exposures, so that SDL sees a resize;
// its end; with keys, its keys and focus) and turns SDL's system events on to see its end.
// False where the window is not the X11 window that ExpectGivenWindow named.
bool WatchGivenWindow(SDL_Window* window, bool keys);

// Whether the event says that the window was destroyed, or an X error has named it as gone.
bool GivenWindowEnded(const SDL_Event& event);
bool GivenWindowLost();

// The pointer over the window shows nothing (an empty cursor) until ReleaseGivenWindow.
void HideGivenWindowPointer();

// At the end: the window's pointer as it was found, where it was hidden, and everything sent to
// the server before the process goes. Does nothing where the window is not watched.
void ReleaseGivenWindow();

// The window's id as messages name it ("0x1a00007").
std::string WindowIdText(uint64_t window);
