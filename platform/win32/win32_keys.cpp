/*
 * Turns the window's key messages into PC scan codes and the settings' key names into the keys
 * that the window takes for itself. A key from a message and a key from a name both end as a
 * PcKey, so that they can be compared by code and prefix. The resolving functions return a
 * message, empty on success. ResolveWindowsKeys must fill a FeatureKey before TakeFeatureKey can
 * match presses against it, and from then on the FeatureKey also holds which presses were taken.
 */
#include "platform/win32/win32_keys.h"

#include "platform/kit/lock_key_refusals.h"
#include "platform/kit/outside_text.h"
#include "platform/pc/key_names.h"
#include "platform/pc/keyboard_layout.h"
#include "platform/pc/scan_codes.h"

namespace {

constexpr PcKey PrintScreenKey{0x37, true};
constexpr PcKey MenuKey{0x5D, true};
// The keypad's Enter has the main Enter's code; the prefix alone tells them apart.
constexpr PcKey KeypadEnterKey{EnterCode, true};

// Two unset keys are not the same key. Without the test of Scan, "none" for both lock keys would
// be refused as one key used twice.
bool Same(const PcKey& a, const PcKey& b) { return a.Scan != 0 && a.Scan == b.Scan && a.Extended == b.Extended; }

bool IsModifier(const PcKey& key)
{
    // Shift, Ctrl and Alt match with or without the prefix, which covers the right-hand Ctrl and
    // Alt; the last two codes count only with it.
    return key.Scan == LeftShiftCode || key.Scan == RightShiftCode || key.Scan == CtrlCode || key.Scan == AltCode ||
           (key.Extended && (key.Scan == 0x5B || key.Scan == 0x5C));
}

// The prefix matters here: the same code without it is Scroll Lock.
bool IsPause(const PcKey& key) { return key.Scan == PauseCode && key.Extended; }

// A PC key's name, "Menu", "PrintScreen" (where printScreen), or a character of the US layout;
// Scan 0 where none names a key.
PcKey HostKeyNamed(std::string_view name, bool printScreen)
{
    if (const NamedKey* pcKey = FindPcKey(name))
        return {pcKey->Scan, pcKey->Extended};
    if (SameKeyName(name, "Menu") || SameKeyName(name, "Application"))
        return MenuKey;
    if (printScreen && (SameKeyName(name, "PrintScreen") || SameKeyName(name, "Print Screen") ||
                        SameKeyName(name, "Print") || SameKeyName(name, "PrtSc")))
        return PrintScreenKey;
    uint8_t scan = 0;
    bool shifted = false;
    // A capital is lowered first, so "Q" and "q" name one key. A character that needs Shift is
    // refused, because a PcKey has no place for the Shift.
    if (name.size() == 1 &&
        CharacterKey(name[0] >= 'A' && name[0] <= 'Z' ? char(name[0] - 'A' + 'a') : name[0], scan, shifted) && !shifted)
        return {scan, false};
    return {};
}

bool SameHostKey(const FeatureKey& key, const PcKey& pressed)
{
    return Same(key.Key, pressed) || Same(key.AlsoKey, pressed);
}

std::string KeyOfOption(const char* option, const std::string& name)
{
    return "the key of " + std::string(option) + " (" + QuoteText(name) + ")";
}

} // namespace

