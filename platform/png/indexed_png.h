// Frames as indexed 8-bit PNG files: the frame buffer's bytes as indices, the DAC as PLTE.
// Shared by the headless capture and the window's screenshots.
#pragma once

#include <cstdint>
#include <string>

enum class PngWrite { Written, NameTaken, Failed };

// Writes a 320 x 200 picture as path: first under a temporary name beside it, created
// exclusively, then given path's name, so a reader never sees half a file and a file already
// at path is never replaced (NameTaken). pixels: 64000 indices; dac6bit: 768 components of 6
// bits. With withPixelAspect a pHYs chunk tells viewers that a pixel is 6/5 as tall as it is
// wide, as mode 13h shows on a 4:3 screen. No time or text chunks: the same frame gives the
// same bytes. Unless Written, nothing is left behind and error has a one-line reason.
PngWrite WriteIndexedPng(const char* path, const uint8_t* pixels, const uint8_t* dac6bit, std::string& error,
                         bool withPixelAspect);
