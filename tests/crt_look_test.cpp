// The CRT look of the CPU's scaler: the scan lines' period and their gap, the aperture mask's
// triads, a colour's average over a row's lines and a triad, and the clean look left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/vga.h"
#include "platform/window/frame_convert.h"
#include "platform/window/picture_scaler.h"

namespace {

uint32_t Texel(int red, int green, int blue)
{
    return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

int Channel(uint32_t texel, int channel) { return int(texel >> (16 - 8 * channel)) & 0xFF; } // 0 red, 1 green, 2 blue

// A frame whose every row is one colour, the row's own, each channel a step from its
// neighbours': row y is (y, 255 - y, 55 + y) when bright (full green at the top), or those
// halved.
std::vector<uint32_t> RowFrame(bool bright)
{
    std::vector<uint32_t> frame(FramePixels);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            frame[size_t(y * ScreenWidth + x)] =
                bright ? Texel(y, 255 - y, 55 + y) : Texel(y / 2, (255 - y) / 2, (55 + y) / 2);
    return frame;
}

std::vector<uint32_t> Scale(const std::vector<uint32_t>& frame, int width, int height, LookChoice look,
                            ScaleChoice scale = ScaleChoice::Sharp)
{
    ScalePlan plan;
    PlanScaling(scale, width, height, plan, look);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    ScalePicture(frame.data(), plan, out.data(), width * 4);
    return out;
}

// At twice the size each row is two screen rows: its lit line, then its gap, darker by the
// stated ratio in every channel, and the mask's triad across, the same in every triad.
TEST(CrtLook, TwoScreenRowsAPcRowTheSecondDarker)
{
    std::vector<uint32_t> frame = RowFrame(false);
    std::vector<uint32_t> out = Scale(frame, 960, 400, LookChoice::Crt);
    for (int y = 0; y < ScreenHeight; ++y) {
        const uint32_t* lit = &out[size_t(2 * y) * 960];
        const uint32_t* gap = lit + 960;
        for (int x = 0; x < 960; ++x) {
            ASSERT_EQ(lit[x], lit[x % 3]) << y << " " << x;
            ASSERT_EQ(gap[x], gap[x % 3]) << y << " " << x;
            ASSERT_EQ(lit[x] >> 24, 0xFFu);
            ASSERT_EQ(gap[x] >> 24, 0xFFu);
        }
        uint32_t source = frame[size_t(y * ScreenWidth)];
        for (int channel = 0; channel < 3; ++channel) {
            int in = Channel(source, channel);
            for (int x = 0; x < 3; ++x) {
                // The column's own phosphor lit most: red, green, blue across the triad.
                double mask = x == channel ? MaskOn : MaskOff;
                EXPECT_NEAR(Channel(lit[x], channel), in * LitGain * mask, 1.5) << y << " " << channel << " " << x;
                EXPECT_NEAR(Channel(gap[x], channel), in * GapGain * mask, 1.5) << y << " " << channel << " " << x;
                if (in >= 40) {
                    EXPECT_NEAR(double(Channel(gap[x], channel)) / Channel(lit[x], channel), GapToLit, 0.02);
                }
            }
        }
    }
}

// The average over one row's lines and one triad is the row's colour, but for the brightest
// channels, which clip: at every size, the lines equally tall to a fraction of a screen row.
TEST(CrtLook, AColoursAverageStaysTheFramesOverACell)
{
    std::vector<uint32_t> frame = RowFrame(true);
    for (auto [width, height] : {std::pair{960, 400}, std::pair{960, 720}, std::pair{1281, 961}, std::pair{960, 600}}) {
        std::vector<uint32_t> out = Scale(frame, width, height, LookChoice::Crt);
        // Screen rows by the PC row they fall in, shared where they straddle two.
        std::vector<double> sums(size_t(ScreenHeight) * 3);
        std::vector<double> weights(ScreenHeight);
        for (int y = 0; y < height; ++y) {
            double top = double(y) * ScreenHeight / height;
            double bottom = double(y + 1) * ScreenHeight / height;
            for (int row = int(top); row < ScreenHeight && row < bottom; ++row) {
                double share = std::min(bottom, row + 1.0) - std::max(top, double(row));
                weights[size_t(row)] += share;
                for (int x = 0; x < 3; ++x)
                    for (int channel = 0; channel < 3; ++channel)
                        sums[size_t(row) * 3 + size_t(channel)] +=
                            share * Channel(out[size_t(y) * size_t(width) + size_t(x)], channel) / 3;
            }
        }
        for (int row = 1; row < ScreenHeight - 1; ++row) {
            for (int channel = 0; channel < 3; ++channel) {
                double in = Channel(frame[size_t(row * ScreenWidth)], channel);
                double mean = sums[size_t(row) * 3 + size_t(channel)] / weights[size_t(row)];
                // Below the clip the light is kept within 2%; full channels lose at most 8%.
                double allowed = in * LitGain * MaskOn <= 255 ? 0.02 * in + 1.5 : 0.08 * 255;
                EXPECT_NEAR(mean, in, allowed) << width << "x" << height << " row " << row << " channel " << channel;
            }
        }
    }
}

// Below two screen rows a PC row there is no room for a gap: the lines blend into an even row.
TEST(CrtLook, SmallPicturesHaveNoLines)
{
    std::vector<uint32_t> frame = RowFrame(false);
    std::vector<uint32_t> out = Scale(frame, 320, 200, LookChoice::Crt);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < 3; ++x)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(Channel(out[size_t(y) * 320 + size_t(x)], channel),
                            Channel(frame[size_t(y * ScreenWidth)], channel) * (x == channel ? MaskOn : MaskOff) *
                                (LitGain + GapGain) / 2,
                            2.0)
                    << y << " " << x << " " << channel;
}

// The clean look is the scaling alone, whatever plan came before it.
TEST(CrtLook, TheCleanLookIsTheScalingAlone)
{
    std::vector<uint32_t> frame = RowFrame(true);
    for (ScaleChoice scale : {ScaleChoice::Sharp, ScaleChoice::Nearest, ScaleChoice::Smooth}) {
        ScalePlan plan;
        PlanScaling(scale, 960, 720, plan, LookChoice::Crt);
        PlanScaling(scale, 960, 720, plan);
        std::vector<uint32_t> replanned(960 * 720);
        ScalePicture(frame.data(), plan, replanned.data(), 960 * 4);
        EXPECT_EQ(replanned, Scale(frame, 960, 720, LookChoice::Clean, scale));
        std::vector<uint32_t> crt = Scale(frame, 960, 720, LookChoice::Crt, scale);
        EXPECT_NE(crt, replanned);
    }
    // At a whole multiple the clean sharp picture is every pixel repeated.
    std::vector<uint32_t> out = Scale(frame, 640, 400, LookChoice::Clean);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(out[size_t(y) * 640 + size_t(x)], frame[size_t(y / 2 * ScreenWidth + x / 2)]);
}

// The scaler's fast rows (repeated texels, blends sixteen channels at a time) against the
// plans worked by hand, texel by texel: the clean look at sizes of every kind.
TEST(CrtLook, FastRowsAreThePlansExactly)
{
    std::vector<uint32_t> frame(FramePixels);
    for (size_t k = 0; k < frame.size(); ++k)
        frame[k] = 0xFF000000u | uint32_t(k * 2654435761u >> 8 & 0xFFFFFF);
    auto mix = [](int a, int b, int blend) { return (a * (256 - blend) + b * blend) >> 8; };
    for (auto [width, height] :
         {std::pair{640, 400}, std::pair{960, 720}, std::pair{1280, 960}, std::pair{1001, 777}, std::pair{333, 250}}) {
        std::vector<uint32_t> out = Scale(frame, width, height, LookChoice::Clean);
        std::vector<PixelSource> columns = PlanAxis(ScaleChoice::Sharp, ScreenWidth, width);
        std::vector<PixelSource> rows = PlanAxis(ScaleChoice::Sharp, ScreenHeight, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                PixelSource row = rows[size_t(y)];
                PixelSource column = columns[size_t(x)];
                uint32_t expected = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    auto at = [&](int r, int c) { return int(frame[size_t(r * ScreenWidth + c)] >> shift) & 0xFF; };
                    auto across = [&](int r) {
                        return column.Blend ? mix(at(r, column.Source), at(r, column.Source + 1), column.Blend)
                                            : at(r, column.Source);
                    };
                    int value =
                        row.Blend ? mix(across(row.Source), across(row.Source + 1), row.Blend) : across(row.Source);
                    expected |= uint32_t(value) << shift;
                }
                ASSERT_EQ(out[size_t(y) * size_t(width) + size_t(x)], expected)
                    << width << "x" << height << " " << x << "," << y;
            }
        }
    }
}

