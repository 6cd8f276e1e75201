#include "platform/window/lock_keys.h"

#include "platform/kit/lock_key_refusals.h"
#include "platform/kit/outside_text.h"
#include "platform/pc/key_names.h"
#include "platform/window/sdl_scancodes.h"

namespace {

// The host key that gives the PC's key; SDL_SCANCODE_UNKNOWN for none.
SDL_Scancode HostKeyOf(const NamedKey& pcKey)
{
    // The conversion only runs from SDL to the PC, so the reverse is a search through the
    // scancodes, and the first match wins. The candidate is given pcKey's own name, so only its
    // scan code and extended flag can tell the two apart.
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        uint8_t scan = 0;
        bool extended = false;
        if (SdlScancodeToPc(SDL_Scancode(code), scan, extended) && SameKey({pcKey.Name, scan, extended}, pcKey))
            return SDL_Scancode(code);
    }
    return SDL_SCANCODE_UNKNOWN;
}

// A PC key's name, else SDL's; SDL_SCANCODE_UNKNOWN where neither names a key.
SDL_Scancode HostKeyNamed(std::string_view name)
{
    // A PC name is final: if no host key gives that key, the result is unknown and SDL's names are
    // not tried.
    if (const NamedKey* pcKey = FindPcKey(name))
        return HostKeyOf(*pcKey);
    return SDL_GetScancodeFromName(std::string(name).c_str());
}

// SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one run, from LCTRL to RGUI.
bool IsModifier(SDL_Scancode key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }

// A feature key as the messages name it: its option, and the option's value.
std::string KeyOfOption(const char* option, const std::string& name)
{
    return "the key of " + std::string(option) + " (" + QuoteText(name) + ")";
}

bool SameHostKey(const WindowKey& key, SDL_Scancode code)
{
    // The unknown code must be ruled out first: an unused AlsoKey holds it, so two absent keys
    // would otherwise count as the same key.
    return code != SDL_SCANCODE_UNKNOWN && (code == key.Key || code == key.AlsoKey);
}

} // namespace

std::string ResolveLockKey(std::string_view name, SDL_Scancode& key)
{
    // Cleared first, so a refused name leaves no key behind.
    key = SDL_SCANCODE_UNKNOWN;
    if (NamesNoKey(name))
        return {};
    if (std::string why = WhyNotAStandIn(name); !why.empty())
        return why;
    std::string text(name);
    SDL_Scancode found = HostKeyNamed(name);
    if (found == SDL_SCANCODE_UNKNOWN)
        return "--lock-keys: unknown key " + QuoteText(text) + " (use key names such as F11, F12, Insert, Menu or none)";
    if (IsModifier(found) || found == SDL_SCANCODE_PRINTSCREEN || found == SDL_SCANCODE_PAUSE ||
        found == SDL_SCANCODE_RETURN || found == SDL_SCANCODE_KP_ENTER)
        return "--lock-keys: " + QuoteText(text) + " cannot stand in for a lock key; it is needed as it is";
    key = found;
    return {};
}

std::string ResolveWindowKey(std::string_view option, std::string_view name, WindowKey& key)
{
    constexpr struct {
        std::string_view Prefix;
        uint8_t Modifier;
    } Prefixes[] = {{"shift+", WindowKeyShift}, {"ctrl+", WindowKeyCtrl}, {"alt+", WindowKeyAlt}};

    key = WindowKey{};
    if (NamesNoKey(name))
        return {};
    std::string_view rest = name;
    uint8_t modifiers = 0;
    // Passes repeat until one strips nothing, which allows the prefixes in any order. "Alt+Ctrl+R"
    // loses "Alt+" in the first pass, as Ctrl was tried before it, then "Ctrl+" in the second; the
    // third finds nothing and leaves "R".
    for (bool found = true; found;) {
        found = false;
        for (const auto& prefix : Prefixes)
            // The rest must be non-empty, so "Ctrl++" is Ctrl with the '+' key, as in scripts.
            if (rest.size() > prefix.Prefix.size() &&
                SameKeyName(rest.substr(0, prefix.Prefix.size()), prefix.Prefix)) {
                modifiers |= prefix.Modifier;
                rest.remove_prefix(prefix.Prefix.size());
                found = true;
            }
    }
    SDL_Scancode found = HostKeyNamed(rest);
    std::string head = std::string(option) + ": ";
    if (found == SDL_SCANCODE_UNKNOWN)
        return head + "unknown key " + QuoteText(name) +
               " (use key names such as F9, PrintScreen, Alt+Enter, Ctrl+Alt+R or none)";
    if (IsModifier(found) || found == SDL_SCANCODE_PAUSE)
        return head + QuoteText(name) +
               " cannot be the window's key: a modifier or Pause is needed as it is (name a key after the modifiers)";
    key.Key = found;
    // Plain Enter also covers the keypad's Enter, but naming the keypad's Enter covers that key
    // alone.
    key.AlsoKey = found == SDL_SCANCODE_RETURN ? SDL_SCANCODE_KP_ENTER : SDL_SCANCODE_UNKNOWN;
    key.Modifiers = modifiers;
    return {};
}

