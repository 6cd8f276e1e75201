/*
 * Reads and sets the lock states of the X server's core keyboard over the X connection that SDL
 * opened. OpenKeyLights has to succeed first: it keeps that connection and looks up which
 * modifiers stand for Num Lock and Scroll Lock, and reading, showing and finishing all rest on
 * those values. The watch for a lost display is separate and needs only SDL's X11 driver. Without
 * Xlib the same functions are stubs, and opening gives the reason.
 */
#include "platform/window/key_lights.h"

#include "platform/pc/bios_keyboard.h"

#include <cstdlib>

namespace {

bool DriverIs(const char* name)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, name) == 0;
}

// Why a display other than X keeps the states to itself.
std::string RefusalOfDriver()
{
    if (DriverIs("wayland"))
        return "Wayland lets no program set them";
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::string("the ") + (driver ? driver : "unknown") + " display lets no program set them";
}

} // namespace

#if VELORIN_HAVE_X11

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

// SDL's connection, borrowed and not closed here. It is null until OpenKeyLights succeeds, which
// is how the other calls know to do nothing.
Display* Connection;
unsigned NumLockMask;
unsigned ScrollLockMask;
// Most keymaps bind Scroll Lock to no modifier; its light can then still be set by name.
Atom ScrollLockLight;

void (*DisplayLost)();

int TakeIoError(Display*)
{
    DisplayLost();
    // Xlib ends the process when the handler returns; lost was to have done it already.
    std::_Exit(255);
}

} // namespace

std::string OpenKeyLights(SDL_Window* window)
{
    if (!DriverIs("x11"))
        return RefusalOfDriver();
    SDL_SysWMinfo info;
    // SDL reads this version to learn the layout of info, so it must be filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return "SDL does not show its X connection";
    Display* display = info.info.x11.display;
    int opcode = 0;
    int event = 0;
    int error = 0;
    // In and out: the XKB version this was built with goes in, the server's comes back.
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
        return "the X server has no keyboard extension (XKB)";
    NumLockMask = XkbKeysymToModifiers(display, XK_Num_Lock);
    ScrollLockMask = XkbKeysymToModifiers(display, XK_Scroll_Lock);
    ScrollLockLight = None;
    if (ScrollLockMask == 0) {
        Atom name = XInternAtom(display, "Scroll Lock", False);
        int index = 0;
        Bool on = False;
        Bool real = False;
        // Only an indicator that the keyboard really has is kept.
        if (XkbGetNamedIndicator(display, name, &index, &on, nullptr, &real) && real)
            ScrollLockLight = name;
    }
    Connection = display;
    return {};
}

uint8_t ReadKeyLights()
{
    if (!Connection)
        return 0;
    XkbStateRec state{};
    if (XkbGetState(Connection, XkbUseCoreKbd, &state) != Success)
        return 0;
    uint8_t flags = 0;
    if (NumLockMask && (state.locked_mods & NumLockMask))
        flags |= NumLockBit;
    // Caps Lock needs no lookup, as the core protocol has a fixed Lock modifier.
    if (state.locked_mods & LockMask)
        flags |= CapsLockBit;
    if (ScrollLockMask && (state.locked_mods & ScrollLockMask))
        flags |= ScrollLockBit;
    int index = 0;
    Bool on = False;
    Bool real = False;
    if (ScrollLockLight != None && XkbGetNamedIndicator(Connection, ScrollLockLight, &index, &on, nullptr, &real) && on)
        flags |= ScrollLockBit;
    return flags;
}

void ShowKeyLights(uint8_t flags)
{
    if (!Connection)
        return;
    // Locking a modifier sends no key events, so the emulated toggles are not flipped again.
    unsigned affected = LockMask | NumLockMask | ScrollLockMask;
    // A modifier in affected but not in values is unlocked, so flags with only CapsLockBit also
    // turn Num Lock off. Modifiers outside affected keep their state.
    unsigned values = 0;
    if (flags & CapsLockBit)
        values |= LockMask;
    if (flags & NumLockBit)
        values |= NumLockMask;
    if (flags & ScrollLockBit)
        values |= ScrollLockMask;
    XkbLockModifiers(Connection, XkbUseCoreKbd, affected, values);
    if (ScrollLockLight != None)
        XkbSetNamedIndicator(Connection, ScrollLockLight, True, (flags & ScrollLockBit) ? True : False, False, nullptr);
    // Xlib buffers requests, so without the flush the lights could change late.
    XFlush(Connection);
}

void FinishKeyLights()
{
    if (Connection)
        XSync(Connection, False);
}

void WatchDisplayLoss(void (*lost)())
{
    if (!DriverIs("x11"))
        return;
    // Set before the handler is installed, since TakeIoError calls it without a null check.
    DisplayLost = lost;
    XSetIOErrorHandler(TakeIoError);
}

#else

std::string OpenKeyLights(SDL_Window*)
{
    return DriverIs("x11") ? "this build has no Xlib to set them with" : RefusalOfDriver();
}
uint8_t ReadKeyLights() { return 0; }
void ShowKeyLights(uint8_t) {}
void FinishKeyLights() {}
void WatchDisplayLoss(void (*)()) {}

#endif
