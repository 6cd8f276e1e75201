// Where the 320 x 200 picture goes in a window, worked out in the output's real pixels.
#pragma once

#include "platform/window/window_settings.h"

struct PictureLayout {
    int X = 0;              // the picture's rectangle in the output; the rest stays black
    int Y = 0;
    int Width = 0;
    int Height = 0;
    // Sharp scaling: the whole multiples of 320 x 200 that fit in the rectangle (at least
    // one); where they are the rectangle's own width, nearest-neighbour widens the picture
    // exactly. 0 for the other modes.
    int PrescaledWidth = 0;
    int PrescaledHeight = 0;
};

PictureLayout LayOutPicture(int outputWidth, int outputHeight, ScaleChoice scale, bool squarePixels);

struct WindowSize {
    int Width;
    int Height;
};

// The largest whole multiple of the picture's shape (320 x 240 at 4:3, 320 x 200 with square
// pixels) that leaves a tenth of the usable desktop free; at least one.
WindowSize DefaultWindowSize(int usableWidth, int usableHeight, bool squarePixels);
