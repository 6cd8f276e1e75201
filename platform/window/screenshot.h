// Print Screen: the picture as an indexed PNG under a new name.
#pragma once

#include <cstdint>
#include <string>

// Writes pixels (64000 indices) and dac (768 6-bit components) as PROGRAM-NNNN.png in folder
// (the current folder when empty), NNNN the first number from the last one used whose name is
// free; a file already there is never replaced. Says on standard error which file it wrote,
// or in one line why it could not.
void SaveScreenshot(const std::string& folder, const uint8_t* pixels, const uint8_t* dac);
