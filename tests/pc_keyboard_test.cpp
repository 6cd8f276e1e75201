/*
 * Feeds scan codes to the PC's keyboard interrupt and checks what a program then sees: words in
 * the BIOS buffer, lock and shift flags, Break, and the hold that Pause brings. Press and Release
 * raise the interrupt, HeadWord looks at the oldest stored word without removing it, and NextKey
 * takes keys out. All of this works on one PC shared by the whole process, so each independent
 * case has to begin with StartTestPc. The fixture calls it before each test, and loops over tables
 * call it again for each row.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_pc.h"

namespace {

// A key is known by its code and its E0 prefix together: 0x48 alone is the keypad's 8, and with
// the prefix it is the gray Up key.
struct Key {
    uint8_t Code;
    bool Extended = false;
};

constexpr Key LeftShift{0x2A};
constexpr Key RightShift{0x36};
constexpr Key Ctrl{0x1D};
constexpr Key RightCtrl{0x1D, true};
constexpr Key Alt{0x38};
constexpr Key RightAlt{0x38, true};
// Scroll Lock has the same code without the prefix, so losing Extended would turn a hold into a
// lock toggle. The same key is Break while Ctrl is held.
constexpr Key Pause{0x46, true};

// Whether the key goes down or up is an argument of its own, so Code stays the make code, without
// the 0x80 that a keyboard adds on release.
void Press(Key key) { KeyboardInterrupt(key.Code, key.Extended, false); }
void Release(Key key) { KeyboardInterrupt(key.Code, key.Extended, true); }

void Type(Key key)
{
    Press(key);
    Release(key);
}

// Comparing texts makes a failure print in hexadecimal, where scan code and character can be read
// off; a plain uint8_t would be printed as a character.
std::string Hex(unsigned value)
{
    // Room for 0x, four digits and the terminating zero, with one byte to spare.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The word at the buffer's head, read through the BIOS data area as a program could.
uint16_t HeadWord()
{
    // The head is itself a word in the data area, low byte first, and holds the offset of the
    // oldest key in that same area. Call this only with a key waiting; with an empty buffer the
    // word found there is no key.
    uint16_t head = uint16_t(PeekBios(BufferHeadOffset) | PeekBios(BufferHeadOffset + 1) << 8);
    // Character in the low byte, scan code in the high one.
    return uint16_t(PeekBios(head) | PeekBios(uint16_t(head + 1)) << 8);
}

// What NextKey ends the process with; 0 when it returns.
int ExitCodeOfNextKey()
{
    // Break reaches the program as a ProgramExit thrown out of NextKey. Catching it here turns it
    // into a number to compare and keeps it from ending the test.
    try {
        NextKey();
    } catch (const ProgramExit& exit) {
        return exit.Code;
    }
    return 0;
}

class PcKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { StartTestPc(); }
};

// Free to use as a mark, because a stored word is not 0: keys without a character have 0 in the
// low byte only, such as Up with 0x4800.
constexpr uint16_t NoKey = 0;

struct TranslationCase {
    const char* Name;
    uint8_t Locks;          // LockFlags before the keys go down
    std::vector<Key> Held;  // pressed in order before the key, released after it in reverse
    Key Typed;
    uint16_t Expected;      // scan code << 8 | character, or NoKey
    // Applied with exclusive or, so the same InsertBit means switching on in one row and off in
    // another.
    uint8_t Toggled = 0;    // lock bits that the key changes
};

TEST_F(PcKeyboardTest, KeysGiveTheWordsOfThePcBios)
{
    // In 0x1E61 the key 0x1E gives a, 0x61. Ctrl keeps a letter's low five bits, so Ctrl c is 0x63
    // & 0x1F = 0x03. The high byte is not always the key's own code: Alt F1 gives 0x6800 and Ctrl
    // Left 0x7300, where the plain keys give 0x3B00 and 0x4B00. Caps Lock affects letters alone,
    // and Shift undoes it.
    const TranslationCase cases[] = {
        {"a", 0, {}, {0x1E}, 0x1E61},
        {"Shift a", 0, {LeftShift}, {0x1E}, 0x1E41},
        {"right Shift z", 0, {RightShift}, {0x2C}, 0x2C5A},
        {"Caps a", CapsLockBit, {}, {0x1E}, 0x1E41},
        {"Caps Shift a", CapsLockBit, {RightShift}, {0x1E}, 0x1E61},
        {"Caps 1", CapsLockBit, {}, {0x02}, 0x0231},
        {"Caps [", CapsLockBit, {}, {0x1A}, 0x1A5B},
        {"Caps Shift ;", CapsLockBit, {LeftShift}, {0x27}, 0x273A},
        {"Ctrl c", 0, {Ctrl}, {0x2E}, 0x2E03},
        {"Ctrl m", 0, {Ctrl}, {0x32}, 0x320D},
        {"Ctrl [", 0, {Ctrl}, {0x1A}, 0x1A1B},
        {"Ctrl \\", 0, {Ctrl}, {0x2B}, 0x2B1C},
        {"Ctrl ]", 0, {Ctrl}, {0x1B}, 0x1B1D},
        {"right Ctrl a", 0, {RightCtrl}, {0x1E}, 0x1E01},
        {"Ctrl Shift Caps c", CapsLockBit, {Ctrl, LeftShift}, {0x2E}, 0x2E03},
        {"1", 0, {}, {0x02}, 0x0231},
        {"0", 0, {}, {0x0B}, 0x0B30},
        {"Shift 1", 0, {LeftShift}, {0x02}, 0x0221},
        {"Shift 2", 0, {LeftShift}, {0x03}, 0x0340},
        {"Shift 6", 0, {LeftShift}, {0x07}, 0x075E},
        {"Shift =", 0, {RightShift}, {0x0D}, 0x0D2B},
        {"`", 0, {}, {0x29}, 0x2960},
        {"Ctrl 2", 0, {Ctrl}, {0x03}, 0x0300},
        {"Ctrl 6", 0, {Ctrl}, {0x07}, 0x071E},
        {"Ctrl -", 0, {Ctrl}, {0x0C}, 0x0C1F},
        {"Ctrl 1", 0, {Ctrl}, {0x02}, NoKey},
        {"Ctrl ;", 0, {Ctrl}, {0x27}, NoKey},
        {"Enter", 0, {}, {0x1C}, 0x1C0D},
        {"Ctrl Enter", 0, {Ctrl}, {0x1C}, 0x1C0A},
        {"Esc", 0, {}, {0x01}, 0x011B},
        {"Space", 0, {}, {0x39}, 0x3920},
        {"Shift Space", 0, {LeftShift}, {0x39}, 0x3920},
        {"Backspace", 0, {}, {0x0E}, 0x0E08},
        {"Ctrl Backspace", 0, {Ctrl}, {0x0E}, 0x0E7F},
        {"Tab", 0, {}, {0x0F}, 0x0F09},
        {"Shift Tab", 0, {LeftShift}, {0x0F}, 0x0F00},
        {"Up", 0, {}, {0x48, true}, 0x4800},
        {"Down", 0, {}, {0x50, true}, 0x5000},
        {"Left", 0, {}, {0x4B, true}, 0x4B00},
        {"Right", 0, {}, {0x4D, true}, 0x4D00},
        {"Home", 0, {}, {0x47, true}, 0x4700},
        {"End", 0, {}, {0x4F, true}, 0x4F00},
        {"PgUp", 0, {}, {0x49, true}, 0x4900},
        {"PgDn", 0, {}, {0x51, true}, 0x5100},
        {"Delete", 0, {}, {0x53, true}, 0x5300},
        {"Shift Up", 0, {LeftShift}, {0x48, true}, 0x4800},
        {"Num Lock Up", NumLockBit, {}, {0x48, true}, 0x4800},
        {"Ctrl Left", 0, {Ctrl}, {0x4B, true}, 0x7300},
        {"Ctrl Right", 0, {Ctrl}, {0x4D, true}, 0x7400},
        {"Ctrl End", 0, {Ctrl}, {0x4F, true}, 0x7500},
        {"Ctrl PgDn", 0, {Ctrl}, {0x51, true}, 0x7600},
        {"Ctrl Home", 0, {Ctrl}, {0x47, true}, 0x7700},
        {"Ctrl PgUp", 0, {Ctrl}, {0x49, true}, 0x8400},
        {"F1", 0, {}, {0x3B}, 0x3B00},
        {"Shift F1", 0, {LeftShift}, {0x3B}, 0x5400},
        {"Ctrl F1", 0, {Ctrl}, {0x3B}, 0x5E00},
        {"Alt F1", 0, {Alt}, {0x3B}, 0x6800},
        {"Alt F10", 0, {Alt}, {0x44}, 0x7100},
        {"F11", 0, {}, {0x57}, 0x8500},
        {"Shift F11", 0, {RightShift}, {0x57}, 0x8700},
        {"Ctrl F11", 0, {Ctrl}, {0x57}, 0x8900},
        {"Alt F11", 0, {Alt}, {0x57}, 0x8B00},
        {"F12", 0, {}, {0x58}, 0x8600},
        {"Shift F12", 0, {LeftShift}, {0x58}, 0x8800},
        {"Ctrl F12", 0, {RightCtrl}, {0x58}, 0x8A00},
        {"Alt F12", 0, {RightAlt}, {0x58}, 0x8C00},
        {"Alt a", 0, {Alt}, {0x1E}, 0x1E00},
        {"right Alt q", 0, {RightAlt}, {0x10}, 0x1000},
        {"Alt Shift Caps z", CapsLockBit, {Alt, LeftShift}, {0x2C}, 0x2C00},
        {"Ctrl Alt a", 0, {Ctrl, Alt}, {0x1E}, 0x1E00},
        {"Alt 1", 0, {Alt}, {0x02}, 0x7800},
        {"Alt 0", 0, {Alt}, {0x0B}, 0x8100},
        {"Alt -", 0, {Alt}, {0x0C}, 0x8200},
        {"Alt =", 0, {Alt}, {0x0D}, 0x8300},
        {"keypad 7", 0, {}, {0x47}, 0x4700},
        {"Num keypad 7", NumLockBit, {}, {0x47}, 0x4737},
        {"Num Shift keypad 7", NumLockBit, {LeftShift}, {0x47}, 0x4700},
        {"Shift keypad 7", 0, {RightShift}, {0x47}, 0x4737},
        {"Caps keypad 8", CapsLockBit, {}, {0x48}, 0x4800},
        {"Ctrl keypad 4", 0, {Ctrl}, {0x4B}, 0x7300},
        {"keypad .", 0, {}, {0x53}, 0x5300},
        {"Num keypad .", NumLockBit, {}, {0x53}, 0x532E},
        {"keypad 5", 0, {}, {0x4C}, NoKey},
        {"Num keypad 5", NumLockBit, {}, {0x4C}, 0x4C35},
        {"keypad Enter", 0, {}, {0x1C, true}, 0x1C0D},
        {"keypad /", NumLockBit, {}, {0x35, true}, 0x352F},
        {"keypad *", 0, {}, {0x37}, 0x372A},
        {"keypad -", 0, {}, {0x4A}, 0x4A2D},
        {"Num keypad -", NumLockBit, {}, {0x4A}, 0x4A2D},
        {"keypad +", 0, {}, {0x4E}, 0x4E2B},
        {"Insert", 0, {}, {0x52, true}, 0x5200, InsertBit},
        {"Insert back off", InsertBit, {}, {0x52, true}, 0x5200, InsertBit},
        {"Shift Insert", 0, {LeftShift}, {0x52, true}, 0x5200, InsertBit},
        {"keypad Ins", 0, {}, {0x52}, 0x5200, InsertBit},
        {"Num keypad 0", NumLockBit, {}, {0x52}, 0x5230},
        {"Ctrl Insert", 0, {Ctrl}, {0x52, true}, 0x9200},
        {"Print Screen", 0, {}, {0x37, true}, NoKey},
        {"Shift Print Screen", 0, {LeftShift}, {0x37, true}, NoKey},
        {"Shift alone", 0, {}, LeftShift, NoKey},
        {"Ctrl Alt alone", 0, {Ctrl}, RightAlt, NoKey},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fixture has started the PC just once for the whole table. Without a fresh start,
        // flags and keys of one row would show up in the next.
        StartTestPc();
        SetLockFlags(c.Locks);
        for (Key key : c.Held)
            Press(key);
        Type(c.Typed);
        for (auto key = c.Held.rbegin(); key != c.Held.rend(); ++key)
            Release(*key);
        // Read after all keys are up, so bits of held shift keys must be gone. For the row that
        // begins with InsertBit, InsertBit ^ InsertBit leaves 0.
        EXPECT_EQ(Hex(ReadLockFlags()), Hex(c.Locks ^ c.Toggled));
        // For these rows the empty buffer is the whole result, and there is no word to look at.
        if (c.Expected == NoKey) {
            EXPECT_FALSE(KeyWaiting());
            continue;
        }
        // An ASSERT, because the lines below take a key that has to be there. A failure leaves the
        // whole test, so later rows are not run.
        ASSERT_TRUE(KeyWaiting());
        EXPECT_EQ(Hex(HeadWord()), Hex(c.Expected));
        // NextKey gives a character at once, but for a word with character 0 it gives 0 first and
        // the scan code on the next call. Up, 0x4800, arrives as 0 and then 0x48.
        uint8_t character = NextKey();
        EXPECT_EQ(Hex(character), Hex(c.Expected & 0xFF));
        if (character == 0) {
            EXPECT_EQ(Hex(NextKey()), Hex(c.Expected >> 8));
        }
        // One press is one key: neither the releases nor the held keys may have stored anything.
        EXPECT_FALSE(KeyWaiting());
    }
}

TEST_F(PcKeyboardTest, LockKeysToggleOncePerPressAndStoreNothing)
{
    const std::pair<Key, uint8_t> locks[] = {{{0x46}, ScrollLockBit}, {{0x45}, NumLockBit}, {{0x3A}, CapsLockBit}};
    for (auto [key, bit] : locks) {
        SCOPED_TRACE(Hex(key.Code));
        StartTestPc();
        // The other three toggles are on from the start, so a key that disturbs them is noticed.
        // Num Lock is 0x20 in the BIOS flags, which makes this 0xF0 & ~0x20 = 0xD0.
        const uint8_t others = uint8_t(0xF0 & ~bit);
        SetLockFlags(others);
        Press(key);
        EXPECT_EQ(ReadLockFlags(), others | bit);
        // The typematic repeats a held key's make code.
        Press(key);
        EXPECT_EQ(ReadLockFlags(), others | bit);
        Release(key);
        EXPECT_EQ(ReadLockFlags(), others | bit);
        // The release in between is what makes this a new press, so the bit goes off again.
        Type(key);
        EXPECT_EQ(ReadLockFlags(), others);
        // With Ctrl held it is still the lock key; Ctrl+Scroll Lock is not Break here.
        Press(Ctrl);
        Type(key);
        Release(Ctrl);
        // Ctrl is up by now, so its own bit 0x04 is not in the flags.
        EXPECT_EQ(ReadLockFlags(), others | bit);
        EXPECT_FALSE(KeyWaiting());
    }
}

TEST_F(PcKeyboardTest, HeldInsertTogglesOnceAndGivesOneKey)
{
    constexpr Key insert{0x52, true};
    // Three makes without a release are one press held down. Only the first toggles and stores a
    // key; otherwise the buffer would fill with Insert.
    Press(insert);
    Press(insert);
    Press(insert);
    EXPECT_EQ(ReadLockFlags(), InsertBit);
    Release(insert);
    Type(insert);
    EXPECT_EQ(ReadLockFlags(), 0);
    std::vector<uint8_t> codes;
    while (KeyWaiting())
        codes.push_back(NextKey());
    // Two real presses give two keys, each read as 0 and then scan code 0x52.
    EXPECT_EQ(codes, (std::vector<uint8_t>{0, 0x52, 0, 0x52}));
}

TEST_F(PcKeyboardTest, ShiftCtrlAndAltOnlySetTheirBitsWhileHeld)
{
    const std::pair<Key, uint8_t> shifts[] = {{LeftShift, 0x02}, {RightShift, 0x01}, {Ctrl, 0x04},
                                              {RightCtrl, 0x04}, {Alt, 0x08}, {RightAlt, 0x08}};
    for (auto [key, bit] : shifts) {
        SCOPED_TRACE(Hex(key.Code) + (key.Extended ? " E0" : ""));
        StartTestPc();
        SetLockFlags(NumLockBit | ScrollLockBit);
        // The second press is the typematic's repeat. Shift bits follow the key's state, so it
        // must leave the bit set where a toggle would clear it.
        Press(key);
        Press(key);
        // The whole byte is compared, which also shows that the lock bits set beforehand stay as
        // they are.
        EXPECT_EQ(ReadLockFlags(), NumLockBit | ScrollLockBit | bit);
        Release(key);
        EXPECT_EQ(ReadLockFlags(), NumLockBit | ScrollLockBit);
        EXPECT_FALSE(KeyWaiting());
    }
}

TEST_F(PcKeyboardTest, EitherCtrlOrAltKeepsItsBitUntilBothAreUp)
{
    const std::pair<Key, Key> pairs[] = {{Ctrl, RightCtrl}, {RightCtrl, Ctrl}, {Alt, RightAlt}, {RightAlt, Alt}};
    for (auto [first, second] : pairs) {
        SCOPED_TRACE(Hex(first.Code) + (first.Extended ? " E0 first" : " first"));
        StartTestPc();
        Press(first);
        Press(second);
        // The two keys share one bit, so clearing it on this release would be wrong while the
        // second is still down. The PC has to remember each key separately.
        Release(first);
        Type({0x1E});
        // Left and right have the same code, so the code alone tells a Ctrl pair from an Alt pair.
        const uint8_t bit = first.Code == Ctrl.Code ? 0x04 : 0x08;
        EXPECT_EQ(ReadLockFlags(), bit);
        // The a typed with just the second key down must still be translated as Ctrl a or Alt a,
        // so the flag and the translation agree.
        EXPECT_EQ(Hex(HeadWord()), Hex(bit == 0x04 ? 0x1E01 : 0x1E00));
        Release(second);
        EXPECT_EQ(ReadLockFlags(), 0);
    }
    // The two Shift keys have a bit each.
    StartTestPc();
    // Here the bits add up, 0x02 | 0x01 = 0x03, and each release clears its own.
    Press(LeftShift);
    Press(RightShift);
    EXPECT_EQ(ReadLockFlags(), 0x03);
    Release(LeftShift);
    EXPECT_EQ(ReadLockFlags(), 0x01);
}

TEST_F(PcKeyboardTest, KeyboardsOwnShiftCodesAroundGrayKeysAreNoShift)
{
    // What some keyboards send for Insert while Num Lock is on: E0 2A, E0 52, E0 D2, E0 AA.
    Press({0x2A, true});
    // Code 0x2A is the left Shift only without the prefix. With it the code must change nothing,
    // neither here nor on its release.
    EXPECT_EQ(ReadLockFlags(), 0);
    Type({0x52, true});
    Release({0x2A, true});
    // Now a real Shift is down while the prefixed codes come and go. Their release must not clear
    // its bit, so 0x02 is still there beside the InsertBit from above.
    Press(LeftShift);
    Press({0x36, true});
    Release({0x36, true});
    EXPECT_EQ(ReadLockFlags(), InsertBit | 0x02);
    Release(LeftShift);
    // A small a at the end shows that no Shift was left behind by any of these codes.
    Type({0x1E});
    ASSERT_TRUE(KeyWaiting());
    EXPECT_EQ(NextKey(), 0);
    EXPECT_EQ(NextKey(), 0x52);
    EXPECT_EQ(NextKey(), 'a');
}

TEST_F(PcKeyboardTest, CtrlPauseIsBreak)
{
    // A key is already waiting when Break comes. NextKey must end the program all the same instead
    // of handing out the a.
    Type({0x1E});
    Press(RightCtrl);
    Type(Pause);
    Release(RightCtrl);
    EXPECT_EQ(ExitCodeOfNextKey(), 255);
    EXPECT_EQ(Pc.Output, "^C\n");
}

TEST_F(PcKeyboardTest, PauseHoldsUntilTheNextKeyWhichIsConsumed)
{
    // Without Ctrl the key starts a hold and stores nothing. PcPaused can be asked during it;
    // KeyWaiting would itself wait for the hold to end, so it is called only afterwards.
    Type(Pause);
    EXPECT_TRUE(PcPaused());
    // Pause again, the shift keys and the lock keys do not end the hold; the lock keys toggle.
    Type(Pause);
    Type(LeftShift);
    Type({0x45});
    EXPECT_TRUE(PcPaused());
    EXPECT_EQ(Hex(ReadLockFlags()), Hex(NumLockBit));
    Type({0x1E});
    EXPECT_FALSE(PcPaused());
    EXPECT_FALSE(KeyWaiting()) << "the key that ends the hold is consumed";
    // The first key after the hold goes to the buffer as usual. Getting b rather than a confirms
    // that the a was swallowed.
    Type({0x30});
    EXPECT_EQ(NextKey(), 'b');

    // Break while held ends the hold and breaks: a paused program can always be stopped.
    Type(Pause);
    // Ctrl going down does not end the hold, as with the other shift keys. It only makes the Pause
    // that follows a Break.
    Press(Ctrl);
    Type(Pause);
    Release(Ctrl);
    EXPECT_FALSE(PcPaused());
    EXPECT_EQ(ExitCodeOfNextKey(), 255);
    EXPECT_EQ(Pc.Output, "^C\n");
}

TEST_F(PcKeyboardTest, TheCpuStandsStillWhileHeldAndSleepsMeanwhile)
{
    // Each access of the BIOS data area, a port or the console holds until the key comes.
    const std::pair<const char*, void (*)()> accesses[] = {
        {"BIOS read", [] { PeekBios(LockFlagsOffset); }},
        {"key test", [] { KeyWaiting(); }},
        {"port write", [] { PortOut(DacWriteIndexPort, 0); }},
        {"port read", [] { PortIn(InputStatusPort); }},
        {"console", [] { WriteText("x"); }},
    };
    for (auto [name, access] : accesses) {
        SCOPED_TRACE(name);
        StartTestPc();
        // The hold begins before the access, which then cannot return until a key ends it.
        Type(Pause);
        // Nothing else runs while the access waits, so the key has to come from inside its
        // polling. At poll 50 this types the a; without it the test would hang.
        Pc.OnPoll = [](uint64_t poll) {
            if (poll == 50)
                Type({0x1E});
        };
        access();
        EXPECT_FALSE(PcPaused());
        // A lower bound, so an access that polls again after the hold is fine too.
        EXPECT_GE(Pc.Polls, 51u);
        // One millisecond's sleep per look, no busy loop.
        EXPECT_GE(Pc.Sleeps.size(), 50u);
        for (uint64_t sleep : Pc.Sleeps)
            EXPECT_EQ(sleep, 1'000'000u);
        // The key that ended the hold is consumed here as well, whichever kind of access was
        // waiting.
        EXPECT_FALSE(KeyWaiting());
    }
}

TEST_F(PcKeyboardTest, TypedKeysFillTheBufferToFifteen)
{
    // Sixteen keys, q to p and then a to h, one more than the buffer keeps. It has sixteen slots,
    // but one stays free because a head equal to the tail means empty.
    const uint8_t row[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
    for (uint8_t code : row)
        Type({code});
    std::string typed;
    while (KeyWaiting())
        typed += char(NextKey());
    // The h is missing: a full buffer drops the newest key and keeps the older ones in order. Each
    // of these keys has a character, so one NextKey per key is enough.
    EXPECT_EQ(typed, "qwertyuiopasdfg");
}

} // namespace
