#include "platform/window/lock_keys.h"

#include "platform/kit/lock_key_refusals.h"
#include "platform/kit/outside_text.h"
#include "platform/pc/key_names.h"
#include "platform/window/sdl_scancodes.h"

namespace {

// The host key that gives the PC's key; SDL_SCANCODE_UNKNOWN for none.
SDL_Scancode HostKeyOf(const NamedKey& pcKey)
{
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        uint8_t scan = 0;
        bool extended = false;
        if (SdlScancodeToPc(SDL_Scancode(code), scan, extended) && SameKey({pcKey.Name, scan, extended}, pcKey))
            return SDL_Scancode(code);
    }
    return SDL_SCANCODE_UNKNOWN;
}

} // namespace

std::string ResolveLockKey(std::string_view name, SDL_Scancode& key)
{
    key = SDL_SCANCODE_UNKNOWN;
    if (NamesNoKey(name))
        return {};
    if (std::string why = WhyNotAStandIn(name); !why.empty())
        return why;
    std::string text(name);
    const NamedKey* pcKey = FindPcKey(name);
    SDL_Scancode found = pcKey ? HostKeyOf(*pcKey) : SDL_GetScancodeFromName(text.c_str());
    if (found == SDL_SCANCODE_UNKNOWN)
        return "--lock-keys: unknown key " + QuoteText(text) + " (use key names such as F11, F12, Insert, Menu or none)";
    if ((found >= SDL_SCANCODE_LCTRL && found <= SDL_SCANCODE_RGUI) || found == SDL_SCANCODE_PRINTSCREEN ||
        found == SDL_SCANCODE_PAUSE || found == SDL_SCANCODE_RETURN || found == SDL_SCANCODE_KP_ENTER)
        return "--lock-keys: " + QuoteText(text) + " cannot stand in for a lock key; it is needed as it is";
    key = found;
    return {};
}
