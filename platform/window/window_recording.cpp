#include "platform/window/window_recording.h"

#include <cstdio>

#include "platform/pc/dos.h"
#include "platform/pc/vga.h"
#include "platform/record/shown_recording.h"

namespace {

struct WindowRecordState {
    RecordSettings Settings;
    std::string Folder;
    uint8_t Pixels[FramePixels] = {};
    uint8_t Dac[DacBytes] = {};
};
WindowRecordState Record;

} // namespace

void PrepareWindowRecording(const RecordSettings& settings, const std::string& folder)
{
    Record.Settings = settings;
    Record.Folder = folder;
    WantShownRecording(settings);
}

void ToggleWindowRecording()
{
    // --record's file not yet started gives way to the key's, and the key ends either.
    bool stopping = Recording();
    EndShownRecording();
    if (stopping)
        return;
    if (!GraphicsModeActive()) {
        std::fprintf(stderr, "%s: nothing to record: the picture is not shown\n", ProgramName());
        return;
    }
    RecordFormat format = Record.Settings.KeyFormat;
    StartRecording(NextNumberedRecordingPath(Record.Folder, format), format, Record.Settings, true);
}

void RecordScannedFrame(uint64_t frame)
{
    // Before the picture first shows, --record's file stays wanted.
    if (!GraphicsModeActive()) {
        if (Recording())
            EndShownRecording();
        return;
    }
    if (!ShownRecordingWanted())
        return;
    SnapshotDac(Record.Dac);
    SnapshotPixels(Record.Pixels);
    // The presenter never waits for the encoder: a frame with no room is dropped and counted.
    RecordShownFrame(frame, Record.Pixels, Record.Dac, false);
}

void EndWindowRecording() { EndShownRecording(); }
