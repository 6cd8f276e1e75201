// The headless script, as --script or a script file gives it, and its events handed out in time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/pc/frame_clock.h"
#include "platform/script/script.h"
#include "platform/script/script_clock.h"

namespace {

ScriptClock Clock;
uint64_t LastHandOut = 0;

// Each at its time, none before the one handed out before it.
void CheckPress(const ScriptEvent& event)
{
    if (Clock.Now != FrameStart(event.Frame) || Clock.Now < LastHandOut || event.Action == ScriptAction::Capture)
        std::abort();
    LastHandOut = Clock.Now;
}
void CheckFrame(uint64_t frame, bool scripted)
{
    if (!scripted || Clock.Now != FrameStart(frame) + ScanOutDelayNs || Clock.Now < LastHandOut)
        std::abort();
    LastHandOut = Clock.Now;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptParse parsed = ParseScript(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.Error.empty()) {
        if (!parsed.Events.empty() || parsed.Error.find('\n') != std::string::npos || parsed.Error.size() > 600)
            std::abort();
        return 0;
    }
    auto byFrame = [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; };
    if (!std::is_sorted(parsed.Events.begin(), parsed.Events.end(), byFrame))
        std::abort();
    for (const ScriptEvent& event : parsed.Events)
        if (event.Frame > LastScriptFrame)
            std::abort();
    // Every run ends: after the default ending some event ends every program.
    AddDefaultEnding(parsed.Events);
    if (std::none_of(parsed.Events.begin(), parsed.Events.end(), EndsEveryProgram))
        std::abort();
    for (const ScriptEvent& event : parsed.Events)
        if (IsKeyEvent(event) && EventStrokes(event).size() < 2)
            std::abort();

    Clock = StartScriptClock(parsed.Events);
    LastHandOut = 0;
    // In two steps, the first ending somewhere among the events.
    AdvanceScriptTo(Clock, FrameStart(parsed.Events[parsed.Events.size() / 2].Frame), {CheckPress, CheckFrame, nullptr});
    AdvanceScriptTo(Clock, FrameStart(LastScriptFrame + DefaultEndingFrames + 1), {CheckPress, CheckFrame, nullptr});
    if (Clock.NextEvent != Clock.Events.size() || Clock.NextCapture != Clock.CaptureFrames.size())
        std::abort();
    return 0;
}
