#include "platform/window/event_wait.h"

#include "platform/kit/cpu_thread.h"

#if VELORIN_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>
#endif

namespace {

// SDL's housekeeping in its pump (the screen saver kept off every 30 s) goes on at least this
// often.
constexpr uint64_t LongestWithoutPumpNs = 1'000'000'000;

struct EventWaitState {
#if VELORIN_HAVE_X11
    Display* Connection = nullptr;
#endif
    bool DisplayReadable = true;
    uint64_t LastPump = 0;
};
EventWaitState Wait;

} // namespace

void OpenEventWait(SDL_Window* window)
{
#if VELORIN_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        Wait.Connection = info.info.x11.display;
#else
    (void)window;
#endif
}

bool HostEventsPending()
{
    if (Wait.DisplayReadable || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
        HostNow() - Wait.LastPump >= LongestWithoutPumpNs)
        return true;
#if VELORIN_HAVE_X11
    // Events that came in with a reply (the present's round trip) wait in Xlib's queue, where
    // no wait on the connection sees them.
    if (Wait.Connection)
        return XEventsQueued(Wait.Connection, QueuedAlready) > 0;
#endif
    return true;
}

void MarkEventsPumped()
{
    Wait.DisplayReadable = false;
    Wait.LastPump = HostNow();
}

void WaitForHostEvents(uint64_t deadline)
{
    uint64_t now = HostNow();
    if (now >= deadline)
        return;
#if VELORIN_HAVE_X11
    if (Wait.Connection) {
        XFlush(Wait.Connection);
        pollfd display{ConnectionNumber(Wait.Connection), POLLIN, 0};
        uint64_t left = deadline - now;
        timespec timeout{time_t(left / 1'000'000'000u), long(left % 1'000'000'000u)};
        if (ppoll(&display, 1, &timeout, nullptr) != 0)
            Wait.DisplayReadable = true;
        return;
    }
#endif
    // SDL waits in whole milliseconds: the next one after the deadline, so one wait will do.
    Wait.DisplayReadable = true;
    SDL_WaitEventTimeout(nullptr, int((deadline - now + 999'999) / 1'000'000));
}
