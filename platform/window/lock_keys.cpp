#include "platform/window/lock_keys.h"

#include "platform/kit/outside_text.h"

std::string ResolveLockKey(std::string_view name, SDL_Scancode& key)
{
    key = SDL_SCANCODE_UNKNOWN;
    if (name.empty() || name == "none")
        return {};
    std::string text(name);
    SDL_Scancode found = SDL_GetScancodeFromName(text.c_str());
    if (found == SDL_SCANCODE_UNKNOWN)
        return "--lock-keys: unknown key " + QuoteText(text) + " (use key names such as F11, F12, Insert, Menu or none)";
    if ((found >= SDL_SCANCODE_LCTRL && found <= SDL_SCANCODE_RGUI) || found == SDL_SCANCODE_PRINTSCREEN ||
        found == SDL_SCANCODE_PAUSE || found == SDL_SCANCODE_RETURN || found == SDL_SCANCODE_KP_ENTER)
        return "--lock-keys: " + QuoteText(text) + " cannot stand in for a lock key; it is needed as it is";
    key = found;
    return {};
}
