/*
 * Checks the arithmetic that places a 320x200 picture in a window and picks the window's first
 * size. Two tests compare tables of hand-worked sizes with LayOutPicture and DefaultWindowSize,
 * and a third sweeps a grid of window sizes for rules that hold whatever the numbers. Unless
 * pixels are square, the picture is stretched to 4:3, so a source pixel is 5 wide to 6 high.
 * Nothing is drawn and no state is shared: the functions get plain numbers and return plain
 * structures.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/scaling.h"

namespace {

// Expected is written as X, Y, Width, Height, then the prescaled width and height, which are zero
// where the scale has no first step.
struct LayoutCase {
    int OutputWidth;
    int OutputHeight;
    ScaleChoice Scale;
    bool SquarePixels;
    PictureLayout Expected;
};

// Turns a layout into one string such as "666x500+167+0 step 640x400", so that a failed comparison
// shows the six numbers together.
std::string Describe(const PictureLayout& l)
{
    return std::to_string(l.Width) + "x" + std::to_string(l.Height) + "+" + std::to_string(l.X) + "+" +
           std::to_string(l.Y) + " step " + std::to_string(l.PrescaledWidth) + "x" + std::to_string(l.PrescaledHeight);
}

TEST(Scaling, PictureRectangleForWindowSizes)
{
    // Sizes round down. For 1000x500 at 4:3, the height allows 500 * 4 / 3 = 666 columns, X is
    // (1000 - 666) / 2 = 167, and the step is 2 * 320 by 2 * 200. For integer scaling at
    // 1920x1080, five rows per pixel fit and call for 5 * 5 / 6 = 4.17 columns, so four are used:
    // 1280x1000. Empty or negative sizes give a layout of zeros.
    const LayoutCase cases[] = {
        // Sharp: the 4:3 rectangle, and the whole multiple below it on each axis.
        {960, 720, ScaleChoice::Sharp, false, {0, 0, 960, 720, 960, 600}},
        {1000, 500, ScaleChoice::Sharp, false, {167, 0, 666, 500, 640, 400}},
        {1280, 1024, ScaleChoice::Sharp, false, {0, 32, 1280, 960, 1280, 800}},
        {1920, 1080, ScaleChoice::Sharp, false, {240, 0, 1440, 1080, 1280, 1000}},
        {3840, 2160, ScaleChoice::Sharp, false, {480, 0, 2880, 2160, 2880, 2000}},
        {961, 720, ScaleChoice::Sharp, false, {0, 0, 960, 720, 960, 600}},
        // Below one multiple the step is the picture itself, shrunk smoothly.
        {300, 200, ScaleChoice::Sharp, false, {17, 0, 266, 200, 320, 200}},
        {960, 720, ScaleChoice::Sharp, true, {0, 60, 960, 600, 960, 600}},
        {960, 720, ScaleChoice::Nearest, false, {0, 0, 960, 720, 0, 0}},
        {1000, 500, ScaleChoice::Smooth, false, {167, 0, 666, 500, 0, 0}},
        {1000, 500, ScaleChoice::Nearest, true, {100, 0, 800, 500, 0, 0}},
        // Integer: whole multiples across and down, as near a 5:6 pixel as they come.
        {960, 720, ScaleChoice::Integer, false, {0, 60, 960, 600, 0, 0}},
        {1600, 1200, ScaleChoice::Integer, false, {0, 0, 1600, 1200, 0, 0}},
        {1280, 1024, ScaleChoice::Integer, false, {0, 12, 1280, 1000, 0, 0}},
        {1920, 1080, ScaleChoice::Integer, false, {320, 40, 1280, 1000, 0, 0}},
        // Too narrow for five across: four down gives three across.
        {1000, 1000, ScaleChoice::Integer, false, {20, 100, 960, 800, 0, 0}},
        {1920, 1080, ScaleChoice::Integer, true, {160, 40, 1600, 1000, 0, 0}},
        {640, 400, ScaleChoice::Integer, false, {0, 0, 640, 400, 0, 0}},
        // Smaller than one multiple, integer shrinks as nearest does.
        {319, 199, ScaleChoice::Integer, false, {27, 0, 265, 199, 0, 0}},
        {0, 0, ScaleChoice::Sharp, false, {0, 0, 0, 0, 0, 0}},
        {-5, 100, ScaleChoice::Integer, false, {0, 0, 0, 0, 0, 0}},
    };
    for (const LayoutCase& c : cases) {
        PictureLayout got = LayOutPicture(c.OutputWidth, c.OutputHeight, c.Scale, c.SquarePixels);
        EXPECT_EQ(Describe(got), Describe(c.Expected))
            << c.OutputWidth << "x" << c.OutputHeight << " scale " << int(c.Scale) << " square " << c.SquarePixels;
    }
}

// Whatever the window, the picture fits, is centred, keeps its shape to the pixel, and sharp's
// first step never exceeds the picture once the picture is at least one multiple.
TEST(Scaling, EverySizeKeepsTheShapeAndFits)
{
    for (bool square : {false, true}) {
        // Square pixels keep 320:200, which is 8:5; otherwise the target is 4:3.
        int aspectWidth = square ? 8 : 4;
        int aspectHeight = square ? 5 : 3;
        // The steps 7 and 11 share no factor with 320 or 200, so the sampled sizes fall at many
        // different distances from a whole multiple.
        for (int width = 1; width <= 2000; width += 7) {
            for (int height = 1; height <= 1500; height += 11) {
                for (ScaleChoice scale : {ScaleChoice::Sharp, ScaleChoice::Nearest}) {
                    PictureLayout l = LayOutPicture(width, height, scale, square);
                    ASSERT_TRUE(l.Width <= width && l.Height <= height && l.X >= 0 && l.Y >= 0)
                        << width << "x" << height;
                    // Doubling avoids halves: an odd remainder leaves one side a pixel wider, as
                    // 960 in 961 with X = 0 gives a difference of 1.
                    ASSERT_LE(std::abs(2 * l.X + l.Width - width), 1);
                    ASSERT_LE(std::abs(2 * l.Y + l.Height - height), 1);
                    // At least one side touches the window, so a picture that is merely small
                    // enough does not pass.
                    ASSERT_TRUE(l.Width == width || l.Height == height) << width << "x" << height;
                    // Within one pixel of the exact shape on the shorter side.
                    ASSERT_LE(std::abs(l.Width * aspectHeight - l.Height * aspectWidth),
                              aspectWidth > aspectHeight ? aspectWidth : aspectHeight)
                        << width << "x" << height;
                    // Below 320x200 the first step stays at one multiple and is larger than the
                    // picture, so the rule starts here. A remainder under 320 and 200 shows that
                    // the step is the largest multiple that fits.
                    if (scale == ScaleChoice::Sharp && l.Width >= 320 && l.Height >= 200) {
                        ASSERT_TRUE(l.PrescaledWidth <= l.Width && l.PrescaledHeight <= l.Height &&
                                    l.PrescaledWidth % 320 == 0 && l.PrescaledHeight % 200 == 0 &&
                                    l.Width - l.PrescaledWidth < 320 && l.Height - l.PrescaledHeight < 200)
                            << width << "x" << height;
                    }
                }
                PictureLayout whole = LayOutPicture(width, height, ScaleChoice::Integer, square);
                // Smaller windows are left out because integer scaling shrinks the picture there
                // and gives no whole multiple.
                if (width >= 320 && height >= 200) {
                    ASSERT_TRUE(whole.Width % 320 == 0 && whole.Height % 200 == 0 && whole.Width <= width &&
                                whole.Height <= height)
                        << width << "x" << height;
                }
            }
        }
    }
}

TEST(Scaling, DefaultWindowIsTheLargestMultipleThatFitsComfortably)
{
    struct Case {
        int UsableWidth;
        int UsableHeight;
        bool SquarePixels;
        int Width;
        int Height;
    };
    // Sizes grow in steps of 320x240, or 320x200 with square pixels. A usable height of 800 admits
    // 720, exactly nine tenths, while 799 drops to 480. One multiple is the least, even when it
    // exceeds the usable area, as for 300x200.
    const Case cases[] = {
        {1280, 1024, false, 960, 720},  {1920, 1050, false, 960, 720},   {2560, 1400, false, 1600, 1200},
        {3840, 2120, false, 2240, 1680}, {800, 600, false, 640, 480},     {640, 480, false, 320, 240},
        {300, 200, false, 320, 240},     {1280, 1024, true, 960, 600},    {1920, 1050, true, 1280, 800},
        {1280, 800, false, 960, 720},    {1280, 799, false, 640, 480},
    };
    for (const Case& c : cases) {
        WindowSize size = DefaultWindowSize(c.UsableWidth, c.UsableHeight, c.SquarePixels);
        EXPECT_EQ(std::to_string(size.Width) + "x" + std::to_string(size.Height),
                  std::to_string(c.Width) + "x" + std::to_string(c.Height))
            << c.UsableWidth << "x" << c.UsableHeight << " square " << c.SquarePixels;
    }
}

} // namespace
