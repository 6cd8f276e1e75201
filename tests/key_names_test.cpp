/*
 * Checks that a key name means one scan code and one extended flag wherever it is read. The table
 * behind FindPcKey and PcKeyNames is what the other answers are held against: ParseKeyName for
 * scripts, ResolveLockKey for the window, whose SDL code SdlScancodeToPc turns back into a PC
 * code, and CheckTerminalSettings, which answers with an error text or with nothing. A table of
 * lock key names then holds the window and the terminal to the same wording when the window says a
 * key cannot stand in.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cctype>
#include <span>
#include <string>
#include <string_view>

#include "platform/pc/key_names.h"
#include "platform/pc/scan_codes.h"
#include "platform/script/script.h"
#include "platform/terminal/terminal.h"
#include "platform/window/lock_keys.h"
#include "platform/window/sdl_scancodes.h"

namespace {

// Scan and Extended are compared only when Known is true; the zeros in the other rows are filler.
struct NameCase {
    const char* Name;
    bool Known;
    uint8_t Scan;
    bool Extended;
};

TEST(KeyNames, NamesInAnyCaseGiveTheirKey)
{
    // A name has to match as a whole: 'Esc ' with its trailing blank and 'PageUp2' find nothing,
    // though both begin with a known name. 'Shift' gives the left key, and 'none' is no entry of
    // the table.
    const NameCase cases[] = {
        {"Esc", true, EscCode, false},       {"ESCAPE", true, EscCode, false},     {"enter", true, EnterCode, false},
        {"Return", true, EnterCode, false},  {"sPaCe", true, SpaceCode, false},    {"TAB", true, TabCode, false},
        {"pgup", true, PageUpCode, true},    {"PageUp", true, PageUpCode, true},   {"PGDN", true, PageDownCode, true},
        {"ins", true, InsertCode, true},     {"Del", true, DeleteCode, true},      {"f1", true, F1Code, false},
        {"F10", true, F10Code, false},       {"f12", true, F12Code, false},        {"Shift", true, LeftShiftCode, false},
        {"pause", true, PauseCode, true},    {"", false, 0, false},                {"none", false, 0, false},
        {"F13", false, 0, false},            {"Esc ", false, 0, false},            {"PageUp2", false, 0, false},
        {"Menu", false, 0, false},           {"Right Ctrl", false, 0, false},      {"a", false, 0, false},
        {"\xC3\x89SC", false, 0, false},
    };
    for (const NameCase& c : cases) {
        const NamedKey* key = FindPcKey(c.Name);
        ASSERT_EQ(key != nullptr, c.Known) << c.Name;
        if (key) {
            EXPECT_EQ(key->Scan, c.Scan) << c.Name;
            EXPECT_EQ(key->Extended, c.Extended) << c.Name;
            // The entry must carry the name asked for, apart from case. An entry for another name
            // of the same key would have the right codes and still fail here.
            EXPECT_TRUE(SameKeyName(key->Name, c.Name)) << c.Name;
        }
    }
}

TEST(KeyNames, NoneIsNoKeyInAnyCase)
{
    // The empty name means no key too, while a blank before or after the word makes it a different
    // name.
    for (const char* name : {"", "none", "None", "NONE", "nOnE"})
        EXPECT_TRUE(NamesNoKey(name)) << name;
    for (const char* name : {"no", "nonee", " none", "none ", "n0ne", "F7"})
        EXPECT_FALSE(NamesNoKey(name)) << name;
}

// The keys a terminal can stand in with, by every name the table gives them.
bool TerminalStandIn(const NamedKey& key)
{
    // A scan code alone does not settle the key: the gray keys share theirs with the numeric
    // keypad, so the extended flag picks which of the two lists is searched.
    constexpr uint8_t Plain[] = {F1Code, F2Code, F3Code, F4Code, F5Code,  F6Code,  F7Code,
                                 F8Code, F9Code, F10Code, F11Code, F12Code, TabCode, BackspaceCode};
    constexpr uint8_t Gray[] = {InsertCode, DeleteCode, HomeCode, EndCode, PageUpCode, PageDownCode};
    // The two arrays differ in length and therefore in type; as spans, both arms of the choice
    // have one type.
    for (uint8_t scan : key.Extended ? std::span<const uint8_t>(Gray) : std::span<const uint8_t>(Plain))
        if (key.Scan == scan)
            return true;
    return false;
}

std::string InCase(std::string_view name, bool upper)
{
    std::string text(name);
    // toupper and tolower need a value in the range of unsigned char, and a plain char may be
    // negative.
    for (char& c : text)
        c = char(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One name, one key, in any case: the script's, the window's and, for the keys it takes, the
// terminal's.
TEST(KeyNames, EveryNameIsTheSameKeyInEveryBackend)
{
    // Counts names, not keys: a key with two names in the table adds two.
    int standIns = 0;
    for (const NamedKey& key : PcKeyNames()) {
        for (const std::string& name : {std::string(key.Name), InCase(key.Name, true), InCase(key.Name, false)}) {
            KeyChord chord;
            ASSERT_TRUE(ParseKeyName(name, chord)) << name;
            EXPECT_EQ(chord, (KeyChord{key.Scan, key.Extended, 0})) << name;

            // Filled by ResolveLockKey and then converted back, so that the window's answer can be
            // compared with the table in PC terms.
            SDL_Scancode host = SDL_SCANCODE_UNKNOWN;
            std::string error = ResolveLockKey(name, host);
            if (error.empty()) {
                uint8_t scan = 0;
                bool extended = false;
                ASSERT_TRUE(SdlScancodeToPc(host, scan, extended)) << name;
                EXPECT_EQ(scan, key.Scan) << name;
                EXPECT_EQ(extended, key.Extended) << name;
            } else {
                // Only a key the window needs as it is may be refused, never for want of a name.
                EXPECT_NE(error.find("cannot stand in"), std::string::npos) << error;
            }

            // The other lock key is set to none, so the answer depends on this name alone. An
            // empty answer means the name was taken.
            std::string terminalError = CheckTerminalSettings({name, "none"});
            EXPECT_EQ(terminalError.empty(), TerminalStandIn(key)) << name << ": " << terminalError;
        }
        // Added once per table entry, outside the loop over the three spellings.
        standIns += TerminalStandIn(key);
    }
    // F1 to F12, Tab, Backspace, Home and End under one name each; Insert, Delete, PageUp and
    // PageDown under two.
    EXPECT_EQ(standIns, 24);
}

// A row judges one name in both backends. WindowRefused need only be a part of the message, and it
// also decides which refusal is expected from the terminal when Terminal is false.
struct LockKeyCase {
    const char* Name;
    SDL_Scancode Window;       // SDL_SCANCODE_UNKNOWN with Refused empty: no key
    const char* WindowRefused; // what the window's message says; empty: taken
    bool Terminal;             // whether the terminal takes it
};

TEST(KeyNames, LockKeysTakeOneVocabularyInTheWindowAndTheTerminal)
{
    const LockKeyCase cases[] = {
        {"F11", SDL_SCANCODE_F11, "", true},
        {"f8", SDL_SCANCODE_F8, "", true},
        {"PgUp", SDL_SCANCODE_PAGEUP, "", true},
        {"pagedown", SDL_SCANCODE_PAGEDOWN, "", true},
        {"Ins", SDL_SCANCODE_INSERT, "", true},
        {"backspace", SDL_SCANCODE_BACKSPACE, "", true},
        {"none", SDL_SCANCODE_UNKNOWN, "", true},
        {"NONE", SDL_SCANCODE_UNKNOWN, "", true},
        {"", SDL_SCANCODE_UNKNOWN, "", true},
        // The window takes more keys than the terminal, under SDL's names beyond the PC's.
        {"Esc", SDL_SCANCODE_ESCAPE, "", false},
        {"space", SDL_SCANCODE_SPACE, "", false},
        {"Menu", SDL_SCANCODE_MENU, "", false},
        {"Keypad 5", SDL_SCANCODE_KP_5, "", false},
        {"Enter", SDL_SCANCODE_UNKNOWN, "'Enter' cannot stand in", false},
        {"Return", SDL_SCANCODE_UNKNOWN, "'Return' cannot stand in", false},
        {"Ctrl", SDL_SCANCODE_UNKNOWN, "'Ctrl' cannot stand in", false},
        {"Right Ctrl", SDL_SCANCODE_UNKNOWN, "'Right Ctrl' cannot stand in", false},
        {"Pause", SDL_SCANCODE_UNKNOWN, "'Pause' cannot stand in", false},
        // The keys a user may mean under X's or SDL's names: both backends say which and why.
        {"KP_Enter", SDL_SCANCODE_UNKNOWN, "'KP_Enter' cannot stand in for a lock key: it is Keypad Enter", false},
        {"Keypad Enter", SDL_SCANCODE_UNKNOWN, "'Keypad Enter' cannot stand in for a lock key: it is Keypad", false},
        {"Print", SDL_SCANCODE_UNKNOWN, "'Print' cannot stand in for a lock key: Print Screen saves", false},
        {"PrtSc", SDL_SCANCODE_UNKNOWN, "'PrtSc' cannot stand in for a lock key: Print Screen saves", false},
        {"Control_L", SDL_SCANCODE_UNKNOWN, "'Control_L' cannot stand in for a lock key: the programs read", false},
        {"Num_Lock", SDL_SCANCODE_UNKNOWN, "'Num_Lock' cannot stand in for a lock key: it is a lock key", false},
        {"enter", SDL_SCANCODE_UNKNOWN, "'enter' cannot stand in for a lock key: the programs need Enter", false},
        {"NoSuchKey", SDL_SCANCODE_UNKNOWN, "unknown key 'NoSuchKey'", false},
        {"F13", SDL_SCANCODE_F13, "", false},
        {"nonee", SDL_SCANCODE_UNKNOWN, "unknown key 'nonee'", false},
    };
    for (const LockKeyCase& c : cases) {
        // Starts at a real key that no row expects, so a refused name or none has to set it to
        // unknown; a value left untouched fails the next check.
        SDL_Scancode host = SDL_SCANCODE_F1;
        std::string error = ResolveLockKey(c.Name, host);
        EXPECT_EQ(host, c.Window) << c.Name;
        // An empty text needs its own branch, since searching for an empty text succeeds in any
        // message.
        if (*c.WindowRefused == '\0')
            EXPECT_EQ(error, "") << c.Name;
        else
            EXPECT_NE(error.find(c.WindowRefused), std::string::npos) << c.Name << ": " << error;

        std::string terminalError = CheckTerminalSettings({c.Name, "none"});
        if (c.Terminal) {
            EXPECT_EQ(terminalError, "") << c.Name;
        } else if (std::string_view(c.WindowRefused).find("cannot stand in") != std::string_view::npos) {
            // A key the window will not give up is refused by the terminal in the same words, as
            // with 'Enter' cannot stand in.
            EXPECT_NE(terminalError.find(c.WindowRefused), std::string::npos) << c.Name << ": " << terminalError;
        } else {
            // Reached by names only the window takes, such as Menu, and by names neither takes:
            // for NoSuchKey the window says unknown key, the terminal that it knows no such key.
            EXPECT_NE(terminalError.find("the terminal knows no key '" + std::string(c.Name) + "'"), std::string::npos)
                << c.Name << ": " << terminalError;
        }
    }
}

// Two names of one key are one key: it cannot stand in for both lock keys.
TEST(KeyNames, TwoNamesOfOneKeyAreOneStandIn)
{
    EXPECT_NE(CheckTerminalSettings({"Ins", "insert"}).find("both"), std::string::npos);
    EXPECT_NE(CheckTerminalSettings({"PgDn", "PageDown"}).find("both"), std::string::npos);
    // These are two different keys, so the pair is accepted.
    EXPECT_EQ(CheckTerminalSettings({"PgUp", "PgDn"}), "");
}

} // namespace
