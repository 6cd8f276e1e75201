// A script's events handed out in time, as a PC's clock passes them: a key at the start of its
// frame, a capture a scan-out delay later, when a presenter takes the frame. The headless
// backend's virtual clock and the web page's script clock are both this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/script/script.h"

// What one BIOS data-area read costs on a script's clock: loops that never wait for the
// retrace (Num Lock on) still move it on, so the script's later events come.
inline constexpr uint64_t PollCostNs = 25'000;

struct ScriptClock {
    uint64_t Now = 0;                    // ns from the program's start
    // Nothing is due before this time: the last hand-out's look ahead, so that the many
    // advances between two hand-outs (a poll's charge, a retrace's sleep) only move Now.
    uint64_t NextDue = 0;
    std::vector<ScriptEvent> Events;     // the keyboard events, by frame
    size_t NextEvent = 0;
    std::vector<uint64_t> CaptureFrames; // the frames the script captures, ascending, no repeats
    size_t NextCapture = 0;
};

// What a backend does with what the clock hands out.
struct ScriptHandlers {
    // An event's keys are due.
    void (*Press)(const ScriptEvent& event);
    // A frame is due to be taken: the script captures it (scripted), or the backend's own next
    // frame is this one, or both. Must move NextOwnFrame beyond frame.
    void (*TakeFrame)(uint64_t frame, bool scripted);
    // The next frame the backend takes of its own accord (every Nth, a recording's), UINT64_MAX
    // for none; asked afresh before each hand-out, and never earlier than it was after the
    // last one. Null: the script's captures alone.
    uint64_t (*NextOwnFrame)();
};

// The clock at 0 with a parsed script's events: its keyboard events in their order, its
// captures as frames.
ScriptClock StartScriptClock(const std::vector<ScriptEvent>& events);

// AdvanceScriptTo's part that hands out; with nothing due by target, it only moves the clock.
void HandOutScriptTo(ScriptClock& clock, uint64_t target, const ScriptHandlers& handlers);

// Moves the clock to target (never back), handing out on the way, in time order, every event
// and frame due by target, each with Now at its time. An event and a frame due at the same
// time go event first, so a key at a frame's start is in the frame a capture takes. The same
// handlers on every call.
inline void AdvanceScriptTo(ScriptClock& clock, uint64_t target, const ScriptHandlers& handlers)
{
    if (target < clock.NextDue) {
        if (target > clock.Now)
            clock.Now = target;
        return;
    }
    HandOutScriptTo(clock, target, handlers);
}
