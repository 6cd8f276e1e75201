/*
 * Refuses key names that may not stand in for a lock key. The name is reduced to a bare lower-case
 * word, looked up in each row's word list, and the row's reason ends the message; the user's own
 * spelling is what gets quoted.
 */
#include "platform/kit/lock_key_refusals.h"

#include "platform/kit/outside_text.h"

namespace {

struct RefusedKey {
    std::string_view Names; // ' '-separated, in the compared form
    std::string_view Why;   // after "it is" / "the programs need"
};

// Words here must already be in the form Compared returns, or they never match: "Print_Screen" is
// looked up as "printscreen".
constexpr RefusedKey RefusedKeys[] = {
    {"enter return", "the programs need Enter as it is"},
    {"kpenter keypadenter numpadenter", "it is Keypad Enter, which the programs take as Enter"},
    {"print printscreen prtsc prtscr prntscrn sysrq", "Print Screen saves the window's screenshots"},
    {"pause break", "Pause holds the PC, and Ctrl+Pause is Ctrl-Break"},
    {"ctrl control lctrl rctrl leftctrl rightctrl controll controlr shift lshift rshift leftshift rightshift "
     "shiftl shiftr alt lalt ralt leftalt rightalt altl altr altgr meta super win lgui rgui",
     "the programs read the shift keys as they are"},
    {"numlock scrolllock capslock", "it is a lock key itself"},
};

// name without case, spaces, '_' or '-'.
std::string Compared(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '_' || c == '-')
            continue;
        out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return out;
}

// Whole words are compared, so "key" does not match inside "keypadenter". For the last word find
// gives npos, and substr then takes all that is left.
bool Listed(std::string_view names, std::string_view word)
{
    while (!names.empty()) {
        size_t space = names.find(' ');
        if (names.substr(0, space) == word)
            return true;
        if (space == std::string_view::npos)
            break;
        names.remove_prefix(space + 1);
    }
    return false;
}

} // namespace

std::string WhyNotAStandIn(std::string_view name)
{
    std::string word = Compared(name);
    // A name of separators alone, such as "- _", is left to the caller like an unknown one.
    if (word.empty())
        return {};
    for (const RefusedKey& key : RefusedKeys)
        if (Listed(key.Names, word))
            return "--lock-keys: " + QuoteText(name) + " cannot stand in for a lock key: " + std::string(key.Why);
    return {};
}
