// The Win32 window's keys: a key message's PC scan code, and the keys the window takes for
// itself: the stand-ins for Num Lock and Scroll Lock and the keys of its own features (full
// screen, screenshot, recording), named as the SDL window names them where Windows has the key.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window/window_settings.h"

// A PC key as the keyboard interrupt takes it: its set 1 make code and the E0h prefix.
struct PcKey {
    uint8_t Scan = 0;
    bool Extended = false;
};

// The PC key of a WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP or WM_SYSKEYUP: the scan code in bits 16
// to 23 of lParam and the extended bit in bit 24, as Windows keeps the PC's codes. Windows
// swaps two of them: Num Lock comes extended and Pause not, and Ctrl+Break comes as VK_CANCEL;
// Pause and Break become the E0h-prefixed 46h, which the keyboard interrupt takes as Break
// while Ctrl is held. Print Screen is E0h 37h, with Alt too. False for a message without a
// scan code that no virtual key gives one.
bool WindowsKeyToPc(WPARAM virtualKey, LPARAM lParam, PcKey& key);

// The key a --lock-keys name stands for, in any case: a PC key's name (key_names.h), "Menu",
// or a character of the US layout ("q"): Scan 0 for "none" or an empty name. Not a key the
// platform or its other keys need (lock_key_refusals.h). Returns why not, or empty.
std::string ResolveWindowsLockKey(std::string_view name, PcKey& key);

inline constexpr uint8_t FeatureShift = 0x01;
inline constexpr uint8_t FeatureCtrl = 0x02;
inline constexpr uint8_t FeatureAlt = 0x04;

// One of the window's feature keys: a PC key and the modifiers held with it. A press of the
// key with at least those modifiers held (either side's) is the window's, and so is the
// release of a press it took; other presses of the key are the PC's.
struct FeatureKey {
    PcKey Key;             // Scan 0: no key
    PcKey AlsoKey;         // the keypad's Enter where Key is Enter
    uint8_t Modifiers = 0; // FeatureShift, FeatureCtrl, FeatureAlt
    bool Down[2] = {};     // a press of Key (AlsoKey) was taken
};

// The feature key that name stands for: modifiers as "Ctrl+", "Alt+" and "Shift+" (any case,
// any order) before a key named as for --lock-keys, or "PrintScreen" ("Alt+Enter",
// "Ctrl+Alt+R", "F9"); "none" or an empty name is no key. A modifier or Pause cannot be the
// key. option names the option in the message. Returns why not, or empty.
std::string ResolveFeatureKey(std::string_view option, std::string_view name, FeatureKey& key);

// What a key message is to a feature key: not its, its press to act on, or its own otherwise
// (a repeat, a second press while held, the release of a press it took). held: the modifiers
// down as the message came.
enum class FeatureKeyEvent { NotMine, Act, Taken };
FeatureKeyEvent TakeFeatureKey(FeatureKey& key, const PcKey& pressed, bool released, bool repeat, uint8_t held);

// Every key the window takes, resolved from the settings.
struct WindowsKeys {
    PcKey NumLock;
    PcKey ScrollLock;
    FeatureKey Fullscreen;
    FeatureKey Screenshot;
    FeatureKey Record;
};

// Resolves the settings' keys: each one the window can take, each key with one use (two
// feature keys on one key, whatever their modifiers, or a stand-in lock key that is also a
// feature key, are refused), in the SDL window's words. Returns why not, or empty.
std::string ResolveWindowsKeys(const WindowSettings& settings, WindowsKeys& keys);
