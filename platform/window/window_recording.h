// The window's recordings, whatever draws the window (SDL, Win32): --record's file, from the
// picture's first frame until it goes (platform/record/shown_recording.h), and the record key's
// numbered files. All of it runs on the main thread, at scan-out time; the encoding is the
// recorder's own thread's (platform/record/record.h). The window's title tells of the recording
// under way (Recording(), RecordingPath()). Each window takes its record key itself
// (window_record.h for SDL).
#pragma once

#include <cstdint>
#include <string>

#include "platform/record/record.h"

// Keeps the settings and the folder for numbered files (the current folder when empty);
// --record's file is wanted from now on.
void PrepareWindowRecording(const RecordSettings& settings, const std::string& folder);

// The record key was pressed: starts a recording (PROGRAM-NNNN.gif or .webp in the folder) or
// stops the one under way.
void ToggleWindowRecording();

// The frame scanned out now, numbered as the frame clock numbers it, whether or not the window
// shows it: starts --record's recording at the picture's first frame and ends any recording
// when the picture is gone.
void RecordScannedFrame(uint64_t frame);

// Finishes the recording under way, if any, so that its file is whole at every way out.
void EndWindowRecording();
