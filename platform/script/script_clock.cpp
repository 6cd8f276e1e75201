/*
 * Splits a script into its captures and its other events, and hands both out in time, merged with
 * the frames the backend wants for itself. Each pass of HandOutScriptTo picks the earliest of the
 * three, moves Now up to it and calls a handler, until nothing is due by target.
 */
#include "platform/script/script_clock.h"

#include "platform/pc/frame_clock.h"

ScriptClock StartScriptClock(const std::vector<ScriptEvent>& events)
{
    ScriptClock clock;
    for (const ScriptEvent& event : events) {
        // Recording starts and stops stay among the events and reach Press. As frames ascend,
        // comparing with the last capture is enough to drop repeats.
        if (event.Action != ScriptAction::Capture)
            clock.Events.push_back(event);
        else if (clock.CaptureFrames.empty() || clock.CaptureFrames.back() != event.Frame)
            clock.CaptureFrames.push_back(event.Frame);
    }
    return clock;
}

void HandOutScriptTo(ScriptClock& clock, uint64_t target, const ScriptHandlers& handlers)
{
    for (;;) {
        uint64_t eventTime = UINT64_MAX;
        if (clock.NextEvent < clock.Events.size())
            eventTime = FrameStart(clock.Events[clock.NextEvent].Frame);
        uint64_t scriptFrame = UINT64_MAX;
        if (clock.NextCapture < clock.CaptureFrames.size())
            scriptFrame = clock.CaptureFrames[clock.NextCapture];
        uint64_t frame = scriptFrame;
        if (handlers.NextOwnFrame)
            if (uint64_t own = handlers.NextOwnFrame(); own < frame)
                frame = own;
        // UINT64_MAX stands for no frame and must not have the delay added, which would wrap it
        // round to an early time.
        uint64_t frameTime = frame == UINT64_MAX ? UINT64_MAX : FrameStart(frame) + ScanOutDelayNs;
        uint64_t due = eventTime < frameTime ? eventTime : frameTime;
        if (due == UINT64_MAX || due > target) {
            clock.NextDue = due;
            break;
        }
        if (due > clock.Now)
            clock.Now = due;
        if (eventTime <= frameTime) {
            handlers.Press(clock.Events[clock.NextEvent++]);
        } else {
            bool scripted = scriptFrame == frame;
            if (scripted)
                ++clock.NextCapture;
            handlers.TakeFrame(frame, scripted);
        }
    }
    if (target > clock.Now)
        clock.Now = target;
}
