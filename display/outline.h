// The one outline walk behind OutlineSet, OutlineAdd and OutlineXor.
#pragma once

#include <cstdint>

#include "platform/pc/vga.h"

// Off-screen coordinates are pulled onto the screen: no caller passes one, and nothing
// outside the frame buffer may be written.
inline int16_t OntoScreen(int16_t value, int16_t last) { return value < 0 ? int16_t(0) : value > last ? last : value; }

// The outline's rectangle on the screen, its corners in either order.
struct OutlineBox {
    int Left, Top, Right, Bottom;
};

inline OutlineBox BoxOf(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    int left = OntoScreen(x1, LastColumn);
    int right = OntoScreen(x2, LastColumn);
    int top = OntoScreen(y1, LastRow);
    int bottom = OntoScreen(y2, LastRow);
    if (left > right) {
        int t = left;
        left = right;
        right = t;
    }
    if (top > bottom) {
        int t = top;
        top = bottom;
        bottom = t;
    }
    return {left, top, right, bottom};
}

// Calls visit(offset) for each pixel of the outline, in the order the pixels are visited.
template <typename Visit>
inline void VisitOutline(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Visit visit)
{
    OutlineBox box = BoxOf(x1, y1, x2, y2);
    // The corners belong to the rows, so the sides start one row down and end one row up.
    uint16_t top = uint16_t(ScreenWidth * box.Top + box.Left);
    uint16_t bottom = uint16_t(ScreenWidth * box.Bottom + box.Left);
    for (int x = box.Left; x <= box.Right; ++x) {
        visit(top++);
        visit(bottom++);
    }
    if (box.Top == box.Bottom)
        return;
    uint16_t left = uint16_t(ScreenWidth * (box.Top + 1) + box.Left);
    uint16_t right = uint16_t(left + (box.Right - box.Left));
    for (int y = box.Top + 1; y < box.Bottom; ++y) {
        visit(left);
        visit(right);
        left = uint16_t(left + ScreenWidth);
        right = uint16_t(right + ScreenWidth);
    }
}
