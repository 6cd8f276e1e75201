/*
 * Turns script text into events ordered by frame, and events into the strokes that the keyboard
 * interrupt gets. ParseScript cuts the text into lines and events, ParseEvent checks one event's
 * words, and ParseKeyName peels modifiers off a key's name before the rest is looked up. The first
 * error ends the parse and leaves no events. AddDefaultEnding replays a list against the rules of
 * a Pause hold to see whether it still needs an Esc, and relies on the events being in frame
 * order.
 */
#include "platform/script/script.h"

#include <algorithm>
#include <charconv>

#include "platform/kit/outside_text.h"
#include "platform/pc/key_names.h"
#include "platform/pc/keyboard_layout.h"
#include "platform/pc/scan_codes.h"

namespace {

// ASCII letters alone, so the locale has no say, as it would with std::tolower.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

// No '\n' here, since ParseScript has already cut the text at it; '\r' counts as blank, so lines
// ending in CR LF parse like the others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Letters are looked up in lower case: a script names the key, and Shift+ is written out.
bool CharacterChord(char c, KeyChord& chord)
{
    uint8_t scan = 0;
    bool shifted = false;
    if (!CharacterKey(Lower(c), scan, shifted))
        return false;
    // A character that the layout has on a shifted key brings its Shift along, without the script
    // writing Shift+.
    chord = {scan, false, shifted ? ShiftModifier : uint8_t(0)};
    return true;
}

bool BaseKey(std::string_view name, KeyChord& chord)
{
    if (name.size() == 1)
        return CharacterChord(name[0], chord);
    const NamedKey* key = FindPcKey(name);
    if (!key)
        return false;
    chord = {key->Scan, key->Extended, 0};
    return true;
}

// The words are views into text, which must outlive them. Runs of blanks yield no empty words, and
// blank text yields an empty list.
std::vector<std::string_view> SplitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        size_t begin = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > begin)
            words.push_back(text.substr(begin, i - begin));
    }
    return words;
}

// What an unknown key's message offers in its place.
std::string KnownKeyNames()
{
    std::string names = "a character of the US layout such as a, 1 or /, or one of";
    for (const NamedKey& key : PcKeyNames())
        names.append(" ").append(key.Name);
    return names + ", each perhaps after Shift+, Ctrl+ or Alt+";
}

// Name is in lower case, because ParseEvent lowers the script's word before comparing. The
// backend's own actions keep an empty Chord, which EventStrokes never reads.
struct ActionName {
    std::string_view Name;
    ScriptAction Action;
    KeyChord Chord;
};
// The lock keys are plain keys on the keyboard; Pause is the E0-prefixed code that the Pause key
// stands for, and Ctrl-Break is that code with Ctrl down, as the keyboard sends it.
constexpr ActionName ArgumentlessActions[] = {
    {"num-lock", ScriptAction::NumLock, {NumLockCode, false, 0}},
    {"scroll-lock", ScriptAction::ScrollLock, {ScrollLockCode, false, 0}},
    {"caps-lock", ScriptAction::CapsLock, {CapsLockCode, false, 0}},
    {"insert", ScriptAction::Insert, {InsertCode, true, 0}},
    {"pause", ScriptAction::Pause, {PauseCode, true, 0}},
    {"ctrl-break", ScriptAction::CtrlBreak, {PauseCode, true, CtrlModifier}},
    {"capture", ScriptAction::Capture, {}},
    {"record-start", ScriptAction::RecordStart, {}},
    {"record-stop", ScriptAction::RecordStop, {}},
};

