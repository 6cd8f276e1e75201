#include "platform/window/scaling.h"

#include <cstdint>

#include "platform/pc/vga.h"

namespace {

// The PC's monitor shows mode 13h's 320 x 200 pixels on a 4:3 tube, so a pixel is 6/5 as tall
// as it is wide; square pixels give the 16:10 of the raw grid.
constexpr int AspectWidth = 4;
constexpr int AspectHeight = 3;
constexpr int SquareAspectWidth = 8;
constexpr int SquareAspectHeight = 5;

PictureLayout Centre(int outputWidth, int outputHeight, int width, int height)
{
    PictureLayout layout;
    layout.Width = width;
    layout.Height = height;
    layout.X = (outputWidth - width) / 2;
    layout.Y = (outputHeight - height) / 2;
    return layout;
}

PictureLayout Fit(int outputWidth, int outputHeight, bool squarePixels)
{
    int aspectWidth = squarePixels ? SquareAspectWidth : AspectWidth;
    int aspectHeight = squarePixels ? SquareAspectHeight : AspectHeight;
    int64_t wide = int64_t(outputWidth) * aspectHeight;
    int64_t tall = int64_t(outputHeight) * aspectWidth;
    if (wide > tall)
        return Centre(outputWidth, outputHeight, int(tall / aspectHeight), outputHeight);
    return Centre(outputWidth, outputHeight, outputWidth, int(wide / aspectWidth));
}

// Whole multiples on both axes, as close to a 5:6 pixel as whole numbers come (exact at 5 x 6,
// 1600 x 1200); the tallest such picture that fits.
bool FitWholeMultiples(int outputWidth, int outputHeight, bool squarePixels, PictureLayout& layout)
{
    for (int down = outputHeight / ScreenHeight; down >= 1; --down) {
        int across = squarePixels ? down : (5 * down + 3) / 6;
        if (across < 1)
            across = 1;
        if (across * ScreenWidth <= outputWidth) {
            layout = Centre(outputWidth, outputHeight, across * ScreenWidth, down * ScreenHeight);
            return true;
        }
    }
    return false;
}

} // namespace

PictureLayout LayOutPicture(int outputWidth, int outputHeight, ScaleChoice scale, bool squarePixels)
{
    if (outputWidth <= 0 || outputHeight <= 0)
        return {};
    PictureLayout layout;
    if (scale == ScaleChoice::Integer && FitWholeMultiples(outputWidth, outputHeight, squarePixels, layout))
        return layout;
    // Smaller than one whole multiple, integer scaling shrinks as nearest-neighbour does.
    layout = Fit(outputWidth, outputHeight, squarePixels);
    if (scale == ScaleChoice::Sharp) {
        int across = layout.Width / ScreenWidth;
        int down = layout.Height / ScreenHeight;
        layout.PrescaledWidth = (across < 1 ? 1 : across) * ScreenWidth;
        layout.PrescaledHeight = (down < 1 ? 1 : down) * ScreenHeight;
    }
    return layout;
}

WindowSize DefaultWindowSize(int usableWidth, int usableHeight, bool squarePixels)
{
    int unitHeight = squarePixels ? ScreenHeight : ScreenWidth * AspectHeight / AspectWidth;
    int across = int(int64_t(usableWidth) * 9 / 10 / ScreenWidth);
    int down = int(int64_t(usableHeight) * 9 / 10 / unitHeight);
    int times = across < down ? across : down;
    if (times < 1)
        times = 1;
    return {times * ScreenWidth, times * unitHeight};
}
