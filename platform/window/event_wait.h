// The main thread's wait for the host's events between two frames: one sleep that ends at the
// deadline or when the display has something for us, and SDL's event pump only when there is
// something to pump. On X11 the wait is on the display's connection itself, to the
// nanosecond; elsewhere it is SDL's own wait, to the next whole millisecond. The main
// thread's alone.
#pragma once

#include <SDL.h>

#include <cstdint>

// Finds the window's display connection; before the first wait.
void OpenEventWait(SDL_Window* window);

// Whether SDL's pump may have events to give: SDL's queue holds some, the display's library
// has some read already, the last wait ended on the display's data, or the pump has not run
// for a while (SDL does some housekeeping there, such as keeping the screen saver off).
bool HostEventsPending();

// After SDL_PollEvent has emptied the queue.
void MarkEventsPumped();

// Sleeps until deadline (ns of HostNow) or until the display has data, whichever is first;
// what was asked of the display before is sent first.
void WaitForHostEvents(uint64_t deadline);
