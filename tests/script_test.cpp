/*
 * Checks the path of an input script from its text to the moments when its events reach a backend.
 * ParseScript turns text into events sorted by frame, ParseKeyName reads the key names in them,
 * AddDefaultEnding may append an Esc, and EventStrokes expands an event into presses and releases.
 * The clock tests pass parsed events to StartScriptClock and then move the clock with
 * AdvanceScriptTo, which calls handlers that write to the global Backend log. That log records the
 * clock's time at each call, so both order and timing can be compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/frame_clock.h"
#include "platform/script/script.h"
#include "platform/script/script_clock.h"

namespace {

using enum ScriptAction;

// Builds an expected event. The line is the one in the script's text where the event was written,
// counted from 1; an added default ending carries 0.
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
        {"10 record-start\n20 RECORD-STOP; 30 record-start",
         {Event(10, RecordStart, {}, 1), Event(20, RecordStop, {}, 2), Event(30, RecordStart, {}, 2)}},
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
    // The texts are beginnings, so a row can stop before a long list of names. The 23-digit frame
    // does not fit in 64 bits and must still be reported as too large, with its digits as written,
    // not wrapped to a small number.
    const ErrorCase cases[] = {
        {"10 foo", "line 1: unknown action 'foo' (use key NAME, num-lock, scroll-lock, caps-lock, insert, "
                   "pause, ctrl-break, capture, record-start or record-stop)"},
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
        {"10 record-start now", "line 1: record-start takes no argument, found 'now'"},
        {"10 record", "line 1: unknown action 'record'"},
        {"10 key Foo", "line 1: unknown key 'Foo' (use a character of the US layout such as a, 1 or /, or one "
                       "of Esc Escape Enter"},
        {"100000001 key a", "line 1: frame 100000001 is beyond the last frame 100000000"},
        {"99999999999999999999999 key a", "line 1: frame 99999999999999999999999 is beyond"},
    };
    for (const ErrorCase& c : cases) {
        ScriptParse parsed = ParseScript(c.Text);
        EXPECT_TRUE(parsed.Error.starts_with(c.Error)) << c.Text << "\n  gave: " << parsed.Error;
        // One fault discards the whole script: in "10 key a; 20 bar" the good first event is not
        // returned either.
        EXPECT_TRUE(parsed.Events.empty()) << c.Text;
    }
}

// Pairs a key name as a script spells it with the chord that ParseKeyName must give.
struct KeyCase {
    const char* Name;
    KeyChord Chord;
};

// Whether a script gets the default ending: Esc DefaultEndingFrames after its last event.
TEST(ScriptEnding, ScriptsThatEndNoProgramGetTheDefaultEnding)
{
    // The pause rows follow the hold: in "10 pause; 15 key a; 20 key Esc" the a is used up to
    // leave the hold, so the Esc reaches the program and no ending is added. Without the a, the
    // Esc itself is used up. Ctrl+Pause acts as a break and ends the program even during a hold.
    const struct {
        const char* Text;
        bool Ending; // whether the default Esc is added
    } cases[] = {
        {"", true},
        {"10 key a", true},
        {"10 key Esc", false},
        {"10 ctrl-break", false},
        {"10 key Shift+Esc", true},
        // The first key after Pause is consumed, an Esc too; shift and lock keys leave the hold.
        {"10 pause; 20 key Esc", true},
        {"10 key Pause; 20 key Esc", true},
        {"10 pause; 15 num-lock; 17 key Shift; 20 key Esc", true},
        {"10 pause; 15 key a; 20 key Esc", false},
        {"10 pause; 20 ctrl-break", false},
        {"10 pause; 20 key Ctrl+Pause", false},
        {"10 pause; 20 key Esc; 30 key Esc", false},
        {"10 pause; 20 capture; 30 key Esc", true},
        // A recording's start and stop are no keys: they neither end a hold nor a program.
        {"10 record-start; 20 record-stop", true},
        {"10 pause; 20 record-start; 30 key Esc", true},
        {"10 record-start; 20 key Esc; 30 record-stop", false},
    };
    for (const auto& c : cases) {
        ScriptParse parsed = ParseScript(c.Text);
        ASSERT_EQ(parsed.Error, "") << c.Text;
        std::vector<ScriptEvent> events = parsed.Events;
        // Works on a copy, so the parsed events remain for comparing the count and the last frame.
        AddDefaultEnding(events);
        EXPECT_EQ(events.size(), parsed.Events.size() + (c.Ending ? 1 : 0)) << c.Text;
        if (c.Ending && !events.empty()) {
            // An empty script counts from frame 0, so its Esc comes at DefaultEndingFrames.
            uint64_t last = parsed.Events.empty() ? 0 : parsed.Events.back().Frame;
            EXPECT_EQ(events.back(), Event(last + DefaultEndingFrames, Key, {0x01, false, 0}, 0)) << c.Text;
        }
    }
}

TEST(ScriptKeys, AnUnknownKeyListsNamesThatAreKnown)
{
    // Break is no key name, so the message lists the names that are; the test cuts that list out
    // of the text and feeds it back to ParseKeyName.
    std::string error = ParseScript("10 key Break").Error;
    size_t begin = error.find("one of ");
    size_t end = error.find(", each perhaps");
    ASSERT_NE(begin, std::string::npos) << error;
    ASSERT_NE(end, std::string::npos) << error;
    // 7 is the length of "one of ". The blank added at the end lets the loop find the last name
    // like the others, and lets " Pause " match there too.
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
    // Letters ignore case, so "A" is the plain a key and needs "Shift+A" for a shift. Characters
    // typed with Shift bring it along: "!" is the 1 key plus ShiftModifier. In "Ctrl++" the last
    // plus is the key itself, the = key with Shift, so the chord has both modifiers. A modifier's
    // name alone is an ordinary key without modifiers.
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
    // These include a modifier with no key after it, function keys outside F1 to F12, and a
    // character of two bytes.
    for (const char* unknown : {"Foo", "Ctrl+", "F13", "F0", "Ctrl+Foo", "Hyper+a", "ab", "\xC3\xA9"}) {
        KeyChord chord;
        EXPECT_FALSE(ParseKeyName(unknown, chord)) << unknown;
    }
}

// A stroke is written as scan code, extended flag and whether the key is released.
struct StrokeCase {
    const char* Text;
    std::vector<KeyStroke> Strokes;
};

TEST(ScriptKeys, EventsPressModifiersAroundTheKey)
{
    // Modifiers go down as Ctrl, Alt, Shift whatever order the script names them in, and come up
    // in reverse around the key. Captures and recording events touch no key, so they give no
    // strokes.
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
        {"1 record-start", {}},
        {"1 record-stop", {}},
    };
    for (const StrokeCase& c : cases) {
        ScriptParse parsed = ParseScript(c.Text);
        ASSERT_EQ(parsed.Events.size(), 1u) << c.Text;
        EXPECT_EQ(EventStrokes(parsed.Events[0]), c.Strokes) << c.Text;
    }
}

// What a script clock hands out, and the clock's time as it does.
struct HandOut {
    std::string What; // "key FRAME", "frame FRAME" (the backend's own) or "capture FRAME" (the script's)
    uint64_t At;
    bool operator==(const HandOut&) const = default;
};
// Lets a failed comparison print its entries as text such as "key 5 at" and the time.
std::ostream& operator<<(std::ostream& out, const HandOut& handOut)
{
    return out << handOut.What << " at " << handOut.At;
}

// Expected entries for the three kinds: keys at the frame's start, both kinds of frame
// ScanOutDelayNs after it.
HandOut KeyAt(uint64_t frame) { return {"key " + std::to_string(frame), FrameStart(frame)}; }
HandOut CaptureAt(uint64_t frame) { return {"capture " + std::to_string(frame), FrameStart(frame) + ScanOutDelayNs}; }
HandOut OwnFrameAt(uint64_t frame) { return {"frame " + std::to_string(frame), FrameStart(frame) + ScanOutDelayNs}; }

// A backend in the small: it logs what it is handed, and takes frames of its own.
struct LoggingBackend {
    const ScriptClock* Clock = nullptr;
    std::vector<HandOut> Log;
    std::vector<uint64_t> OwnFrames; // ascending
    size_t NextOwn = 0;
};
// The handlers receive no context argument, so the log and the clock they read are reached through
// this global. Start must set it before the clock advances.
LoggingBackend Backend;

// Recording events arrive here too and are logged with the same "key" label.
void LogPress(const ScriptEvent& event) { Backend.Log.push_back({"key " + std::to_string(event.Frame), Backend.Clock->Now}); }
// A scripted capture also uses up the backend's own request for that frame. With own frames 2, 4
// and 6, a capture of 4 moves NextOwn on to 6, so frame 4 is not handed out twice.
void LogFrame(uint64_t frame, bool scripted)
{
    Backend.Log.push_back({(scripted ? "capture " : "frame ") + std::to_string(frame), Backend.Clock->Now});
    while (Backend.NextOwn < Backend.OwnFrames.size() && Backend.OwnFrames[Backend.NextOwn] <= frame)
        ++Backend.NextOwn;
}
// Gives the next frame the backend wants without using it up; LogFrame does that. UINT64_MAX means
// none is left.
uint64_t NextOwnFrame()
{
    return Backend.NextOwn < Backend.OwnFrames.size() ? Backend.OwnFrames[Backend.NextOwn] : UINT64_MAX;
}

class ScriptClockTest : public testing::Test {
protected:
    // Parses the script, starts the clock in the fixture's member and points the backend at that
    // member, so the handlers see its time as it moves.
    void Start(const char* script, std::vector<uint64_t> ownFrames = {})
    {
        ScriptParse parsed = ParseScript(script);
        ASSERT_EQ(parsed.Error, "");
        Clock = StartScriptClock(parsed.Events);
        Backend = {&Clock, {}, ownFrames, 0};
    }
    // What the clock hands out on its way to target.
    std::vector<HandOut> AdvanceTo(uint64_t target)
    {
        // Without own frames the third handler is null, so the tests cover a backend that asks for
        // none as well as one that does.
        const ScriptHandlers handlers = {LogPress, LogFrame, Backend.OwnFrames.empty() ? nullptr : NextOwnFrame};
        AdvanceScriptTo(Clock, target, handlers);
        // The log is emptied after the copy, so a test sees just what this advance handed out.
        std::vector<HandOut> log = Backend.Log;
        Backend.Log.clear();
        return log;
    }
    ScriptClock Clock;
};

TEST_F(ScriptClockTest, TheScriptSplitsIntoKeysAndCaptureFrames)
{
    // The captures leave the event list and become a sorted list of frames in which the doubled 3
    // appears once. Two key events remain.
    Start("5 capture; 5 key a; 3 capture\n3 capture; 7 num-lock");
    ASSERT_EQ(Clock.Events.size(), 2u);
    EXPECT_EQ(Clock.Events[0].Frame, 5u);
    EXPECT_EQ(Clock.Events[1].Action, ScriptAction::NumLock);
    EXPECT_EQ(Clock.CaptureFrames, (std::vector<uint64_t>{3, 5}));
    EXPECT_EQ(Clock.Now, 0u);
}

// A key at a frame's start is in that frame's picture: the capture comes a scan-out delay
// later, whatever the order the script names them in.
TEST_F(ScriptClockTest, KeysComeAtTheFrameStartAndCapturesAScanOutDelayLater)
{
    Start("5 capture; 5 key a; 3 capture; 3 capture; 0 key b");
    // The target itself is included: an event at time 0 comes out on an advance to 0.
    EXPECT_EQ(AdvanceTo(0), (std::vector<HandOut>{KeyAt(0)}));
    EXPECT_EQ(AdvanceTo(FrameStart(5)), (std::vector<HandOut>{CaptureAt(3), KeyAt(5)}));
    EXPECT_EQ(Clock.Now, FrameStart(5));
    // One nanosecond early, nothing is due, yet the clock still moves to its target.
    EXPECT_EQ(AdvanceTo(FrameStart(5) + ScanOutDelayNs - 1), (std::vector<HandOut>{}));
    EXPECT_EQ(Clock.Now, FrameStart(5) + ScanOutDelayNs - 1);
    EXPECT_EQ(AdvanceTo(FrameStart(5) + ScanOutDelayNs), (std::vector<HandOut>{CaptureAt(5)}));
    EXPECT_EQ(AdvanceTo(UINT64_MAX - 1), (std::vector<HandOut>{}));
}

// Each is handed out with the clock at its own time, not the target's, in time order.
TEST_F(ScriptClockTest, OneLongAdvanceHandsOutInTimeOrder)
{
    Start("2 capture; 2 key a; 2 num-lock; 1 key b; 1 capture");
    // Frame 2 appears twice as a key because the a and the num-lock share its start; its capture
    // follows although the script names it first.
    EXPECT_EQ(AdvanceTo(FrameStart(70)), (std::vector<HandOut>{KeyAt(1), CaptureAt(1), KeyAt(2), KeyAt(2), CaptureAt(2)}));
    EXPECT_EQ(Clock.Now, FrameStart(70));
}

// A recording's start and stop are handed out as keys are, at their frame's start, so that a
// recording started there takes that frame.
TEST_F(ScriptClockTest, RecordingEventsComeAtTheFrameStartBeforeItsFrame)
{
    // The own frames are a fixed list that recording events do not change. Frame 4 is both
    // captured and wanted by the backend, and comes once, as the capture. The stop at 6 precedes
    // the picture of frame 6.
    Start("4 record-start; 4 capture; 6 record-stop", {4, 5, 6});
    ASSERT_EQ(Clock.Events.size(), 2u);
    EXPECT_EQ(Clock.Events[0].Action, ScriptAction::RecordStart);
    EXPECT_EQ(Clock.CaptureFrames, (std::vector<uint64_t>{4}));
    EXPECT_EQ(AdvanceTo(FrameStart(7)),
              (std::vector<HandOut>{KeyAt(4), CaptureAt(4), OwnFrameAt(5), KeyAt(6), OwnFrameAt(6)}));
}

TEST_F(ScriptClockTest, TheBackendsOwnFramesMergeWithTheCaptures)
{
    Start("3 capture; 4 capture; 4 key a", {2, 4, 6});
    // Frame 4 is in both lists and comes once, after the key at its start.
    EXPECT_EQ(AdvanceTo(FrameStart(10)),
              (std::vector<HandOut>{OwnFrameAt(2), CaptureAt(3), KeyAt(4), CaptureAt(4), OwnFrameAt(6)}));
}

TEST_F(ScriptClockTest, TheClockNeverGoesBack)
{
    Start("1 key a; 3 key b");
    EXPECT_EQ(AdvanceTo(FrameStart(2)), (std::vector<HandOut>{KeyAt(1)}));
    // A target in the past hands out nothing and leaves Now alone; the small step after it counts
    // from the time already reached.
    EXPECT_EQ(AdvanceTo(FrameStart(1)), (std::vector<HandOut>{}));
    EXPECT_EQ(Clock.Now, FrameStart(2));
    EXPECT_EQ(AdvanceTo(FrameStart(2) + PollCostNs), (std::vector<HandOut>{}));
    EXPECT_EQ(Clock.Now, FrameStart(2) + PollCostNs);
}

} // namespace
