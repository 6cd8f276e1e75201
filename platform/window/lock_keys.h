// The host keys that the window takes for itself: the stand-ins for Num Lock and Scroll Lock,
// and the keys of its own features (full screen, screenshot, recording), all named as the PC's
// keys are named (platform/pc/key_names.h) or else as SDL names keys.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window/window_settings.h"

// The key a name stands for, in any case: SDL_SCANCODE_UNKNOWN for "none" or an empty name.
// A PC key's name (Esc, PgUp, F11, ...) is that key, as the script and the terminal take it;
// other names are SDL's (Menu, Keypad 5, ...). Any such key, but not one the platform or its
// other keys need (the modifiers, both Enter keys and Pause of Alt+Enter and Ctrl+Break, Print
// Screen). Returns why not, or empty.
std::string ResolveLockKey(std::string_view name, SDL_Scancode& key);

inline constexpr uint8_t WindowKeyShift = 0x01;
inline constexpr uint8_t WindowKeyCtrl = 0x02;
inline constexpr uint8_t WindowKeyAlt = 0x04;

// One of the window's feature keys: a host key and the modifiers held with it. A press of the
// key with at least those modifiers held (either side's) is the window's, and so is the
// release of a press it took; other presses of the key are the PC's.
struct WindowKey {
    SDL_Scancode Key = SDL_SCANCODE_UNKNOWN;     // SDL_SCANCODE_UNKNOWN: no key
    SDL_Scancode AlsoKey = SDL_SCANCODE_UNKNOWN; // the keypad's Enter where Key is Enter
    uint8_t Modifiers = 0;                       // WindowKeyShift, WindowKeyCtrl, WindowKeyAlt
    bool Down[2] = {};                           // a press of Key (AlsoKey) was taken
};

// The window key that name stands for: modifiers as "Ctrl+", "Alt+" and "Shift+" (any case,
// any order) before a key named as ResolveLockKey names it ("Ctrl+Alt+R", "Alt+Enter",
// "PrintScreen", "F9"); "none" or an empty name is no key. A modifier or Pause cannot be the
// key. option names the option in the message. Returns why not, or empty (key then holds it).
std::string ResolveWindowKey(std::string_view option, std::string_view name, WindowKey& key);

// What a key event is to a window key: not its, its press to act on, or its own otherwise (a
// repeat, a second press while held, the release of a press it took), which the PC never sees.
enum class WindowKeyEvent { NotMine, Act, Taken };
WindowKeyEvent TakeWindowKey(WindowKey& key, const SDL_KeyboardEvent& event);

// Every key that the window takes, resolved from the settings.
struct WindowKeys {
    SDL_Scancode NumLock = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode ScrollLock = SDL_SCANCODE_UNKNOWN;
    WindowKey Fullscreen;
    WindowKey Screenshot;
    WindowKey Record;
};

// Resolves the settings' keys into keys: each must be a key the window can take, and each key
// has one use (two feature keys on one host key, whatever their modifiers, or a stand-in lock
// key that is also a feature key, are refused). Returns why not, as the option's message
// ("--record-key: ..."), or empty.
std::string ResolveWindowKeys(const WindowSettings& settings, WindowKeys& keys);
