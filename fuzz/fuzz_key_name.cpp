// Key names: the PC's table, the script's (after "key"), the window's and the terminal's
// --lock-keys names; and the quoting that their messages use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/kit/outside_text.h"
#include "platform/pc/key_names.h"
#include "platform/script/script.h"
#include "platform/terminal/terminal.h"
#include "platform/window/lock_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view name(reinterpret_cast<const char*>(data), size);
    const NamedKey* pcKey = FindPcKey(name);
    if (pcKey && !SameKeyName(pcKey->Name, name))
        std::abort();
    // The terminal takes no key or one of the PC's.
    if (CheckTerminalSettings({std::string(name), "none"}).empty() && !NamesNoKey(name) && !pcKey)
        std::abort();
    KeyChord chord;
    if (ParseKeyName(name, chord) && (chord.Scan == 0 || chord.Scan >= 0x80 || chord.Modifiers > 7))
        std::abort();
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    std::string error = ResolveLockKey(name, key);
    if (!error.empty() && key != SDL_SCANCODE_UNKNOWN)
        std::abort();
    // A quoted text is short and safe for a terminal.
    std::string quoted = QuoteText(name);
    if (quoted.size() > 2 + 4 * (QuotedExcerptBytes + 3) + 3)
        std::abort();
    for (char c : quoted)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
            std::abort();
    return 0;
}