// A picture in video memory through the DAC, as a program leaves one: every colour register a
// colour of its own, bright ones among them (whose lit lines clip), and each pixel's register
// another than its neighbours'.
class CrtLookFromVideoMemory : public testing::Test {
protected:
    void SetUp() override
    {
        ResetPc();
        PortOut(0x3C8, 0);
        for (int k = 0; k < 256; ++k) {
            PortOut(0x3C9, uint8_t(k * 5 % 64));
            PortOut(0x3C9, uint8_t((k * 11 + 20) % 64));
            PortOut(0x3C9, uint8_t(63 - k % 64));
        }
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                PokeVideo(uint16_t(y * ScreenWidth + x), uint8_t(x * 7 + y * 13 + (x * y >> 3)));
        uint8_t dac[DacBytes];
        ASSERT_TRUE(SnapshotDac(dac));
        BuildArgbColours(dac, Colours);
        ConvertFrameToArgb(dac, Texels.data(), ScreenWidth * 4);
    }

    // The picture from video memory (the tables where the plan has them) and from the texels.
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> BothWays(ScaleChoice scale, int width, int height)
    {
        ScalePlan plan;
        PlanScaling(scale, width, height, plan, LookChoice::Crt);
        Tables = !plan.CrtTables.empty();
        // One texel of slack after each row, which neither may touch.
        int pitch = width + 1;
        std::vector<uint32_t> fromMemory(size_t(pitch) * size_t(height), 0x12345678u);
        std::vector<uint32_t> fromTexels = fromMemory;
        ScaleFrameBuffer(Colours, plan, fromMemory.data(), pitch * 4);
        ScalePicture(Texels.data(), plan, fromTexels.data(), pitch * 4);
        // The tables' rows stored 16 bytes at a time are those stored 32 at a time.
        plan.CrtAvx2 = false;
        std::vector<uint32_t> sixteen(fromMemory.size(), 0x12345678u);
        ScaleFrameBuffer(Colours, plan, sixteen.data(), pitch * 4);
        EXPECT_EQ(sixteen, fromMemory) << width << "x" << height;
        return {fromMemory, fromTexels};
    }

