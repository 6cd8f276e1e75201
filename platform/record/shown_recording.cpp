/*
 * Turns the wish for a recording into calls on the recorder. The wish is only a flag until the
 * next frame arrives, which clears it, starts the recording and is handed over as its first frame.
 * WantShownRecording comes before the rest, since it sets the format and settings they read.
 */
#include "platform/record/shown_recording.h"

namespace {

struct ShownRecordingState {
    RecordSettings Settings;
    RecordFormat Format = RecordFormat::Gif;
    bool HaveFile = false;     // --record names a recording
    bool Wanted = false;       // a recording is to start at the next frame, until it does or the picture goes
    bool Numbered = false;     // and under a numbered name
    bool FileUsed = false;     // --record's own name has been given a recording
};
ShownRecordingState Shown;

std::string FolderOfFile(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

void WantShownRecording(const RecordSettings& settings, bool fromFirstFrame)
{
    Shown.Settings = settings;
    Shown.HaveFile = !settings.File.empty() && RecordFormatOfPath(settings.File, Shown.Format);
    Shown.Wanted = Shown.HaveFile && fromFirstFrame;
    Shown.Numbered = false;
    Shown.FileUsed = false;
}

void RequestShownRecording()
{
    if (!Shown.HaveFile || Shown.Wanted || Recording())
        return;
    Shown.Wanted = true;
    Shown.Numbered = Shown.FileUsed;
}

bool ShownRecordingWanted() { return Shown.Wanted || Recording(); }

void RecordShownFrame(uint64_t frame, const uint8_t* pixels, const uint8_t* dac, bool waitForRoom)
{
    if (!Recording()) {
        if (!Shown.Wanted)
            return;
        Shown.Wanted = false;
        std::string path = Shown.Settings.File;
        if (Shown.Numbered)
            path = NextNumberedRecordingPath(FolderOfFile(path), Shown.Format);
        // Set before the start is tried, so a name whose start failed counts as used and the next
        // request takes a numbered one.
        Shown.FileUsed = true;
        if (!StartRecording(path, Shown.Format, Shown.Settings, Shown.Numbered))
            return;
    }
    uint64_t first = 0;
    // The length counts from the first frame taken: with first 100 and length 70, frame 170 is not
    // recorded but ends the recording at 170.
    if (Shown.Settings.LengthFrames != 0 && RecordingFirstFrame(first) && frame >= first + Shown.Settings.LengthFrames) {
        FinishRecording(first + Shown.Settings.LengthFrames);
        return;
    }
    // A refusal here means the encoder has failed; finishing joins its thread and lets a later
    // request start anew.
    if (!RecordFrame(frame, pixels, dac, waitForRoom))
        FinishRecording();
}

void EndShownRecording()
{
    Shown.Wanted = false;
    FinishRecording();
}
