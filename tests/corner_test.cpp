/*
 * Checks the corner that drives the moving rectangle, on an emulated PC whose video memory the
 * tests read back. StepCorner draws an outline between the corner and its mirror image through the
 * screen's centre, then moves the corner by its step. BounceCorner, called after it, pulls a
 * corner that has left the 320 by 200 screen back onto the edge and turns that axis round. Between
 * the two calls the corner may therefore lie off the screen.
 */
#include <gtest/gtest.h>

#include <set>

#include "corner/corner.h"
#include "display/display.h"
#include "tests/test_pc.h"

namespace {

class CornerTest : public ::testing::Test {
protected:
    void SetUp() override { StartTestPc(); }
};

bool operator==(const Corner& a, const Corner& b)
{
    return a.X == b.X && a.Y == b.Y && a.StepX == b.StepX && a.StepY == b.StepY;
}

TEST_F(CornerTest, BounceClampsOntoTheEdgeAndReverses)
{
    struct Case {
        Corner Before, After;
    } cases[] = {
        {{320, 50, 1, 1}, {319, 50, -1, 1}},
        {{-1, 50, -1, 1}, {0, 50, 1, 1}},
        {{323, 50, 5, 2}, {319, 50, -5, 2}},
        {{-5, 50, -5, 2}, {0, 50, 5, 2}},
        {{320, -1, 1, -1}, {319, 0, -1, 1}},      // both axes in one call
        {{100, 202, 3, 3}, {100, 199, 3, -3}},
        {{0, 199, -1, 1}, {0, 199, -1, 1}},       // on the edge: not yet reversed
        {{319, 0, 1, -1}, {319, 0, 1, -1}},
    };
    // The case is copied because BounceCorner changes the corner in place.
    for (Case c : cases) {
        BounceCorner(c.Before);
        EXPECT_TRUE(c.Before == c.After) << c.After.X << "," << c.After.Y;
    }
}

TEST_F(CornerTest, StepDrawsAtTheOldPositionThenMoves)
{
    Corner corner{319, 50, 1, 1};
    // The opposite corner is (319 - 319, 199 - 50) = (0, 149), so the outline spans the full width
    // from row 50 to row 149.
    StepCorner(corner, 3);
    EXPECT_EQ(corner.X, 320);
    EXPECT_EQ(corner.Y, 51);
    EXPECT_EQ(Pixel(0, 50), 3);
    EXPECT_EQ(Pixel(319, 149), 3);
    EXPECT_EQ(Pixel(160, 50), 3);
    EXPECT_EQ(Pixel(160, 51), 0);
    BounceCorner(corner);
    StepCorner(corner, 3);
    // The edge columns get the second outline too, and the corner heads back in.
    EXPECT_EQ(Pixel(0, 100), 6);
    EXPECT_EQ(corner.X, 318);
}

TEST_F(CornerTest, CentreAndScreenCornerOutlines)
{
    Corner centre{159, 99, 1, 1};
    StepCorner(centre, 9);
    int changed = 0;
    for (int i = 0; i < 64000; ++i)
        changed += PeekVideo(uint16_t(i)) != 0;
    // The mirror of (159, 99) is (160, 100), which leaves a block of two by two pixels with no
    // inside.
    EXPECT_EQ(changed, 4);
    EXPECT_EQ(Pixel(160, 100), 9);

    ClearScreen();
    Corner screenCorner{0, 199, 1, -1};
    StepCorner(screenCorner, 1);
    changed = 0;
    for (int i = 0; i < 64000; ++i)
        changed += PeekVideo(uint16_t(i)) == 1;
    // The border has 2 * 320 + 2 * 198 = 1036 pixels. Comparing with 1 also shows that none of
    // them was added to twice.
    EXPECT_EQ(changed, 1036);
}

TEST_F(CornerTest, LargeStepsCountFromTheEdgeAfterABounce)
{
    Corner corner{318, 10, 5, 2};
    std::vector<int> xs;
    for (int i = 0; i < 4; ++i) {
        StepCorner(corner, 1);
        BounceCorner(corner);
        xs.push_back(corner.X);
    }
    // 318 + 5 = 323 is clamped to 319, and the overshoot of 4 is dropped, so the way back counts
    // 314, 309, 304 from the edge itself.
    EXPECT_EQ(xs, (std::vector<int>{319, 314, 309, 304}));

    Corner left{5, 10, -5, 2};
    StepCorner(left, 1);
    BounceCorner(left);
    // 5 - 5 lands exactly on the edge, which is still inside, so the step keeps its sign. Only the
    // next move, to -5, is clamped and reversed, and the corner stands at 0 for two steps running.
    EXPECT_EQ(left.X, 0);
    EXPECT_EQ(left.StepX, -5);
    StepCorner(left, 1);
    BounceCorner(left);
    EXPECT_EQ(left.X, 0);
    EXPECT_EQ(left.StepX, 5);
}

TEST_F(CornerTest, UnitStepsRepeatAfter3200StepsAndRectanglesAfter1600)
{
    Corner corner{123, 45, 1, 1};
    const Corner start = corner;
    std::vector<std::pair<int, int>> sizes;
    for (int step = 0; step < 3200; ++step) {
        // The rectangle is set by the distances from the centre lines.
        sizes.emplace_back(std::abs(319 - 2 * corner.X), std::abs(199 - 2 * corner.Y));
        // Colour 0 adds nothing to the pixels, so only the movement matters here.
        StepCorner(corner, 0);
        BounceCorner(corner);
        ASSERT_TRUE(corner.X >= 0 && corner.X <= 319 && corner.Y >= 0 && corner.Y <= 199);
    }
    // Each edge position is held for two steps, so X repeats after 640 steps and Y after 400, and
    // both together first after 3200.
    EXPECT_TRUE(corner == start);
    // 1600 steps are four whole Y periods but two and a half X periods, so X has become 319 - X.
    // That swaps left and right and leaves the rectangle the same.
    for (int n = 0; n < 1600; ++n)
        ASSERT_EQ(sizes[n], sizes[n + 1600]) << n;
}

} // namespace
