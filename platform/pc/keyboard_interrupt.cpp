// The keyboard interrupt (INT 9): set 1 scan codes in, the BIOS's shift and lock states and
// key words out, as the enhanced keyboard's BIOS does it.
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/devices.h"
#include "platform/pc/scan_codes.h"

#include <iterator>

namespace {

constexpr uint8_t KeypadFirstCode = 0x47;
constexpr uint8_t KeypadLastCode = 0x53;
constexpr uint16_t InsertWord = 0x5200;

struct ShiftKey {
    uint8_t Code;
    bool Extended;
    uint8_t Bit;
};

// Both Ctrl keys and both Alt keys share a bit: it stays on while either is down. The
// E0h-prefixed shift codes that keyboards wrap around some gray keys are no Shift key.
constexpr ShiftKey ShiftKeys[] = {
    {RightShiftCode, false, RightShiftBit},
    {LeftShiftCode, false, LeftShiftBit},
    {CtrlCode, false, CtrlBit},
    {CtrlCode, true, CtrlBit},
    {AltCode, false, AltBit},
    {AltCode, true, AltBit},
};

constexpr ShiftKey LockKeys[] = {
    {ScrollLockCode, false, ScrollLockBit},
    {NumLockCode, false, NumLockBit},
    {CapsLockCode, false, CapsLockBit},
};

// The words a key gives alone, with Shift, with Ctrl and with Alt: scan code in the high
// byte, character in the low. 0 means the key gives nothing in that state. These are the
// enhanced keyboard's words, with its gray keys reporting character 0 rather than E0h.
struct KeyWords {
    uint16_t Normal;
    uint16_t Shift;
    uint16_t Ctrl;
    uint16_t Alt;
};

// Indexed by make code. On the keypad, Shift holds the Num Lock meaning; Alt with a keypad
// digit is the BIOS's decimal entry, which gives no key of its own.
constexpr KeyWords MainKeys[] = {
    {0x0000, 0x0000, 0x0000, 0x0000}, // 00
    {0x011B, 0x011B, 0x011B, 0x0100}, // 01 Esc
    {0x0231, 0x0221, 0x0000, 0x7800}, // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900}, // 03 2 @
    {0x0433, 0x0423, 0x0000, 0x7A00}, // 04 3 #
    {0x0534, 0x0524, 0x0000, 0x7B00}, // 05 4 $
    {0x0635, 0x0625, 0x0000, 0x7C00}, // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00}, // 07 6 ^
    {0x0837, 0x0826, 0x0000, 0x7E00}, // 08 7 &
    {0x0938, 0x092A, 0x0000, 0x7F00}, // 09 8 *
    {0x0A39, 0x0A28, 0x0000, 0x8000}, // 0A 9 (
    {0x0B30, 0x0B29, 0x0000, 0x8100}, // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}, // 0C - _
    {0x0D3D, 0x0D2B, 0x0000, 0x8300}, // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00}, // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500}, // 0F Tab
    {0x1071, 0x1051, 0x1011, 0x1000}, // 10 q
    {0x1177, 0x1157, 0x1117, 0x1100}, // 11 w
    {0x1265, 0x1245, 0x1205, 0x1200}, // 12 e
    {0x1372, 0x1352, 0x1312, 0x1300}, // 13 r
    {0x1474, 0x1454, 0x1414, 0x1400}, // 14 t
    {0x1579, 0x1559, 0x1519, 0x1500}, // 15 y
    {0x1675, 0x1655, 0x1615, 0x1600}, // 16 u
    {0x1769, 0x1749, 0x1709, 0x1700}, // 17 i
    {0x186F, 0x184F, 0x180F, 0x1800}, // 18 o
    {0x1970, 0x1950, 0x1910, 0x1900}, // 19 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}, // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}, // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, // 1C Enter
    {0x0000, 0x0000, 0x0000, 0x0000}, // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00}, // 1E a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00}, // 1F s
    {0x2064, 0x2044, 0x2004, 0x2000}, // 20 d
    {0x2166, 0x2146, 0x2106, 0x2100}, // 21 f
    {0x2267, 0x2247, 0x2207, 0x2200}, // 22 g
    {0x2368, 0x2348, 0x2308, 0x2300}, // 23 h
    {0x246A, 0x244A, 0x240A, 0x2400}, // 24 j
    {0x256B, 0x254B, 0x250B, 0x2500}, // 25 k
    {0x266C, 0x264C, 0x260C, 0x2600}, // 26 l
    {0x273B, 0x273A, 0x0000, 0x2700}, // 27 ; :
    {0x2827, 0x2822, 0x0000, 0x2800}, // 28 ' "
    {0x2960, 0x297E, 0x0000, 0x2900}, // 29 ` ~
    {0x0000, 0x0000, 0x0000, 0x0000}, // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}, // 2B \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}, // 2C z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00}, // 2D x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00}, // 2E c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00}, // 2F v
    {0x3062, 0x3042, 0x3002, 0x3000}, // 30 b
    {0x316E, 0x314E, 0x310E, 0x3100}, // 31 n
    {0x326D, 0x324D, 0x320D, 0x3200}, // 32 m
    {0x332C, 0x333C, 0x0000, 0x3300}, // 33 , <
    {0x342E, 0x343E, 0x0000, 0x3400}, // 34 . >
    {0x352F, 0x353F, 0x0000, 0x3500}, // 35 / ?
    {0x0000, 0x0000, 0x0000, 0x0000}, // 36 right Shift
    {0x372A, 0x372A, 0x9600, 0x3700}, // 37 keypad *
    {0x0000, 0x0000, 0x0000, 0x0000}, // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920}, // 39 Space
    {0x0000, 0x0000, 0x0000, 0x0000}, // 3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800}, // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900}, // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00}, // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00}, // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00}, // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00}, // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00}, // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00}, // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000}, // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100}, // 44 F10
    {0x0000, 0x0000, 0x0000, 0x0000}, // 45 Num Lock
    {0x0000, 0x0000, 0x0000, 0x0000}, // 46 Scroll Lock
    {0x4700, 0x4737, 0x7700, 0x0000}, // 47 keypad 7 Home
    {0x4800, 0x4838, 0x8D00, 0x0000}, // 48 keypad 8 Up
    {0x4900, 0x4939, 0x8400, 0x0000}, // 49 keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}, // 4A keypad -
    {0x4B00, 0x4B34, 0x7300, 0x0000}, // 4B keypad 4 Left
    {0x0000, 0x4C35, 0x8F00, 0x0000}, // 4C keypad 5
    {0x4D00, 0x4D36, 0x7400, 0x0000}, // 4D keypad 6 Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00}, // 4E keypad +
    {0x4F00, 0x4F31, 0x7500, 0x0000}, // 4F keypad 1 End
    {0x5000, 0x5032, 0x9100, 0x0000}, // 50 keypad 2 Down
    {0x5100, 0x5133, 0x7600, 0x0000}, // 51 keypad 3 PgDn
    {0x5200, 0x5230, 0x9200, 0x0000}, // 52 keypad 0 Ins
    {0x5300, 0x532E, 0x9300, 0x0000}, // 53 keypad . Del
    {0x0000, 0x0000, 0x0000, 0x0000}, // 54
    {0x0000, 0x0000, 0x0000, 0x0000}, // 55
    {0x0000, 0x0000, 0x0000, 0x0000}, // 56
    {0x8500, 0x8700, 0x8900, 0x8B00}, // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00}, // 58 F12
};

struct GrayKey {
    uint8_t Code;
    KeyWords Words;
};

// The E0h-prefixed keys that give a word; Print Screen and the rest give none. Neither Shift
// nor Num Lock changes them.
constexpr GrayKey GrayKeys[] = {
    {0x1C, {0x1C0D, 0x1C0D, 0x1C0A, 0xA600}}, // keypad Enter
    {0x35, {0x352F, 0x352F, 0x9500, 0xA400}}, // keypad /
    {0x47, {0x4700, 0x4700, 0x7700, 0x9700}}, // Home
    {0x48, {0x4800, 0x4800, 0x8D00, 0x9800}}, // Up
    {0x49, {0x4900, 0x4900, 0x8400, 0x9900}}, // PgUp
    {0x4B, {0x4B00, 0x4B00, 0x7300, 0x9B00}}, // Left
    {0x4D, {0x4D00, 0x4D00, 0x7400, 0x9D00}}, // Right
    {0x4F, {0x4F00, 0x4F00, 0x7500, 0x9F00}}, // End
    {0x50, {0x5000, 0x5000, 0x9100, 0xA000}}, // Down
    {0x51, {0x5100, 0x5100, 0x7600, 0xA100}}, // PgDn
    {0x52, {0x5200, 0x5200, 0x9200, 0xA200}}, // Insert
    {0x53, {0x5300, 0x5300, 0x9300, 0xA300}}, // Delete
};

struct KeyboardInterruptState {
    // Which keys are down, by prefix and make code, so that the typematic's repeated make
    // codes can be told from new presses.
    bool Held[2][0x80] = {};
};
KeyboardInterruptState Interrupt;

const KeyWords* FindWords(uint8_t code, bool extended)
{
    if (!extended)
        return code < std::size(MainKeys) ? &MainKeys[code] : nullptr;
    for (const GrayKey& key : GrayKeys)
        if (key.Code == code)
            return &key.Words;
    return nullptr;
}

// Alt outranks Ctrl, which outranks Shift. Caps Lock inverts Shift for the letters only, Num
// Lock for the keypad only.
uint16_t SelectWord(const KeyWords& words, uint8_t code, uint8_t flags)
{
    if (flags & AltBit)
        return words.Alt;
    if (flags & CtrlBit)
        return words.Ctrl;
    bool shifted = (flags & (RightShiftBit | LeftShiftBit)) != 0;
    uint8_t character = uint8_t(words.Normal);
    if (character >= 'a' && character <= 'z' && (flags & CapsLockBit))
        shifted = !shifted;
    if (code >= KeypadFirstCode && code <= KeypadLastCode && (flags & NumLockBit))
        shifted = !shifted;
    return shifted ? words.Shift : words.Normal;
}

bool HandleShiftKey(uint8_t code, bool extended)
{
    for (const ShiftKey& key : ShiftKeys) {
        if (key.Code != code || key.Extended != extended)
            continue;
        bool down = false;
        for (const ShiftKey& other : ShiftKeys)
            down = down || (other.Bit == key.Bit && Interrupt.Held[other.Extended][other.Code]);
        SetLockFlagBits(key.Bit, down);
        return true;
    }
    return false;
}

bool HandleLockKey(uint8_t code, bool extended, bool released, bool repeat)
{
    for (const ShiftKey& key : LockKeys) {
        if (key.Code != code || key.Extended != extended)
            continue;
        if (!released && !repeat)
            ToggleLockFlags(key.Bit);
        return true;
    }
    return false;
}

} // namespace

