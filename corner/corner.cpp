/*
 * Draws the outline at the corner, then moves the corner; BounceCorner must run before the next
 * StepCorner, which draws without checking the edges.
 */
#include "corner/corner.h"

#include "display/display.h"
#include "platform/pc/vga.h"

void StepCorner(Corner& corner, uint8_t colour)
{
    OutlineAdd(corner.X, corner.Y, int16_t(LastColumn - corner.X), int16_t(LastRow - corner.Y), colour);
    corner.X = int16_t(corner.X + corner.StepX);
    corner.Y = int16_t(corner.Y + corner.StepY);
}

void BounceCorner(Corner& corner)
{
    // Overshoot is dropped, not reflected: with 319 as the last column, 318 and step 3 give 321,
    // which becomes 319 and step -3.
    if (corner.X > LastColumn) {
        corner.StepX = int16_t(-corner.StepX);
        corner.X = LastColumn;
    } else if (corner.X < 0) {
        corner.StepX = int16_t(-corner.StepX);
        corner.X = 0;
    }
    if (corner.Y > LastRow) {
        corner.StepY = int16_t(-corner.StepY);
        corner.Y = LastRow;
    } else if (corner.Y < 0) {
        corner.StepY = int16_t(-corner.StepY);
        corner.Y = 0;
    }
}
