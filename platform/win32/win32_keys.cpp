#include "platform/win32/win32_keys.h"

#include "platform/kit/lock_key_refusals.h"
#include "platform/kit/outside_text.h"
#include "platform/pc/key_names.h"
#include "platform/pc/scan_codes.h"

bool WindowsKeyToPc(WPARAM virtualKey, LPARAM lParam, PcKey& key)
{
    auto scan = uint8_t((lParam >> 16) & 0xFF);
    bool extended = (lParam >> 24) & 1;
    switch (virtualKey) {
    case VK_NUMLOCK:
        key = {NumLockCode, false};
        return true;
    case VK_PAUSE:
    case VK_CANCEL:
        key = {PauseCode, true};
        return true;
    default:
        break;
    }
    if (scan == 0) {
        // A message made by a program may carry the virtual key alone.
        UINT mapped = MapVirtualKeyW(UINT(virtualKey), MAPVK_VK_TO_VSC_EX);
        if ((mapped & 0xFF) == 0)
            return false;
        scan = uint8_t(mapped & 0xFF);
        extended = (mapped & 0xFF00) == 0xE000;
    }
    key = {scan, extended};
    return true;
}

std::string ResolveWindowsLockKey(std::string_view name, PcKey& key)
{
    key = {};
    if (NamesNoKey(name))
        return {};
    if (std::string why = WhyNotAStandIn(name); !why.empty())
        return why;
    const NamedKey* found = FindPcKey(name);
    if (!found)
        return "--lock-keys: unknown key " + QuoteText(name) + " (use key names such as F11, F12, Insert or none)";
    uint8_t scan = found->Scan;
    if (scan == LeftShiftCode || scan == RightShiftCode || scan == CtrlCode || scan == AltCode || scan == EnterCode ||
        (scan == PauseCode && found->Extended))
        return "--lock-keys: " + QuoteText(name) + " cannot stand in for a lock key; it is needed as it is";
    key = {scan, found->Extended};
    return {};
}