WindowKeyEvent TakeWindowKey(WindowKey& key, const SDL_KeyboardEvent& event)
{
    SDL_Scancode code = event.keysym.scancode;
    if (!SameHostKey(key, code))
        return WindowKeyEvent::NotMine;
    // Index 0 is Key and 1 is AlsoKey, so both Enter keys can be held and released independently.
    bool& down = key.Down[code == key.AlsoKey];
    // A release goes by whether its press was taken, not by the modifiers now held. With
    // Ctrl+Alt+R, letting go of Ctrl before R still keeps R's release from the PC.
    if (event.type == SDL_KEYUP) {
        bool taken = down;
        down = false;
        return taken ? WindowKeyEvent::Taken : WindowKeyEvent::NotMine;
    }
    if (down)
        return WindowKeyEvent::Taken;
    uint16_t mod = event.keysym.mod;
    // Each KMOD mask covers the left and right keys, so any overlap is enough. Extra modifiers
    // don't matter: Ctrl+Shift+F9 also triggers a key set as Ctrl+F9.
    if (((key.Modifiers & WindowKeyShift) && !(mod & KMOD_SHIFT)) ||
        ((key.Modifiers & WindowKeyCtrl) && !(mod & KMOD_CTRL)) ||
        ((key.Modifiers & WindowKeyAlt) && !(mod & KMOD_ALT)))
        return WindowKeyEvent::NotMine;
    down = true;
    return event.repeat ? WindowKeyEvent::Taken : WindowKeyEvent::Act;
}

std::string ResolveWindowKeys(const WindowSettings& settings, WindowKeys& keys)
{
    // The keys are resolved straight into this struct, so after an error it may be partly filled;
    // use it only when the result is empty.
    keys = WindowKeys{};
    if (auto error = ResolveLockKey(settings.NumLockKey, keys.NumLock); !error.empty())
        return error;
    if (auto error = ResolveLockKey(settings.ScrollLockKey, keys.ScrollLock); !error.empty())
        return error;
    if (keys.NumLock != SDL_SCANCODE_UNKNOWN && keys.NumLock == keys.ScrollLock)
        return "--lock-keys: one key cannot stand in for both Num Lock and Scroll Lock";
    // Name and Key are references, so resolving a feature writes into keys itself, and the order
    // here decides which option is reported as already having a key.
    struct Feature {
        const char* Option;
        const std::string& Name;
        WindowKey& Key;
    } features[] = {{"--fullscreen-key", settings.FullscreenKey, keys.Fullscreen},
                    {"--screenshot-key", settings.ScreenshotKey, keys.Screenshot},
                    {"--record-key", settings.RecordKey, keys.Record}};
    for (Feature& feature : features) {
        if (auto error = ResolveWindowKey(feature.Option, feature.Name, feature.Key); !error.empty())
            return error;
        // Only earlier features hold resolved keys at this point. Both scancodes are compared, so
        // Alt+Enter for one feature and the keypad's Enter for another clash in either order.
        // Features set to none never clash.
        for (Feature* before = features; before != &feature; ++before)
            if (SameHostKey(before->Key, feature.Key.Key) || SameHostKey(before->Key, feature.Key.AlsoKey))
                return std::string(feature.Option) + ": " + QuoteText(feature.Name) + " is " +
                       KeyOfOption(before->Option, before->Name) +
                       " already; give each key one use, whatever the modifiers";
    }
    // The stand-ins take their key whatever the modifiers, so none may be a feature's key.
    for (const auto& [lock, name] :
         {std::pair{keys.NumLock, &settings.NumLockKey}, std::pair{keys.ScrollLock, &settings.ScrollLockKey}})
        for (const Feature& feature : features)
            if (SameHostKey(feature.Key, lock))
                return "--lock-keys: " + QuoteText(*name) + " cannot stand in for a lock key; it is " +
                       KeyOfOption(feature.Option, feature.Name);
    return {};
}
