// What the interactive backends tell of a run's state beside the picture, in the same words:
// the window in its title, the terminal on its status line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The recording under way (its file's name, without the folder; recordingPath empty: none) and
// what the lock states of lockFlags (the BIOS data area's) stop: Num Lock the palette's
// rotation, Scroll Lock the drawing. "recording velorin2-0001.gif, rotation and drawing
// stopped"; empty where there is nothing to tell.
std::string RunStateWords(std::string_view recordingPath, uint8_t lockFlags);

// Pause's hold, in words.
inline constexpr std::string_view PausedWords = "paused: the next key goes on";