void ResetKeyboardInterrupt() { Rebuild(Interrupt); }

void KeyboardInterrupt(uint8_t scanCode, bool extended, bool released)
{
    if (scanCode & ReleaseBit)
        return;
    bool repeat = !released && Interrupt.Held[extended][scanCode];
    Interrupt.Held[extended][scanCode] = !released;

    if (HandleShiftKey(scanCode, extended) || HandleLockKey(scanCode, extended, released, repeat) || released)
        return;

    uint8_t flags = ReadLockFlags();
    bool pauseKey = extended && scanCode == PauseCode;
    // Pause holds the PC, and does nothing more while it holds; Ctrl+Pause is Break.
    if (pauseKey && !(flags & CtrlBit)) {
        PausePc();
        return;
    }
    // Ctrl+Pause stays Break, held or not, so a paused program can always be stopped.
    if (pauseKey) {
        ResumePc();
        RaiseBreak();
        return;
    }
    // The first other key after Pause ends the hold and is consumed; the shift and lock keys
    // above do not end it.
    if (ResumePc())
        return;
    const KeyWords* words = FindWords(scanCode, extended);
    if (words == nullptr)
        return;
    uint16_t word = SelectWord(*words, scanCode, flags);
    if (word == 0)
        return;
    if (scanCode == InsertCode && word == InsertWord) {
        // The BIOS ignores Insert's repeats altogether, so holding it toggles once.
        if (repeat)
            return;
        ToggleLockFlags(InsertBit);
    }
    StoreKey(word);
}