// Returns an error text, or empty.
std::string ParseEvent(std::string_view text, int line, ScriptEvent& event)
{
    // ParseScript passes trimmed, non-empty text, so there is a first word with at least one
    // character; words[0] and first[0] below rely on it.
    std::vector<std::string_view> words = SplitWords(text);
    event.Line = line;

    uint64_t frame = 0;
    std::string_view first = words[0];
    auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), frame);
    // from_chars stops at the first character that is no digit: "70x" gives 70 with end at the x,
    // so end must reach the end of the word. A number too large for 64 bits has end there too, and
    // goes on to the range check.
    if (first[0] == '+' || first[0] == '-' || error == std::errc::invalid_argument ||
        end != first.data() + first.size())
        return QuoteText(first) + " is not a frame number (events are FRAME ACTION [ARG], as in '70 key Esc')";
    if (error == std::errc::result_out_of_range || frame > LastScriptFrame)
        // All digits, so safe to show; only its length needs a bound.
        return "frame " + std::string(first.substr(0, QuotedExcerptBytes)) +
               (first.size() > QuotedExcerptBytes ? "..." : "") + " is beyond the last frame " +
               std::to_string(LastScriptFrame);
    event.Frame = frame;

    if (words.size() < 2)
        return "frame " + std::string(first) + " has no action";
    std::string action = LowerText(words[1]);
    if (action == "key") {
        if (words.size() < 3)
            return "key needs a key name, as in 'key Esc'";
        if (words.size() > 3)
            return "unexpected " + QuoteText(words[3]) + " after the key name";
        event.Action = ScriptAction::Key;
        if (!ParseKeyName(words[2], event.Chord))
            return "unknown key " + QuoteText(words[2]) + " (use " + KnownKeyNames() + ")";
        return {};
    }
    for (const ActionName& known : ArgumentlessActions)
        if (known.Name == action) {
            if (words.size() > 2)
                return std::string(known.Name) + " takes no argument, found " + QuoteText(words[2]);
            event.Action = known.Action;
            event.Chord = known.Chord;
            return {};
        }
    return "unknown action " + QuoteText(words[1]) +
           " (use key NAME, num-lock, scroll-lock, caps-lock, insert, pause, ctrl-break, capture, record-start or "
           "record-stop)";
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool ParseKeyName(std::string_view name, KeyChord& chord)
{
    constexpr struct {
        std::string_view Prefix;
        uint8_t Modifier;
    } Prefixes[] = {{"shift+", ShiftModifier}, {"ctrl+", CtrlModifier}, {"alt+", AltModifier}};

    uint8_t modifiers = 0;
    // Goes round until a whole pass finds no prefix, so modifiers may come in any order:
    // "Alt+Shift+a" loses Alt+ in the first pass and Shift+ in the second, and the third leaves
    // "a". A repeated modifier sets the same bit again.
    for (bool found = true; found;) {
        found = false;
        for (const auto& prefix : Prefixes)
            // The rest must be non-empty, so "Ctrl++" is Ctrl with the '+' key.
            if (name.size() > prefix.Prefix.size() && SameKeyName(name.substr(0, prefix.Prefix.size()), prefix.Prefix)) {
                modifiers |= prefix.Modifier;
                name.remove_prefix(prefix.Prefix.size());
                found = true;
            }
    }
    if (!BaseKey(name, chord))
        return false;
    // Added to what is there, as BaseKey may already have set Shift for the character itself.
    chord.Modifiers |= modifiers;
    return true;
}

ScriptParse ParseScript(std::string_view text)
{
    ScriptParse result;
    int line = 0;
    while (!text.empty() || line == 0) {
        ++line;
        size_t lineEnd = text.find('\n');
        std::string_view lineText = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        // The comment goes before the line is split, so a ';' after '#' starts no event.
        lineText = lineText.substr(0, lineText.find('#'));
        while (true) {
            size_t eventEnd = lineText.find(';');
            std::string_view eventText = Trimmed(lineText.substr(0, eventEnd));
            // Blank lines, doubled ';' and a ';' at the end of a line leave empty pieces, which
            // are no error.
            if (!eventText.empty()) {
                ScriptEvent event;
                if (std::string error = ParseEvent(eventText, line, event); !error.empty()) {
                    // Drops the events already parsed, so that a caller never gets half a script.
                    result.Events.clear();
                    result.Error = "line " + std::to_string(line) + ": " + error;
                    return result;
                }
                result.Events.push_back(event);
            }
            if (eventEnd == std::string_view::npos)
                break;
            lineText.remove_prefix(eventEnd + 1);
        }
    }
    // Must be stable: "70 key a; 5 key b; 70 key c" becomes b, a, c, with the two events of frame
    // 70 still as written.
    std::stable_sort(result.Events.begin(), result.Events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; });
    return result;
}