    uint32_t Colours[256] = {};
    std::vector<uint32_t> Texels = std::vector<uint32_t>(FramePixels);
    bool Tables = false;
};

// From video memory through the tables, each channel is within 1 of the picture from the
// texels (a row across a gap and the next lit line rounds its two parts apart), alpha full and
// the slack after each row untouched; where the columns are no whole multiple both ways are one.
TEST_F(CrtLookFromVideoMemory, TheTablesAreThePlainPassWithinOne)
{
    struct Case {
        ScaleChoice Scale;
        int Width;
        int Height;
        bool Tables;
    };
    for (Case c : {Case{ScaleChoice::Sharp, 960, 720, true}, Case{ScaleChoice::Sharp, 1280, 960, true},
                   Case{ScaleChoice::Sharp, 1600, 1200, true}, Case{ScaleChoice::Sharp, 640, 400, true},
                   Case{ScaleChoice::Sharp, 1000, 750, false}, Case{ScaleChoice::Nearest, 960, 720, true},
                   Case{ScaleChoice::Integer, 1280, 800, true}, Case{ScaleChoice::Sharp, 320, 200, true},
                   Case{ScaleChoice::Smooth, 960, 720, false}}) {
        auto [fromMemory, fromTexels] = BothWays(c.Scale, c.Width, c.Height);
        ASSERT_EQ(Tables, c.Tables) << c.Width << "x" << c.Height;
        int pitch = c.Width + 1;
        int differing = 0;
        for (int y = 0; y < c.Height; ++y) {
            const uint32_t* a = &fromMemory[size_t(y) * size_t(pitch)];
            const uint32_t* b = &fromTexels[size_t(y) * size_t(pitch)];
            ASSERT_EQ(a[c.Width], 0x12345678u) << c.Width << "x" << c.Height << " row " << y;
            ASSERT_EQ(b[c.Width], 0x12345678u) << c.Width << "x" << c.Height << " row " << y;
            for (int x = 0; x < c.Width; ++x) {
                ASSERT_EQ(a[x] >> 24, 0xFFu) << c.Width << "x" << c.Height << " " << x << "," << y;
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_NEAR(Channel(a[x], channel), Channel(b[x], channel), 1)
                        << c.Width << "x" << c.Height << " " << x << "," << y << " channel " << channel;
                differing += a[x] != b[x];
            }
        }
        if (!c.Tables) {
            EXPECT_EQ(differing, 0) << c.Width << "x" << c.Height;
        }
    }
}