bool WindowsKeyToPc(WPARAM virtualKey, LPARAM lParam, PcKey& key)
{
    // For example, an lParam of 0x011D0000 gives scan 0x1D with extended set, the right Ctrl.
    auto scan = uint8_t((lParam >> 16) & 0xFF);
    bool extended = (lParam >> 24) & 1;
    // These keys are settled by the virtual key before the scan code is looked at, so they also
    // work for a message that carries none.
    switch (virtualKey) {
    case VK_NUMLOCK:
        key = {NumLockCode, false};
        return true;
    case VK_PAUSE:
    case VK_CANCEL:
        key = {PauseCode, true};
        return true;
    case VK_SNAPSHOT:
        key = PrintScreenKey;
        return true;
    default:
        break;
    }
    if (scan == 0) {
        // A message made by a program may carry the virtual key alone.
        UINT mapped = MapVirtualKeyW(UINT(virtualKey), MAPVK_VK_TO_VSC_EX);
        // Zero means that Windows has no scan code for the virtual key; the caller's key is then
        // left unchanged.
        if ((mapped & 0xFF) == 0)
            return false;
        scan = uint8_t(mapped & 0xFF);
        // The mapping puts a prefix in the high byte: 0xE05B becomes scan 0x5B, extended. An E1h
        // prefix does not count as extended.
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
    PcKey found = HostKeyNamed(name, false);
    if (found.Scan == 0)
        return "--lock-keys: unknown key " + QuoteText(name) +
               " (use key names such as F11, F12, Insert, Menu or none)";
    // The prefix is not tested for Enter, so the keypad's Enter is refused too.
    if (IsModifier(found) || IsPause(found) || found.Scan == EnterCode)
        return "--lock-keys: " + QuoteText(name) + " cannot stand in for a lock key; it is needed as it is";
    key = found;
    return {};
}

std::string ResolveFeatureKey(std::string_view option, std::string_view name, FeatureKey& key)
{
    constexpr struct {
        std::string_view Prefix;
        uint8_t Modifier;
    } Prefixes[] = {{"shift+", FeatureShift}, {"ctrl+", FeatureCtrl}, {"alt+", FeatureAlt}};

    key = FeatureKey{};
    if (NamesNoKey(name))
        return {};
    std::string_view rest = name;
    uint8_t modifiers = 0;
    // Passes repeat until one finds no prefix, which allows any order. "Alt+Ctrl+R" loses "Alt+"
    // in the first pass and "Ctrl+" in the second, and the third ends with "R" and modifiers 0x04
    // | 0x02 = 0x06.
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
    PcKey found = HostKeyNamed(rest, true);
    std::string head = std::string(option) + ": ";
    if (found.Scan == 0)
        return head + "unknown key " + QuoteText(name) +
               " (use key names such as F9, PrintScreen, Alt+Enter, Ctrl+Alt+R or none)";
    if (IsModifier(found) || IsPause(found))
        return head + QuoteText(name) +
               " cannot be the window's key: a modifier or Pause is needed as it is (name a key after the modifiers)";
    key.Key = found;
    // Only the main Enter brings the keypad's along; a name for the keypad's Enter leaves AlsoKey
    // unset.
    if (found.Scan == EnterCode && !found.Extended)
        key.AlsoKey = KeypadEnterKey;
    key.Modifiers = modifiers;
    return {};
}

FeatureKeyEvent TakeFeatureKey(FeatureKey& key, const PcKey& pressed, bool released, bool repeat, uint8_t held)
{
    if (!SameHostKey(key, pressed))
        return FeatureKeyEvent::NotMine;
    // The comparison gives index 0 for Key and 1 for AlsoKey, so releasing one Enter does not end
    // the press of the other.
    bool& down = key.Down[Same(key.AlsoKey, pressed)];
    if (released) {
        // The modifiers are not checked on a release: after Alt+Enter, Alt may go up first and
        // Enter's release is still the window's.
        bool taken = down;
        down = false;
        return taken ? FeatureKeyEvent::Taken : FeatureKeyEvent::NotMine;
    }
    // This comes before the modifier test so that repeats stay the window's after the modifiers
    // are let go.
    if (down)
        return FeatureKeyEvent::Taken;
    // Extra modifiers do no harm: with Modifiers 0x02, held 0x06 matches and held 0x04 does not.
    if ((key.Modifiers & held) != key.Modifiers)
        return FeatureKeyEvent::NotMine;
    down = true;
    // A repeat can be the first message to match, when the modifier goes down after the key. It is
    // taken but does not set the feature off.
    return repeat ? FeatureKeyEvent::Taken : FeatureKeyEvent::Act;
}

std::string ResolveWindowsKeys(const WindowSettings& settings, WindowsKeys& keys)
{
    // After an error, keys may hold the keys resolved before it.
    keys = WindowsKeys{};
    if (auto error = ResolveWindowsLockKey(settings.NumLockKey, keys.NumLock); !error.empty())
        return error;
    if (auto error = ResolveWindowsLockKey(settings.ScrollLockKey, keys.ScrollLock); !error.empty())
        return error;
    if (Same(keys.NumLock, keys.ScrollLock))
        return "--lock-keys: one key cannot stand in for both Num Lock and Scroll Lock";
    // Name and Key are references, so resolving a feature writes straight into keys.
    struct Feature {
        const char* Option;
        const std::string& Name;
        FeatureKey& Key;
    } features[] = {{"--fullscreen-key", settings.FullscreenKey, keys.Fullscreen},
                    {"--screenshot-key", settings.ScreenshotKey, keys.Screenshot},
                    {"--record-key", settings.RecordKey, keys.Record}};
    for (Feature& feature : features) {
        if (auto error = ResolveFeatureKey(feature.Option, feature.Name, feature.Key); !error.empty())
            return error;
        // Comparing with the earlier features only covers each pair once. Modifiers play no part,
        // so "Ctrl+R" and "Alt+R" clash.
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