bool EndsEveryProgram(const ScriptEvent& event)
{
    // The chord is compared whole, so Esc with any modifier does not count.
    return event.Action == ScriptAction::CtrlBreak ||
           (event.Action == ScriptAction::Key && event.Chord == KeyChord{EscCode, false, 0});
}

namespace {

// The keys that the keyboard interrupt takes without ending a Pause hold: the shift keys and
// the lock keys.
bool LeavesHoldAlone(const KeyChord& chord)
{
    uint8_t scan = chord.Scan;
    // Asked before the extended flag, because the right-hand Ctrl and Alt carry it; with the codes
    // below, the flag makes it a different key.
    if (scan == CtrlCode || scan == AltCode)
        return true;
    if (chord.Extended)
        return false;
    return scan == LeftShiftCode || scan == RightShiftCode || scan == CapsLockCode || scan == NumLockCode ||
           scan == ScrollLockCode;
}

// Whether the events, handed to the keyboard interrupt in order, end every program: an ending
// event counts unless a Pause hold takes it, as the first key after Pause is consumed.
bool EndEveryProgram(const std::vector<ScriptEvent>& events)
{
    bool held = false;
    for (const ScriptEvent& event : events) {
        if (!IsKeyEvent(event))
            continue;
        const KeyChord& chord = event.Chord;
        bool pause = chord.Scan == PauseCode && chord.Extended;
        // A further Pause during a hold just leaves it held.
        if (pause && !(chord.Modifiers & CtrlModifier)) {
            held = true;
            continue;
        }
        // Ctrl+Pause is Break, held or not.
        if (pause)
            return true;
        if (LeavesHoldAlone(chord))
            continue;
        // Comes before the ending test, so the key that ends the hold is not taken for an ending:
        // Pause, Esc gives false, while Pause, a, Esc gives true.
        if (held) {
            held = false;
            continue;
        }
        if (EndsEveryProgram(event))
            return true;
    }
    return false;
}

} // namespace

void AddDefaultEnding(std::vector<ScriptEvent>& events)
{
    if (EndEveryProgram(events))
        return;
    ScriptEvent ending;
    // The last event has the highest frame, so the ending sorts last without another sort: after
    // an event at frame 70 it comes at 770. It may lie beyond LastScriptFrame, which limits only
    // what a script writes.
    ending.Frame = (events.empty() ? 0 : events.back().Frame) + DefaultEndingFrames;
    ending.Chord = {EscCode, false, 0};
    events.push_back(ending);
}

bool IsKeyEvent(const ScriptEvent& event)
{
    return event.Action != ScriptAction::Capture && event.Action != ScriptAction::RecordStart &&
           event.Action != ScriptAction::RecordStop;
}

std::vector<KeyStroke> EventStrokes(const ScriptEvent& event)
{
    std::vector<KeyStroke> strokes;
    if (!IsKeyEvent(event))
        return strokes;
    // In the order of pressing; the release loop below walks it backwards from index 2, its last
    // entry, and must follow any change in its length. Ctrl+Shift+a sends Ctrl, Shift and a down,
    // then a, Shift and Ctrl up.
    constexpr struct {
        uint8_t Modifier;
        uint8_t Scan;
    } Modifiers[] = {{CtrlModifier, CtrlCode}, {AltModifier, AltCode}, {ShiftModifier, LeftShiftCode}};
    const KeyChord& chord = event.Chord;
    for (const auto& modifier : Modifiers)
        if (chord.Modifiers & modifier.Modifier)
            strokes.push_back({modifier.Scan, false, false});
    strokes.push_back({chord.Scan, chord.Extended, false});
    strokes.push_back({chord.Scan, chord.Extended, true});
    for (int i = 2; i >= 0; --i)
        if (chord.Modifiers & Modifiers[i].Modifier)
            strokes.push_back({Modifiers[i].Scan, false, true});
    return strokes;
}
