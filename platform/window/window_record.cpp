#include "platform/window/window_record.h"

#include <cstdio>

#include "platform/pc/dos.h"
#include "platform/pc/vga.h"

namespace {

struct WindowRecordState {
    RecordSettings Settings;
    std::string Folder;
    SDL_Window* Window = nullptr;
    bool FileWanted = false;   // --record's file, until the picture first shows
    bool KeyTaken = false;     // the R of a Ctrl+Alt+R is down: its release is ours too
    uint8_t Pixels[FramePixels] = {};
    uint8_t Dac[DacBytes] = {};
};
WindowRecordState Record;

void ShowTitle()
{
    std::string title = ProgramName();
    if (Recording()) {
        const std::string& path = RecordingPath();
        size_t slash = path.rfind('/');
        title += " - recording " + (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    SDL_SetWindowTitle(Record.Window, title.c_str());
}

void Start(const std::string& path, RecordFormat format, bool numbered)
{
    if (StartRecording(path, format, Record.Settings.Scale, numbered))
        ShowTitle();
}

void Stop()
{
    FinishRecording();
    ShowTitle();
}

void ToggleRecording()
{
    if (Recording()) {
        Stop();
        return;
    }
    Record.FileWanted = false;
    if (!GraphicsModeActive()) {
        std::fprintf(stderr, "%s: nothing to record: the picture is not shown\n", ProgramName());
        return;
    }
    RecordFormat format = Record.Settings.KeyFormat;
    Start(NextNumberedRecordingPath(Record.Folder, format), format, true);
}

} // namespace

void PrepareWindowRecording(const RecordSettings& settings, const std::string& folder, SDL_Window* window)
{
    Record.Settings = settings;
    Record.Folder = folder;
    Record.Window = window;
    Record.FileWanted = !settings.File.empty();
}

bool TakeRecordKey(const SDL_KeyboardEvent& key)
{
    if (key.keysym.scancode != RecordKey)
        return false;
    if (key.type == SDL_KEYUP) {
        bool taken = Record.KeyTaken;
        Record.KeyTaken = false;
        return taken;
    }
    if (!(key.keysym.mod & KMOD_CTRL) || !(key.keysym.mod & KMOD_ALT))
        return false;
    if (!key.repeat && !Record.KeyTaken)
        ToggleRecording();
    Record.KeyTaken = true;
    return true;
}

void RecordScannedFrame(uint64_t frame)
{
    if (Record.FileWanted && GraphicsModeActive()) {
        Record.FileWanted = false;
        RecordFormat format;
        if (RecordFormatOfPath(Record.Settings.File, format))
            Start(Record.Settings.File, format, false);
    }
    if (!Recording())
        return;
    if (!GraphicsModeActive()) {
        Stop();
        return;
    }
    SnapshotDac(Record.Dac);
    SnapshotPixels(Record.Pixels);
    // The presenter never waits for the encoder: a frame with no room is dropped and counted.
    if (!RecordFrame(frame, Record.Pixels, Record.Dac, false))
        Stop();
}

void EndWindowRecording()
{
    if (Recording())
        Stop();
}
