// The one outline walk behind OutlineSet, OutlineAdd and OutlineXor.
#pragma once

#include <cstdint>

// Off-screen coordinates are pulled onto the screen: no caller passes one, and nothing
// outside the frame buffer may be written.
inline int16_t OntoScreen(int16_t value, int16_t last) { return value < 0 ? int16_t(0) : value > last ? last : value; }

// Calls visit(offset) for each pixel of the outline, in the order the pixels are visited.
template <typename Visit>
inline void VisitOutline(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Visit visit)
{
    constexpr int Width = 320;
    x1 = OntoScreen(x1, Width - 1);
    x2 = OntoScreen(x2, Width - 1);
    y1 = OntoScreen(y1, 199);
    y2 = OntoScreen(y2, 199);
    if (x1 >= x2) {
        int16_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 >= y2) {
        int16_t t = y1;
        y1 = y2;
        y2 = t;
    }
    // The corners belong to the rows, so the sides start one row down and end one row up.
    uint16_t top = uint16_t(Width * y1 + x1);
    uint16_t bottom = uint16_t(Width * y2 + x1);
    for (int x = x1; x <= x2; ++x) {
        visit(top++);
        visit(bottom++);
    }
    if (y1 == y2)
        return;
    uint16_t left = uint16_t(Width * (y1 + 1) + x1);
    uint16_t right = uint16_t(left + (x2 - x1));
    for (int y = y1 + 1; y < y2; ++y) {
        visit(left);
        visit(right);
        left = uint16_t(left + Width);
        right = uint16_t(right + Width);
    }
}
