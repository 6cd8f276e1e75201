// The window's picture, drawn one of two ways. Through an SDL renderer: a streaming texture
// copied onto the picture's rectangle in one pass, the bars filled around it (sharp scaling:
// the CPU scales by the plans into a texture that has the picture's size along an axis whose
// lines blend and the frame's along one of whole multiples, which the renderer enlarges with
// nearest-neighbour). Or, where that renderer would itself be the CPU (SDL's
// software renderer, Mesa's llvmpipe), without one: the CPU scales the picture straight into
// the window's own surface and only the picture's rectangle goes to the display each frame.
// Which renderer SDL would make is asked of a short-lived child process where the display
// lets a second one in (X11, Wayland), so that a software OpenGL driver never stays in this
// one. The main thread's alone.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/window/window_settings.h"

// Sets up the drawing for window as settings ask (scale, square pixels, render); false, with
// nothing left open, where neither way can draw there. Before anything else draws on the
// window: SDL's texture framebuffer is turned off for the whole process from here on.
bool OpenDrawing(SDL_Window* window, const WindowSettings& settings);

// The frame buffer through dac (the DAC's 768 bytes, as SnapshotDac gives them) onto the
// window, presented.
void DrawFrame(const uint8_t* dac);

// The window was exposed or changed: the next frame goes out whole, bars included.
void RedrawWhole();

// The largest output in pixels that this way of drawing fills: the renderer's largest texture
// (0 where it names none), or what the surface keeps to (8192, 256 MiB of surface).
void LargestDrawing(int& width, int& height);

// The output's size in pixels now; false where it cannot be had.
bool DrawingOutputSize(int& width, int& height);

// "surface" or "gpu"; and what draws: SDL's renderer name, with OpenGL's own renderer string.
const char* DrawingPath();
const char* DrawingRenderer();
// What holds the pixels that go to the display: "display" (the window system's own image, as
// the surface and SDL's software renderer use it), "texture" (SDL's texture framebuffer, a
// renderer behind the surface) or "none" (a GPU renderer's own).
const char* DrawingFramebuffer();

void CloseDrawing();
