#include "platform/record/shown_recording.h"

namespace {

struct ShownRecordingState {
    RecordSettings Settings;
    RecordFormat Format = RecordFormat::Gif;
    bool Wanted = false; // --record's file, until it starts or the picture goes
};
ShownRecordingState Shown;

} // namespace

void WantShownRecording(const RecordSettings& settings)
{
    Shown.Settings = settings;
    Shown.Wanted = !settings.File.empty() && RecordFormatOfPath(settings.File, Shown.Format);
}

bool ShownRecordingWanted() { return Shown.Wanted || Recording(); }

void RecordShownFrame(uint64_t frame, const uint8_t* pixels, const uint8_t* dac, bool waitForRoom)
{
    if (!Recording()) {
        if (!Shown.Wanted)
            return;
        Shown.Wanted = false;
        if (!StartRecording(Shown.Settings.File, Shown.Format, Shown.Settings.Scale, false))
            return;
    }
    if (!RecordFrame(frame, pixels, dac, waitForRoom))
        FinishRecording();
}

void EndShownRecording()
{
    Shown.Wanted = false;
    FinishRecording();
}
