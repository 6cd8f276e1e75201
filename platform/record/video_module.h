// The video encoder as a module of its own: velorin-video.so, linked with FFmpeg's libraries,
// which a program loads when its first video recording begins, so that a run that records no
// video maps none of those libraries (nor the hundred and more that they bring). The module
// holds video_encoder.cpp and exports one procedure, VelorinVideoProcedures, that gives its
// BeginVideo, AddVideoFrame and EndVideo; record's own BeginVideo, AddVideoFrame and EndVideo
// (video_module.cpp) load it and call through them.
#pragma once

#include "platform/record/frame_encoders.h"

// The module's procedures, as frame_encoders.h states them.
struct VideoProcedures {
    decltype(&BeginVideo) Begin;
    decltype(&AddVideoFrame) Add;
    decltype(&EndVideo) End;
};

// The module's one exported symbol: its procedures, a table that lasts as long as the module.
inline constexpr const char* VideoModuleEntry = "VelorinVideoProcedures";
extern "C" const VideoProcedures* VelorinVideoProcedures();

// Where the module is, from the folder above the running executable's, in the build tree
// (build/programs/velorin2, build/bench/velorin_bench) as in an installation (PREFIX/bin).
inline constexpr const char* VideoModuleFromTop = "lib/velorin/velorin-video.so";
