#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/png/indexed_png.h"
#include "platform/headless/script.h"

namespace {

using enum ScriptAction;

ScriptEvent Event(uint64_t frame, ScriptAction action, KeyChord chord, int line)
{
    return {frame, action, chord, line};
}

struct ParseCase {
    const char* Text;
    std::vector<ScriptEvent> Events;
};

TEST(ScriptParse, GoodScripts)
{
    const ParseCase cases[] = {
        {"", {}},
        {" ; \n\n# only a comment\n", {}},
        {"700 key Esc", {Event(700, Key, {0x01, false, 0}, 1)}},
        {"  70   NUM-LOCK ;140\tkey   esc ; ",
         {Event(70, NumLock, {0x45, false, 0}, 1), Event(140, Key, {0x01, false, 0}, 1)}},
        {"# frames 10 to 30\n10 scroll-lock # Scroll Lock on\n\n20 Caps-Lock\r\n30 insert",
         {Event(10, ScrollLock, {0x46, false, 0}, 2), Event(20, CapsLock, {0x3A, false, 0}, 4),
          Event(30, Insert, {0x52, true, 0}, 5)}},
        {"5 ctrl-break", {Event(5, CtrlBreak, {0x46, true, CtrlModifier}, 1)}},
        {"5 pause; 6 key Pause",
         {Event(5, Pause, {0x46, true, 0}, 1), Event(6, Key, {0x46, true, 0}, 1)}},
        {"0 capture; 3 Capture", {Event(0, Capture, {}, 1), Event(3, Capture, {}, 1)}},
        // Out of order: sorted by frame, and events of one frame keep the order written.
        {"20 key a; 10 key b\n20 key c",
         {Event(10, Key, {0x30, false, 0}, 1), Event(20, Key, {0x1E, false, 0}, 1),
          Event(20, Key, {0x2E, false, 0}, 2)}},
        {"100000000 key a", {Event(100'000'000, Key, {0x1E, false, 0}, 1)}},
        {"007 key 7", {Event(7, Key, {0x08, false, 0}, 1)}},
    };
    for (const ParseCase& c : cases) {
        ScriptParse parsed = ParseScript(c.Text);
        EXPECT_EQ(parsed.Error, "") << c.Text;
        EXPECT_EQ(parsed.Events, c.Events) << c.Text;
    }
}

struct ErrorCase {
    const char* Text;
    const char* Error;  // how the message begins
};

TEST(ScriptParse, BadScriptsNameTheLineAndTheFault)
{
    const ErrorCase cases[] = {
        {"10 foo", "line 1: unknown action 'foo' (use key NAME, num-lock, scroll-lock, caps-lock, insert, "
                   "pause, ctrl-break or capture)"},
        {"10 key a\n\n  20 key  ", "line 3: key needs a key name, as in 'key Esc'"},
        {"10 key a; 20 bar", "line 1: unknown action 'bar'"},
        {"x key a", "line 1: 'x' is not a frame number"},
        {"-5 key a", "line 1: '-5' is not a frame number"},
        {"+5 key a", "line 1: '+5' is not a frame number"},
        {"5x key a", "line 1: '5x' is not a frame number"},
        {"key a", "line 1: 'key' is not a frame number"},
        {"10", "line 1: frame 10 has no action"},
        {"10 key a b", "line 1: unexpected 'b' after the key name"},
        {"10 num-lock on", "line 1: num-lock takes no argument, found 'on'"},
        {"10 capture 3", "line 1: capture takes no argument, found '3'"},
        {"10 key Foo", "line 1: unknown key 'Foo' (use a character of the US layout such as a, 1 or /, or one "
                       "of Esc Escape Enter"},
        {"100000001 key a", "line 1: frame 100000001 is beyond the last frame 100000000"},
        {"99999999999999999999999 key a", "line 1: frame 99999999999999999999999 is beyond"},
    };
    for (const ErrorCase& c : cases) {
        ScriptParse parsed = ParseScript(c.Text);
        EXPECT_TRUE(parsed.Error.starts_with(c.Error)) << c.Text << "\n  gave: " << parsed.Error;
        EXPECT_TRUE(parsed.Events.empty()) << c.Text;
    }
}

struct KeyCase {
    const char* Name;
    KeyChord Chord;
};

TEST(ScriptKeys, AnUnknownKeyListsNamesThatAreKnown)
{
    std::string error = ParseScript("10 key Break").Error;
    size_t begin = error.find("one of ");
    size_t end = error.find(", each perhaps");
    ASSERT_NE(begin, std::string::npos) << error;
    ASSERT_NE(end, std::string::npos) << error;
    std::string names = error.substr(begin + 7, end - begin - 7) + " ";
    int count = 0;
    for (size_t at = 0, blank; (blank = names.find(' ', at)) != std::string::npos; at = blank + 1, ++count) {
        KeyChord chord;
        EXPECT_TRUE(ParseKeyName(names.substr(at, blank - at), chord)) << names.substr(at, blank - at);
    }
    EXPECT_GE(count, 38) << names;
    EXPECT_NE(names.find(" Pause "), std::string::npos) << names;
}

TEST(ScriptKeys, NamesGiveSetOneScanCodes)
{
    const KeyCase cases[] = {
        {"Esc", {0x01, false, 0}},        {"ENTER", {0x1C, false, 0}},     {"space", {0x39, false, 0}},
        {"Tab", {0x0F, false, 0}},        {"Backspace", {0x0E, false, 0}}, {"Semicolon", {0x27, false, 0}},
        {"Up", {0x48, true, 0}},          {"Down", {0x50, true, 0}},       {"Left", {0x4B, true, 0}},
        {"Right", {0x4D, true, 0}},       {"Home", {0x47, true, 0}},       {"End", {0x4F, true, 0}},
        {"PgUp", {0x49, true, 0}},        {"PgDn", {0x51, true, 0}},       {"Insert", {0x52, true, 0}},
        {"Delete", {0x53, true, 0}},      {"F1", {0x3B, false, 0}},        {"f10", {0x44, false, 0}},
        {"F11", {0x57, false, 0}},        {"F12", {0x58, false, 0}},       {"a", {0x1E, false, 0}},
        {"A", {0x1E, false, 0}},          {"q", {0x10, false, 0}},         {"m", {0x32, false, 0}},
        {"1", {0x02, false, 0}},          {"0", {0x0B, false, 0}},         {"-", {0x0C, false, 0}},
        {"=", {0x0D, false, 0}},          {"[", {0x1A, false, 0}},         {"]", {0x1B, false, 0}},
        {"'", {0x28, false, 0}},          {"`", {0x29, false, 0}},         {"\\", {0x2B, false, 0}},
        {",", {0x33, false, 0}},          {".", {0x34, false, 0}},         {"/", {0x35, false, 0}},
        {"!", {0x02, false, ShiftModifier}}, {"+", {0x0D, false, ShiftModifier}},
        {"?", {0x35, false, ShiftModifier}}, {":", {0x27, false, ShiftModifier}},
        {"\"", {0x28, false, ShiftModifier}}, {"~", {0x29, false, ShiftModifier}},
        {"Ctrl+C", {0x2E, false, CtrlModifier}}, {"alt+d", {0x20, false, AltModifier}},
        {"Shift+A", {0x1E, false, ShiftModifier}}, {"Alt+1", {0x02, false, AltModifier}},
        {"Ctrl+Alt+Delete", {0x53, true, CtrlModifier | AltModifier}},
        {"Ctrl++", {0x0D, false, CtrlModifier | ShiftModifier}}, {"Ctrl", {0x1D, false, 0}},
    };
    for (const KeyCase& c : cases) {
        KeyChord chord;
        EXPECT_TRUE(ParseKeyName(c.Name, chord)) << c.Name;
        EXPECT_EQ(chord, c.Chord) << c.Name;
    }
    for (const char* unknown : {"Foo", "Ctrl+", "F13", "F0", "Ctrl+Foo", "Hyper+a", "ab", "\xC3\xA9"}) {
        KeyChord chord;
        EXPECT_FALSE(ParseKeyName(unknown, chord)) << unknown;
    }
}

struct StrokeCase {
    const char* Text;
    std::vector<KeyStroke> Strokes;
};

TEST(ScriptKeys, EventsPressModifiersAroundTheKey)
{
    const StrokeCase cases[] = {
        {"1 key a", {{0x1E, false, false}, {0x1E, false, true}}},
        {"1 key Up", {{0x48, true, false}, {0x48, true, true}}},
        {"1 num-lock", {{0x45, false, false}, {0x45, false, true}}},
        {"1 scroll-lock", {{0x46, false, false}, {0x46, false, true}}},
        {"1 caps-lock", {{0x3A, false, false}, {0x3A, false, true}}},
        {"1 insert", {{0x52, true, false}, {0x52, true, true}}},
        {"1 ctrl-break", {{0x1D, false, false}, {0x46, true, false}, {0x46, true, true}, {0x1D, false, true}}},
        {"1 key Shift+Alt+Ctrl+x",
         {{0x1D, false, false}, {0x38, false, false}, {0x2A, false, false}, {0x2D, false, false},
          {0x2D, false, true}, {0x2A, false, true}, {0x38, false, true}, {0x1D, false, true}}},
        {"1 capture", {}},
    };
    for (const StrokeCase& c : cases) {
        ScriptParse parsed = ParseScript(c.Text);
        ASSERT_EQ(parsed.Events.size(), 1u) << c.Text;
        EXPECT_EQ(EventStrokes(parsed.Events[0]), c.Strokes) << c.Text;
    }
}

// The window's screenshots ask for the pixel shape; the headless captures do not.
TEST(IndexedPng, PixelAspectChunkOnlyWhenAsked)
{
    std::vector<uint8_t> pixels(64000, 7);
    std::vector<uint8_t> dac(768, 63);
    std::string folder = testing::TempDir();
    const std::string pHYs("pHYs\0\0\0\x06\0\0\0\x05\0", 13);
    for (bool aspect : {false, true}) {
        std::string path = folder + "/aspect.png";
        std::string error;
        ASSERT_EQ(WriteIndexedPng(path.c_str(), pixels.data(), dac.data(), error, aspect), PngWrite::Written) << error;
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(pHYs) != std::string::npos, aspect);
        EXPECT_EQ(bytes.find("pHYs") != std::string::npos, aspect);
        std::remove(path.c_str());
    }
}

TEST(IndexedPng, FailureNamesTheFile)
{
    std::vector<uint8_t> pixels(64000, 0);
    std::vector<uint8_t> dac(768, 0);
    std::string path = testing::TempDir() + "/no-such-folder/frame.png";
    std::string error;
    EXPECT_EQ(WriteIndexedPng(path.c_str(), pixels.data(), dac.data(), error, false), PngWrite::Failed);
    EXPECT_NE(error.find("no-such-folder/frame.png"), std::string::npos) << error;
}

TEST(IndexedPng, AFileAlreadyThereIsKept)
{
    std::vector<uint8_t> pixels(64000, 0);
    std::vector<uint8_t> dac(768, 0);
    std::string folder = testing::TempDir() + "/kept";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::string path = folder + "/frame.png";
    std::ofstream(path) << "mine";
    std::string error;
    EXPECT_EQ(WriteIndexedPng(path.c_str(), pixels.data(), dac.data(), error, false), PngWrite::NameTaken);
    EXPECT_NE(error.find("frame.png is already there"), std::string::npos) << error;
    std::ifstream file(path);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "mine");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

} // namespace
