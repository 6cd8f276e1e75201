#include "platform/window/given_window.h"

#include <cinttypes>
#include <cstdio>

std::string WindowIdText(uint64_t window)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, window);
    return text;
}

#if VELORIN_HAVE_X11

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

struct GivenWindowState {
    Display* Connection = nullptr; // SDL's, once the window is watched
    Window Id = 0;
    Cursor Blank = 0;
    XErrorHandler Before = nullptr;
    bool Lost = false;
};
GivenWindowState Given;

// The lookup's connection: its one error, in place of Xlib's default, which ends the process.
int LookupError = 0;

int NoteLookupError(Display*, XErrorEvent* error)
{
    LookupError = error->error_code;
    return 0;
}

// A request about a window that is gone fails with BadWindow or BadDrawable naming it; any
// other error is SDL's to handle as before.
int TakeErrorAboutWindow(Display* display, XErrorEvent* error)
{
    if (Given.Id != 0 && error->resourceid == Given.Id &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        Given.Lost = true;
        return 0;
    }
    return Given.Before ? Given.Before(display, error) : 0;
}

} // namespace

std::string FindGivenWindow(bool root, uint64_t& window)
{
    const char* name = SDL_getenv("DISPLAY");
    if (!name || !*name)
        return "no X display to find the window on: DISPLAY is not set";
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::string("cannot open the X display ") + name;
    if (root)
        window = DefaultRootWindow(display);
    std::string why;
    if (window == 0 || window > UINT32_MAX) {
        why = "there is no window " + WindowIdText(window) + " on the X display " + name;
    } else {
        XErrorHandler before = XSetErrorHandler(NoteLookupError);
        LookupError = 0;
        XWindowAttributes attributes{};
        Status found = XGetWindowAttributes(display, Window(window), &attributes);
        XSync(display, False);
        XSetErrorHandler(before);
        if (!found || LookupError != 0)
            why = "there is no window " + WindowIdText(window) + " on the X display " + name;
        else if (attributes.c_class == InputOnly)
            why = "window " + WindowIdText(window) + " takes input only: nothing can be drawn into it";
    }
    XCloseDisplay(display);
    return why;
}

void ExpectGivenWindow(uint64_t window)
{
    Given.Id = Window(window);
    Given.Before = XSetErrorHandler(TakeErrorAboutWindow);
}

bool WatchGivenWindow(SDL_Window* window, bool keys)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display ||
        info.info.x11.window != Given.Id)
        return false;
    Given.Connection = info.info.x11.display;
    // Another client's selection does not hold for ours: SDL's connection asks for its own. The
    // size changes come as ConfigureNotify, from which SDL makes its resize events.
    XWindowAttributes attributes{};
    long mask = StructureNotifyMask | ExposureMask;
    if (keys)
        mask |= KeyPressMask | KeyReleaseMask | FocusChangeMask;
    if (XGetWindowAttributes(Given.Connection, Given.Id, &attributes))
        mask |= attributes.your_event_mask;
    XSelectInput(Given.Connection, Given.Id, mask);
    XFlush(Given.Connection);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return true;
}

bool GivenWindowEnded(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify && x.xdestroywindow.window == Given.Id;
}

bool GivenWindowLost() { return Given.Lost; }

void HideGivenWindowPointer()
{
    if (!Given.Connection || Given.Blank)
        return;
    // A cursor of one transparent pixel: its mask is all clear.
    static const char clear[1] = {0};
    Pixmap pixmap = XCreateBitmapFromData(Given.Connection, Given.Id, clear, 1, 1);
    if (!pixmap)
        return;
    XColor black{};
    Given.Blank = XCreatePixmapCursor(Given.Connection, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(Given.Connection, pixmap);
    if (Given.Blank)
        XDefineCursor(Given.Connection, Given.Id, Given.Blank);
    XFlush(Given.Connection);
}

void ReleaseGivenWindow()
{
    if (!Given.Connection)
        return;
    // A window's cursor outlives the client that set it; the window had its parent's before.
    if (Given.Blank) {
        XUndefineCursor(Given.Connection, Given.Id);
        XFreeCursor(Given.Connection, Given.Blank);
        Given.Blank = 0;
    }
    XSync(Given.Connection, False);
}

#else

std::string FindGivenWindow(bool, uint64_t&)
{
    return "this build draws into another program's window only on X11, and was made without libX11";
}
void ExpectGivenWindow(uint64_t) {}
bool WatchGivenWindow(SDL_Window*, bool) { return false; }
bool GivenWindowEnded(const SDL_Event&) { return false; }
bool GivenWindowLost() { return false; }
void HideGivenWindowPointer() {}
void ReleaseGivenWindow() {}

#endif
