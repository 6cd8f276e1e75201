// --record's recording of the picture as it is shown, the same in every backend: the file
// starts with the first frame the backend hands over and ends when the picture goes (or the
// run ends), or when --record-length is over. Frames go to whatever recording is under way, so
// a backend that starts its own (the window's record key) hands them over here too, and
// --record-length ends those as well. A backend may instead start and stop recordings itself
// (a script's record-start and record-stop). The owner's procedures, as record.h's.
#pragma once

#include <cstdint>

#include "platform/record/record.h"

// Keeps settings; with fromFirstFrame, --record's file (settings.File, a name already checked)
// is wanted from now on. An empty File, or one without a recording's extension, is no file.
void WantShownRecording(const RecordSettings& settings, bool fromFirstFrame = true);

// Wants a recording from the next frame shown: --record's file the first time, afterwards the
// next free PROGRAM-NNNN name with its extension in its folder. Nothing while a recording is
// under way or wanted already, or without --record's file.
void RequestShownRecording();

// Whether RecordShownFrame takes a frame now: --record's file is still wanted, or a recording
// is under way. A backend that does not copy the picture for itself copies it only then.
bool ShownRecordingWanted();

// The frame numbered frame is shown (pixels and dac as RecordFrame takes them, waitForRoom as
// there): starts the wanted recording on the first such frame and hands the frame to the
// recording under way, which --record-length finishes at the first frame beyond its length. A
// file that cannot be started is not wanted again; a recording that fails (it has said why) is
// finished, and the run goes on without it.
void RecordShownFrame(uint64_t frame, const uint8_t* pixels, const uint8_t* dac, bool waitForRoom);

// The picture is gone, the run ends, or the recording is to stop: finishes the recording under
// way, if any, and --record's file is no longer wanted.
void EndShownRecording();
