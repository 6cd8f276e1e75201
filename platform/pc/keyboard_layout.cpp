/*
 * Finds a character's key by its place in a keyboard row. Make codes run on without gaps within a
 * row, so the first code plus the position is the key's code. The outputs are written only on
 * success.
 */
#include "platform/pc/keyboard_layout.h"

#include <string_view>

namespace {

// Row by row: the first make code of the row, the characters without Shift and with it.
struct CharacterRow {
    uint8_t FirstScan;
    std::string_view Plain;
    std::string_view Shifted;
};
constexpr CharacterRow CharacterRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", ""},
};

} // namespace

bool CharacterKey(char c, uint8_t& scanCode, bool& shifted)
{
    for (const CharacterRow& row : CharacterRows) {
        if (auto at = row.Plain.find(c); at != std::string_view::npos) {
            scanCode = uint8_t(row.FirstScan + at);
            shifted = false;
            return true;
        }
        if (auto at = row.Shifted.find(c); at != std::string_view::npos) {
            // '@' is at position 1 of the row from 02h, which gives 03h with Shift.
            scanCode = uint8_t(row.FirstScan + at);
            shifted = true;
            return true;
        }
    }
    return false;
}
