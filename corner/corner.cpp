#include "corner/corner.h"

#include "display/display.h"

void StepCorner(Corner& corner, uint8_t colour)
{
    OutlineAdd(corner.X, corner.Y, int16_t(319 - corner.X), int16_t(199 - corner.Y), colour);
    corner.X = int16_t(corner.X + corner.StepX);
    corner.Y = int16_t(corner.Y + corner.StepY);
}

void BounceCorner(Corner& corner)
{
    if (corner.X > 319) {
        corner.StepX = int16_t(-corner.StepX);
        corner.X = 319;
    } else if (corner.X < 0) {
        corner.StepX = int16_t(-corner.StepX);
        corner.X = 0;
    }
    if (corner.Y > 199) {
        corner.StepY = int16_t(-corner.StepY);
        corner.Y = 199;
    } else if (corner.Y < 0) {
        corner.StepY = int16_t(-corner.StepY);
        corner.Y = 0;
    }
}
