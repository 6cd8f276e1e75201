// The PC's keys by name, as scripts and --lock-keys name them: one table of names, matched in
// any case, so that a name means the same key wherever the platform takes one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// A key of the PC's keyboard under one of its names. Scan is its set 1 make code, Extended
// whether the keyboard prefixes it with E0h.
struct NamedKey {
    std::string_view Name;
    uint8_t Scan;
    bool Extended;
};

// Every name, in the order messages list them. Some keys have two (Esc and Escape, PgUp and
// PageUp, Ins and Insert); the characters of the US layout are not here (keyboard_layout.h).
std::span<const NamedKey> PcKeyNames();

// Whether two names are the same but for the case of ASCII letters.
bool SameKeyName(std::string_view a, std::string_view b);

// The key with that name, in any case; null where no key has it.
const NamedKey* FindPcKey(std::string_view name);

// Whether the same key has both names (the same code and prefix).
bool SameKey(const NamedKey& a, const NamedKey& b);

// Whether a name asks for no key, where a setting may: "none" in any case, or an empty name.
bool NamesNoKey(std::string_view name);
