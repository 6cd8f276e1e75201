/*
 * Looks up keys in one constant table that may list a key under several names. A lookup walks the
 * table in order and compares names through SameKeyName, so case is ignored in one place. The
 * pointers and spans handed out refer to the table itself and stay valid for the whole run.
 */
#include "platform/pc/key_names.h"

#include "platform/pc/scan_codes.h"

namespace {

// Shift, Ctrl and Alt are the left ones; ';' separates a script's events, so it has a name.
constexpr NamedKey Names[] = {
    {"Esc", EscCode, false},             {"Escape", EscCode, false},          {"Enter", EnterCode, false},
    {"Return", EnterCode, false},        {"Space", SpaceCode, false},         {"Tab", TabCode, false},
    {"Backspace", BackspaceCode, false}, {"Semicolon", SemicolonCode, false}, {"Up", UpCode, true},
    {"Down", DownCode, true},            {"Left", LeftCode, true},            {"Right", RightCode, true},
    {"Home", HomeCode, true},            {"End", EndCode, true},              {"PgUp", PageUpCode, true},
    {"PageUp", PageUpCode, true},        {"PgDn", PageDownCode, true},        {"PageDown", PageDownCode, true},
    {"Insert", InsertCode, true},        {"Ins", InsertCode, true},           {"Delete", DeleteCode, true},
    {"Del", DeleteCode, true},           {"F1", F1Code, false},               {"F2", F2Code, false},
    {"F3", F3Code, false},               {"F4", F4Code, false},               {"F5", F5Code, false},
    {"F6", F6Code, false},               {"F7", F7Code, false},               {"F8", F8Code, false},
    {"F9", F9Code, false},               {"F10", F10Code, false},             {"F11", F11Code, false},
    {"F12", F12Code, false},             {"Shift", LeftShiftCode, false},     {"Ctrl", CtrlCode, false},
    {"Alt", AltCode, false},             {"Pause", PauseCode, true},
};

// Shifts only A to Z, whatever the locale: 'D' is 3 past 'A', which gives 'd'.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

} // namespace

std::span<const NamedKey> PcKeyNames() { return Names; }

bool SameKeyName(std::string_view a, std::string_view b)
{
    // Keeps b[i] in range in the loop below, and stops "Esc" from matching the start of "Escape".
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

const NamedKey* FindPcKey(std::string_view name)
{
    for (const NamedKey& key : Names)
        if (SameKeyName(name, key.Name))
            return &key;
    return nullptr;
}

// The code alone is not enough: 47h is Home with the prefix and keypad 7 without it.
bool SameKey(const NamedKey& a, const NamedKey& b) { return a.Scan == b.Scan && a.Extended == b.Extended; }

bool NamesNoKey(std::string_view name) { return name.empty() || SameKeyName(name, "none"); }