// Each output texel is the light of the scan lines its row covers, by their shares, through the
// mask, added up and then clipped: worked out in doubles from the plans of both axes, where
// only the multipliers' rounding to 128ths (at most a unit for each of a row's two parts) and
// the result's may differ. (Clipped apart and then blended, a bright row across a gap and the
// next lit line would be darker by a tenth.)
TEST_F(CrtLookFromVideoMemory, EachRowIsItsLinesLightAddedThenClipped)
{
    auto mix = [](int a, int b, int blend) { return (a * (256 - blend) + b * blend) >> 8; };
    for (auto [width, height] : {std::pair{960, 720}, std::pair{1280, 960}, std::pair{1000, 750}}) {
        auto [fromMemory, fromTexels] = BothWays(ScaleChoice::Sharp, width, height);
        std::vector<PixelSource> columns = PlanAxis(ScaleChoice::Sharp, ScreenWidth, width);
        std::vector<PixelSource> lines = PlanAxis(ScaleChoice::Sharp, ScanLines, height);
        for (int y = 0; y < height; ++y) {
            PixelSource line = lines[size_t(y)];
            for (int x = 0; x < width; ++x) {
                PixelSource column = columns[size_t(x)];
                for (int channel = 0; channel < 3; ++channel) {
                    auto scaled = [&](int row) {
                        auto at = [&](int c) { return Channel(Texels[size_t(row * ScreenWidth + c)], channel); };
                        return column.Blend ? mix(at(column.Source), at(column.Source + 1), column.Blend)
                                            : at(column.Source);
                    };
                    auto light = [&](int scanLine) {
                        return scaled(scanLine / 2) * (scanLine % 2 ? GapGain : LitGain) *
                               (x % 3 == channel ? MaskOn : MaskOff);
                    };
                    double sum = light(line.Source) * (256 - line.Blend) / 256;
                    if (line.Blend)
                        sum += light(line.Source + 1) * line.Blend / 256;
                    double expected = std::min(sum, 255.0);
                    int got = Channel(fromTexels[size_t(y) * size_t(width + 1) + size_t(x)], channel);
                    ASSERT_NEAR(got, expected, 2.5)
                        << width << "x" << height << " " << x << "," << y << " channel " << channel;
                }
            }
        }
    }
}

} // namespace
