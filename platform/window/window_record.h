// The window's recordings: --record's file, from the picture's first frame until it goes
// (platform/record/shown_recording.h), and the record key's numbered files. All of it runs on
// the main thread, at scan-out time; the encoding is the recorder's own thread's
// (platform/record/record.h). The window's title tells of the recording under way
// (Recording(), RecordingPath()).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/record/record.h"
#include "platform/window/lock_keys.h"

// Keeps the settings, the folder for numbered files (the current folder when empty) and the
// record key (--record-key, Ctrl+Alt+R unless the settings say otherwise: Ctrl+Alt with the
// function keys would be the custom of emulators, but Linux desktops keep those for switching
// consoles); --record's file is wanted from now on.
void PrepareWindowRecording(const RecordSettings& settings, const std::string& folder, const WindowKey& key);

// The record key starts a recording (PROGRAM-NNNN.gif or .webp in the folder) or stops the one
// under way. True when the event was the platform's: the press, or the release of its key.
bool TakeRecordKey(const SDL_KeyboardEvent& key);

// The frame scanned out now, numbered as the frame clock numbers it, whether or not the window
// shows it: starts --record's recording at the picture's first frame and ends any recording
// when the picture is gone.
void RecordScannedFrame(uint64_t frame);

// Finishes the recording under way, if any, so that its file is whole at every way out.
void EndWindowRecording();
