// The host interface: what a backend provides so that the emulated PC runs on a real (or
// virtual) machine. A backend fills one Host and installs it before the program starts; the
// devices call through it and know nothing else of the backend.
#pragma once

#include <cstdint>

struct Host {
    // ns since the platform started, never going back.
    uint64_t (*Now)();
    // Returns at ns or later; returns at once when ns has passed. A virtual clock jumps there.
    void (*SleepUntil)(uint64_t ns);
    // Called on every read of the BIOS data area (lock flags, key buffer); a virtual clock
    // charges the read's time here, so loops that never wait still move time on. May be null.
    void (*Poll)();
    // Mode 13h was set: the picture becomes visible. May be null.
    void (*EnterGraphics)();
    // Back to text: must not return before the picture is gone, since console text follows.
    // May be null.
    void (*LeaveGraphics)();
    // Ends the process with code; must not return. The console is already given back.
    void (*Exit)(int code);
    // The program wrote LockFlags (the BIOS would light the keyboard). May be null.
    void (*LocksWritten)(uint8_t flags);
};

// Copies host into the one installed host; the devices use it from the next call on.
void InstallHost(const Host& host);
// The installed host; before any InstallHost, a host whose clock stands at 0.
const Host& ActiveHost();
