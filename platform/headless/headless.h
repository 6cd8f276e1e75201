// The headless backend: the PC on a virtual clock, its keys from a script, its frames to PNG
// files on request. A ten-second run takes a fraction of a second and repeats exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/record/record.h"

// The longest script file read; a longer one is refused at start.
inline constexpr size_t ScriptFileLimitBytes = 4 * 1024 * 1024;

struct HeadlessSettings {
    std::string Script;           // input events inline; empty: none, the default ending alone
    std::string ScriptFile;       // or from a file
    std::string CaptureFolder;    // where frames go as PNG; empty: none
    // Every Nth frame; 0: only the frames the script names, or every frame where it names none.
    uint32_t CaptureEvery = 0;
};

// Checks the settings (one line on standard error and exit code 2 if they are bad), installs
// the virtual host and runs the main procedure on this thread until it ends the process. With
// record.File, every frame shown from the first of the picture until it goes (or the process
// ends, or record.LengthFrames pass) is recorded there, taken as the captures are; where the
// script has record-start events, from the first of them instead, until its record-stop (a
// later record-start records to a numbered file beside it). The same script gives the same
// bytes. A script's record-start or record-stop without record.File is refused at start.
// SIGINT, SIGTERM and SIGHUP (those not ignored at start) end the run at the virtual clock's
// next step: the recording is finished, then the process ends by the signal.
[[noreturn]] void RunHeadless(const HeadlessSettings& settings, const RecordSettings& record,
                              void (*mainProcedure)());
