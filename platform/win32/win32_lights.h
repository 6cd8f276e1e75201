// The host keyboard's lock states (and so its lights) from the Win32 window: read with
// GetKeyState, set with SendInput of the lock keys' presses, which come back to the window as
// key messages marked as ours. Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// Num Lock, Caps Lock and Scroll Lock as LockFlags holds them, as this thread last saw them.
uint8_t ReadHostLocks();

// Sets the host's states from those bits of flags (the others are ignored), pressing and
// releasing each lock key whose state differs from the one last known. Nothing under Wine,
// whose lock states are the X server's.
void ShowHostLocks(uint8_t flags);

// Whether the key message being handled is one of ShowHostLocks' presses, which only set the
// host's state and are not the user's. Call from the message's handling.
bool KeyMessageIsOurs();

// A lock key the user pressed toggles the host's state as it goes by: the state last known
// follows (virtualKey of a key-down message that is not ours).
void NoteLockPress(WPARAM virtualKey);
