// A script: keyboard events, captures and a recording's start and stop at given frames, written as "FRAME ACTION [ARG]" and
// separated by ';' or line ends, '#' starting a comment. The headless backend's --script and
// the web page's script= query both take it; script_clock.h hands its events out in time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Capture, RecordStart and RecordStop are the backend's (a frame taken, a recording begun and
// ended); the others are keys.
enum class ScriptAction : uint8_t { Key, NumLock, ScrollLock, CapsLock, Insert, Pause, CtrlBreak, Capture, RecordStart,
                                    RecordStop };

inline constexpr uint8_t ShiftModifier = 0x01;
inline constexpr uint8_t CtrlModifier = 0x02;
inline constexpr uint8_t AltModifier = 0x04;

// One key with the modifiers held around it; Scan is a set 1 make code.
struct KeyChord {
    uint8_t Scan = 0;
    bool Extended = false;
    uint8_t Modifiers = 0;
    bool operator==(const KeyChord&) const = default;
};

struct ScriptEvent {
    uint64_t Frame = 0;
    ScriptAction Action = ScriptAction::Key;
    KeyChord Chord;                 // every key's action
    int Line = 0;
    bool operator==(const ScriptEvent&) const = default;
};

// One call of the keyboard interrupt.
struct KeyStroke {
    uint8_t Scan = 0;
    bool Extended = false;
    bool Released = false;
    bool operator==(const KeyStroke&) const = default;
};

struct ScriptParse {
    std::vector<ScriptEvent> Events;  // by frame; events of one frame in the order written
    std::string Error;                // "line 2: ...", empty when the script is good
};

// Far enough for any run (about sixteen days) and small enough that FrameStart cannot overflow.
inline constexpr uint64_t LastScriptFrame = 100'000'000;

ScriptParse ParseScript(std::string_view text);

// How long a script leaves the PC alone before its default ending, and that ending's frame
// where a script has no events.
inline constexpr uint64_t DefaultEndingFrames = 700;

// Whether an event ends every program: Esc alone (the one key that ends them all) or Ctrl-Break
// (noticed at the next key read or console write). Other keys end some programs only.
bool EndsEveryProgram(const ScriptEvent& event);
// Gives events that end no program the default ending, so that every headless run ends: Esc
// DefaultEndingFrames after the last event (captures included), or at that frame where there
// is none. Events that already end every program are left as they are; an ending key that a
// Pause hold takes (the first key after Pause is consumed, as on the PC) ends nothing.
void AddDefaultEnding(std::vector<ScriptEvent>& events);
// The key name after "key", e.g. "Esc", "Ctrl+C", "Shift+a", "/"; false if unknown.
bool ParseKeyName(std::string_view name, KeyChord& chord);
// Whether the event is a key's (sends strokes), not the backend's own.
bool IsKeyEvent(const ScriptEvent& event);
// What an event sends through the keyboard interrupt: modifiers down, the key down and up,
// the modifiers up in reverse order. Nothing for the backend's own events.
std::vector<KeyStroke> EventStrokes(const ScriptEvent& event);
