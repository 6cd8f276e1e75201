#include "platform/headless/headless.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/kit/end_signals.h"
#include "platform/kit/files.h"
#include "platform/kit/outside_text.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/dos.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/host.h"
#include "platform/pc/vga.h"
#include "platform/png/indexed_png.h"
#include "platform/record/shown_recording.h"
#include "platform/script/script.h"
#include "platform/script/script_clock.h"

namespace {

struct HeadlessState {
    ScriptClock Clock;                  // the virtual clock, with the script's events
    uint64_t CaptureEvery = 0;
    uint64_t NextEveryFrame = 0;
    std::string Folder;
    // Every frame is visited while a recording is wanted (shown_recording.h).
    uint64_t NextRecordFrame = 0;
    bool RecordsWhenTold = false;       // the script starts the recordings (record-start)
};
HeadlessState State;

// SIGINT, SIGTERM and SIGHUP are blocked on every thread and taken by a watcher thread of
// their own, which asks the run to end: the main thread sees that at its next step of the
// virtual clock, finishes the recording (the capture under way is whole by then) and ends by
// the signal. A main thread that does not get there in time (a write that hangs, a script file
// that is a pipe nobody writes) is not waited for: the recording's temporary file is removed.
struct SignalWatch {
    std::atomic<int> Caught{0};
};
SignalWatch Signals;

// Long enough for the encoder to finish what is queued, sixteen frames of the largest size.
constexpr auto FinishGrace = std::chrono::seconds(5);

// The watcher's thread: the main thread ends the run at its next step, unless it does not get
// there in time.
void TakeSignal(int signal)
{
    Signals.Caught.store(signal, std::memory_order_release);
    std::this_thread::sleep_for(FinishGrace);
    AbandonRecording();
    DieBySignal(signal);
}

// The main thread's answer to a signal the watcher took: the files finished, then the end.
void EndOnSignal()
{
    int signal = Signals.Caught.load(std::memory_order_acquire);
    if (signal == 0)
        return;
    FinishRecording();
    std::fflush(stdout);
    std::fflush(stderr);
    DieBySignal(signal);
}

[[noreturn]] void FailStart(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName(), message.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

void LoadScript(const HeadlessSettings& settings, const RecordSettings& record)
{
    std::string text;
    std::string source = "--script";
    if (!settings.ScriptFile.empty()) {
        source = "script file " + QuoteText(settings.ScriptFile);
        if (std::string error; !ReadSmallFile(settings.ScriptFile, ScriptFileLimitBytes, text, error))
            FailStart("cannot read the " + source + ": " + error);
    } else {
        text = settings.Script;
    }
    ScriptParse parsed = ParseScript(text);
    if (!parsed.Error.empty())
        FailStart(source + ": " + parsed.Error);
    for (const ScriptEvent& event : parsed.Events) {
        bool recordEvent = event.Action == ScriptAction::RecordStart || event.Action == ScriptAction::RecordStop;
        if (recordEvent && record.File.empty())
            FailStart(source + ": line " + std::to_string(event.Line) + ": record-start and record-stop need --record=FILE");
        State.RecordsWhenTold = State.RecordsWhenTold || event.Action == ScriptAction::RecordStart;
    }
    AddDefaultEnding(parsed.Events);
    State.Clock = StartScriptClock(parsed.Events);
    if (!State.Clock.CaptureFrames.empty() && settings.CaptureFolder.empty())
        FailStart(source + ": capture events need --capture=FOLDER");
}

void PrepareCaptureFolder(const HeadlessSettings& settings)
{
    if (settings.CaptureEvery != 0 && settings.CaptureFolder.empty())
        FailStart("--capture-every needs --capture=FOLDER");
    if (settings.CaptureFolder.empty())
        return;
    if (std::string error = PrepareOutputFolder(settings.CaptureFolder, "capture folder"); !error.empty())
        FailStart(error);
    State.Folder = settings.CaptureFolder;
    // A folder with nothing to capture named would stay empty: then every displayed frame goes.
    State.CaptureEvery = settings.CaptureEvery != 0 || !State.Clock.CaptureFrames.empty() ? settings.CaptureEvery : 1;
    State.NextEveryFrame = State.CaptureEvery;
}

// The frames taken besides the script's captures: every Nth to PNG, and each while recording.
uint64_t NextOwnFrame()
{
    uint64_t frame = UINT64_MAX;
    if (State.CaptureEvery != 0)
        frame = State.NextEveryFrame;
    if (ShownRecordingWanted() && State.NextRecordFrame < frame)
        frame = State.NextRecordFrame;
    return frame;
}

void CaptureFrame(uint64_t frame, bool scripted)
{
    bool pngDue = scripted || (State.CaptureEvery != 0 && State.NextEveryFrame <= frame);
    bool recordDue = ShownRecordingWanted() && State.NextRecordFrame <= frame;
    if (recordDue)
        State.NextRecordFrame = frame + 1;
    while (State.CaptureEvery != 0 && State.NextEveryFrame <= frame)
        State.NextEveryFrame += State.CaptureEvery;
    if (!GraphicsModeActive())
        return;
    // The DAC as of its last whole load: a capture never shows a load half done.
    static uint8_t pixels[FramePixels];
    static uint8_t dac[DacBytes];
    SnapshotPixels(pixels);
    SnapshotDac(dac);
    // A virtual clock loses nothing by waiting for the encoder.
    if (recordDue)
        RecordShownFrame(frame, pixels, dac, true);
    if (!pngDue)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    std::string path = State.Folder + name;
    if (std::string error; WriteIndexedPng(path.c_str(), pixels, dac, error, false) != PngWrite::Written)
        std::fprintf(stderr, "%s: capture of frame %llu failed: %s\n", ProgramName(),
                     static_cast<unsigned long long>(frame), error.c_str());
}

void ApplyEvent(const ScriptEvent& event)
{
    // A recording started at a frame's beginning takes that frame first.
    if (event.Action == ScriptAction::RecordStart) {
        RequestShownRecording();
        if (State.NextRecordFrame < event.Frame)
            State.NextRecordFrame = event.Frame;
    } else if (event.Action == ScriptAction::RecordStop) {
        EndShownRecording();
    }
    for (const KeyStroke& stroke : EventStrokes(event))
        KeyboardInterrupt(stroke.Scan, stroke.Extended, stroke.Released);
}

constexpr ScriptHandlers Handlers = {ApplyEvent, CaptureFrame, NextOwnFrame};

// Moves the virtual clock to target, handing out on the way the script's events, the captures
// and the recording's frames.
void AdvanceTo(uint64_t target)
{
    EndOnSignal();
    AdvanceScriptTo(State.Clock, target, Handlers);
}

uint64_t VirtualNow() { return State.Clock.Now; }
void VirtualSleepUntil(uint64_t ns) { AdvanceTo(ns); }
void ChargePoll() { AdvanceTo(State.Clock.Now + PollCostNs); }
void NoPicture() {}

// The recording ends with the picture, after the fade's last step.
void LeavePicture()
{
    if (Recording())
        EndShownRecording();
}

[[noreturn]] void EndProcess(int code)
{
    FinishRecording();
    // A signal that came while the run ended still decides how it ended.
    EndOnSignal();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace

void RunHeadless(const HeadlessSettings& settings, const RecordSettings& record, void (*mainProcedure)())
{
    WatchEndSignals(TakeSignal);
    // Everything that can fail is checked before the program touches the display.
    LoadScript(settings, record);
    PrepareCaptureFolder(settings);
    WantShownRecording(record, !State.RecordsWhenTold);
    InstallHost({VirtualNow, VirtualSleepUntil, ChargePoll, NoPicture, LeavePicture, EndProcess, nullptr});
    mainProcedure();
    // The programs end through ExitProgram; one that returns ends as DOS would end it.
    ExitProgram(0);
}
