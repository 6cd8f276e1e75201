#include "platform/win32/win32_lights.h"

#include <initializer_list>
#include <iterator>

#include "platform/pc/bios_keyboard.h"

namespace {

// What ShowHostLocks' presses carry, so that the window knows them when they come back.
constexpr ULONG_PTR OurPress = 0x56454C4F;

struct LockKey {
    WORD VirtualKey;
    WORD Scan;
    bool Extended;
    uint8_t Bit;
};
constexpr LockKey LockKeys[] = {
    {VK_NUMLOCK, 0x45, true, NumLockBit},
    {VK_CAPITAL, 0x3A, false, CapsLockBit},
    {VK_SCROLL, 0x46, false, ScrollLockBit},
};

// Whether the host keeps the lock states of our presses. Wine keeps them in step with the X
// server's keyboard, which a Windows program cannot set: it answers a press that makes them
// differ with a press of its own, which the window would take for the user's. There the
// lights are left to the X server.
bool PressesKept()
{
    static const bool kept = !GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    return kept;
}

// The host's states as last known: read once, then kept as our presses and the user's change
// them. GetKeyState only learns of a press once its message is read, so two calls in a row
// must not both press the same key.
struct HostLocks {
    bool Known = false;
    uint8_t Flags = 0;
};
HostLocks Host;

} // namespace

uint8_t ReadHostLocks()
{
    if (!Host.Known) {
        Host.Flags = 0;
        for (const LockKey& key : LockKeys)
            if (GetKeyState(key.VirtualKey) & 1)
                Host.Flags |= key.Bit;
        Host.Known = true;
    }
    return Host.Flags;
}

void ShowHostLocks(uint8_t flags)
{
    if (!PressesKept())
        return;
    uint8_t now = ReadHostLocks();
    INPUT inputs[2 * std::size(LockKeys)] = {};
    UINT count = 0;
    for (const LockKey& key : LockKeys) {
        if (((now ^ flags) & key.Bit) == 0)
            continue;
        for (bool release : {false, true}) {
            INPUT& input = inputs[count++];
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key.VirtualKey;
            input.ki.wScan = key.Scan;
            input.ki.dwFlags = (key.Extended ? KEYEVENTF_EXTENDEDKEY : 0) | (release ? KEYEVENTF_KEYUP : 0);
            input.ki.dwExtraInfo = OurPress;
        }
        Host.Flags ^= key.Bit;
    }
    if (count > 0)
        SendInput(count, inputs, sizeof(INPUT));
}

bool KeyMessageIsOurs() { return ULONG_PTR(GetMessageExtraInfo()) == OurPress; }

void NoteLockPress(WPARAM virtualKey)
{
    ReadHostLocks();
    for (const LockKey& key : LockKeys)
        if (key.VirtualKey == virtualKey)
            Host.Flags ^= key.Bit;
}
