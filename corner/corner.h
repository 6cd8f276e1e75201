// The bouncing corner that the programs draw from: a point on the screen and its step per
// pass; what it draws is the outline centred on the screen that has a corner there.
#pragma once

#include <cstdint>

struct Corner {
    int16_t X;
    int16_t Y;
    int16_t StepX;
    int16_t StepY;
};

// Adds the outline centred on the screen through this corner, then moves the corner.
void StepCorner(Corner& corner, uint8_t colour);
// A corner past an edge goes back onto it, moving the other way along that axis.
void BounceCorner(Corner& corner);
