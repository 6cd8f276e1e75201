// The Win32 window's keys: a key message's PC scan code, and the keys named to stand in for
// the lock keys.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

// A PC key as the keyboard interrupt takes it: its set 1 make code and the E0h prefix.
struct PcKey {
    uint8_t Scan = 0;
    bool Extended = false;
};

// The PC key of a WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP or WM_SYSKEYUP: the scan code in bits 16
// to 23 of lParam and the extended bit in bit 24, as Windows keeps the PC's codes. Windows
// swaps two of them: Num Lock comes extended and Pause not, and Ctrl+Break comes as VK_CANCEL;
// Pause and Break become the E0h-prefixed 46h, which the keyboard interrupt takes as Break
// while Ctrl is held. False for a message without a scan code that no virtual key gives one.
bool WindowsKeyToPc(WPARAM virtualKey, LPARAM lParam, PcKey& key);

// The key a --lock-keys name stands for, among the PC's key names (key_names.h), in any case:
// Scan 0 for "none" or an empty name. Not a key the platform or its other keys need (Shift,
// Ctrl, Alt, both Enter keys, Pause). Returns why not, or empty.
std::string ResolveWindowsLockKey(std::string_view name, PcKey& key);
