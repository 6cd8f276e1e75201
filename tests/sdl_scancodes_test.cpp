/*
 * Checks SdlScancodeToPc, which turns an SDL key into a PC scan code and an extended flag, or
 * returns false for a key the PC does not have. A table fixes chosen keys, then a loop over the
 * whole SDL range looks for two host keys that land on the same PC key.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/window/sdl_scancodes.h"

namespace {

// Shows codes in hex in failure messages, where a uint8_t would print as a character. Six
// characters and the closing zero fit for values up to 0xFFFF.
std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

TEST(SdlScancodeTest, HostKeysMapToPcMakeCodes)
{
    // The extended flag separates keys that share a code: keypad 8 is plain 0x48 and the up arrow
    // extended 0x48, as Scroll Lock and Pause share 0x46.
    struct Case {
        SDL_Scancode Host;
        bool Known;
        uint8_t Code;
        bool Extended;
    } cases[] = {
        {SDL_SCANCODE_A, true, 0x1E, false},          {SDL_SCANCODE_Z, true, 0x2C, false},
        {SDL_SCANCODE_1, true, 0x02, false},          {SDL_SCANCODE_0, true, 0x0B, false},
        {SDL_SCANCODE_RETURN, true, 0x1C, false},     {SDL_SCANCODE_KP_ENTER, true, 0x1C, true},
        {SDL_SCANCODE_ESCAPE, true, 0x01, false},     {SDL_SCANCODE_SPACE, true, 0x39, false},
        {SDL_SCANCODE_F10, true, 0x44, false},        {SDL_SCANCODE_F11, true, 0x57, false},
        {SDL_SCANCODE_F12, true, 0x58, false},        {SDL_SCANCODE_UP, true, 0x48, true},
        {SDL_SCANCODE_KP_8, true, 0x48, false},       {SDL_SCANCODE_DELETE, true, 0x53, true},
        {SDL_SCANCODE_KP_PERIOD, true, 0x53, false},  {SDL_SCANCODE_KP_DIVIDE, true, 0x35, true},
        {SDL_SCANCODE_KP_MULTIPLY, true, 0x37, false}, {SDL_SCANCODE_PRINTSCREEN, true, 0x37, true},
        {SDL_SCANCODE_LSHIFT, true, 0x2A, false},     {SDL_SCANCODE_RSHIFT, true, 0x36, false},
        {SDL_SCANCODE_LCTRL, true, 0x1D, false},      {SDL_SCANCODE_RCTRL, true, 0x1D, true},
        {SDL_SCANCODE_LALT, true, 0x38, false},       {SDL_SCANCODE_RALT, true, 0x38, true},
        {SDL_SCANCODE_CAPSLOCK, true, 0x3A, false},   {SDL_SCANCODE_NUMLOCKCLEAR, true, 0x45, false},
        {SDL_SCANCODE_SCROLLLOCK, true, 0x46, false}, {SDL_SCANCODE_PAUSE, true, 0x46, true},
        {SDL_SCANCODE_LGUI, false, 0, false},         {SDL_SCANCODE_APPLICATION, false, 0, false},
        {SDL_SCANCODE_F13, false, 0, false},          {SDL_SCANCODE_KP_EQUALS, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.Host));
        uint8_t code = 0;
        bool extended = false;
        ASSERT_EQ(SdlScancodeToPc(c.Host, code, extended), c.Known);
        // For a key without a PC counterpart, the return value alone is checked.
        if (c.Known) {
            EXPECT_EQ(Hex(code), Hex(c.Code));
            EXPECT_EQ(extended, c.Extended);
        }
    }
    // No two host keys share a PC key, except the backslash that US and ISO keyboards place
    // differently.
    std::set<int> seen;
    // The range also holds numbers that name no key; those that the conversion refuses are
    // skipped.
    for (int host = 0; host < SDL_NUM_SCANCODES; ++host) {
        uint8_t code = 0;
        bool extended = false;
        if (!SdlScancodeToPc(SDL_Scancode(host), code, extended) || host == SDL_SCANCODE_NONUSHASH)
            continue;
        // Bit 8 holds the extended flag, so Return, 0x1C, and keypad Enter, 0x11C, count as
        // different. The insert reports false when the value is already in the set.
        EXPECT_TRUE(seen.insert(code | (extended ? 0x100 : 0)).second) << SDL_GetScancodeName(SDL_Scancode(host));
    }
}

} // namespace
