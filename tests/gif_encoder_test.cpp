// The GIF encoder's frames of what changed, on pictures the programs seldom make (every colour
// of the DAC in the changed pixels, colours equal under other indices, a frame as the last),
// read back by giflib's decoder and drawn one over the other as a viewer draws them.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/record/frame_encoders.h"

namespace {

struct Frame {
    std::vector<uint8_t> Pixels = std::vector<uint8_t>(FramePixels);
    std::vector<uint8_t> Dac = std::vector<uint8_t>(DacBytes);
};

// Every register its own colour: red the low six bits of the index, green the high two.
Frame DistinctColours()
{
    Frame frame;
    for (int k = 0; k < 256; ++k) {
        frame.Dac[3 * k] = uint8_t(k & 63);
        frame.Dac[3 * k + 1] = uint8_t(k >> 6);
    }
    for (int k = 0; k < FramePixels; ++k)
        frame.Pixels[k] = uint8_t((k % ScreenWidth + k / ScreenWidth) % 256);
    return frame;
}

struct Block {
    int Left, Top, Width, Height, Entries, Transparent;
};

class GifEncoderTest : public testing::Test {
protected:
    void SetUp() override
    {
        Sink = std::make_unique<RecordSink>();
        Sink->File = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(Sink->File, 0);
    }
    void TearDown() override { close(Sink->File); }

    // The frames encoded at width x height; the decoded frames and their blocks.
    void Encode(const std::vector<Frame>& frames, int width = ScreenWidth, int height = ScreenHeight)
    {
        PlanRecordPicture(width, height, Plan);
        std::string error;
        ASSERT_TRUE(BeginGif(*Sink, Plan, "velorin --seed=1", error)) << error;
        for (const Frame& frame : frames)
            ASSERT_TRUE(AddGifFrame(frame.Pixels.data(), frame.Dac.data(), 3, error)) << error;
        ASSERT_TRUE(EndGif(error)) << error;
        ASSERT_TRUE(SinkFlush(*Sink));
        Decode();
        ASSERT_EQ(Shown.size(), frames.size());
        for (size_t k = 0; k < frames.size(); ++k) {
            std::vector<uint32_t> expected(size_t(width) * height);
            EnlargeColours(frames[k].Pixels.data(), frames[k].Dac.data(), Plan, expected.data());
            for (uint32_t& pixel : expected)
                pixel &= 0xFFFFFF;
            EXPECT_TRUE(Shown[k] == expected) << "frame " << k << " differs";
        }
    }

    void Decode()
    {
        int code = 0;
        ASSERT_EQ(lseek(Sink->File, 0, SEEK_SET), 0);
        GifFileType* gif = DGifOpenFileHandle(dup(Sink->File), &code);
        ASSERT_NE(gif, nullptr) << GifErrorString(code);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
        std::vector<uint32_t> canvas(size_t(gif->SWidth) * gif->SHeight, 0);
        for (int k = 0; k < gif->ImageCount; ++k) {
            const SavedImage& image = gif->SavedImages[k];
            GraphicsControlBlock control{};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
            EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
            const GifImageDesc& desc = image.ImageDesc;
            ASSERT_NE(desc.ColorMap, nullptr);
            Blocks.push_back({desc.Left, desc.Top, desc.Width, desc.Height, desc.ColorMap->ColorCount,
                              control.TransparentColor});
            for (int y = 0; y < desc.Height; ++y)
                for (int x = 0; x < desc.Width; ++x) {
                    int index = image.RasterBits[y * desc.Width + x];
                    ASSERT_LT(index, desc.ColorMap->ColorCount);
                    if (index == control.TransparentColor)
                        continue;
                    GifColorType colour = desc.ColorMap->Colors[index];
                    canvas[size_t(desc.Top + y) * gif->SWidth + desc.Left + x] =
                        uint32_t(colour.Red) << 16 | uint32_t(colour.Green) << 8 | colour.Blue;
                }
            Shown.push_back(canvas);
        }
        // giflib keeps the extensions before the first image with that image.
        if (gif->ImageCount > 0)
            for (int k = 0; k < gif->SavedImages[0].ExtensionBlockCount; ++k)
                if (const ExtensionBlock& block = gif->SavedImages[0].ExtensionBlocks[k];
                    block.Function == COMMENT_EXT_FUNC_CODE)
                    Comment.assign(reinterpret_cast<char*>(block.Bytes), size_t(block.ByteCount));
        DGifCloseFile(gif, &code);
    }

    std::unique_ptr<RecordSink> Sink;
    RecordPicture Plan;
    std::vector<std::vector<uint32_t>> Shown;
    std::vector<Block> Blocks;
    std::string Comment;
};

TEST_F(GifEncoderTest, TheFirstFrameIsWholeInTheColoursItUses)
{
    Frame frame;
    frame.Dac[3] = 63;
    frame.Dac[3 * 7 + 2] = 63;
    // Index 9 shows register 1's colour: one entry for both.
    frame.Dac[3 * 9] = 63;
    for (int k = 0; k < FramePixels; ++k)
        frame.Pixels[k] = k % 3 == 0 ? 1 : k % 3 == 1 ? 7 : 9;
    Encode({frame}, 640, 480);
    ASSERT_EQ(Blocks.size(), 1u);
    EXPECT_EQ(Blocks[0].Left, 0);
    EXPECT_EQ(Blocks[0].Width, 640);
    EXPECT_EQ(Blocks[0].Height, 480);
    EXPECT_EQ(Blocks[0].Entries, 2);
    EXPECT_EQ(Blocks[0].Transparent, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(Comment, "velorin --seed=1");
}

TEST_F(GifEncoderTest, AFrameAsTheLastIsOneTransparentPixel)
{
    Frame first = DistinctColours();
    // The same picture through other registers: indices and colours turned together.
    Frame turned = first;
    for (int k = 0; k < FramePixels; ++k)
        turned.Pixels[k] = uint8_t(first.Pixels[k] + 1);
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            turned.Dac[3 * ((k + 1) % 256) + c] = first.Dac[3 * k + c];
    Encode({first, first, turned});
    ASSERT_EQ(Blocks.size(), 3u);
    for (int k : {1, 2}) {
        EXPECT_EQ(Blocks[k].Width * Blocks[k].Height, 1) << k;
        EXPECT_NE(Blocks[k].Transparent, NO_TRANSPARENT_COLOR) << k;
    }
}

TEST_F(GifEncoderTest, OneChangedPixelIsItsEnlargedBlock)
{
    Frame first;
    first.Dac[3 * 5] = 40;
    Frame second = first;
    second.Pixels[7 * ScreenWidth + 100] = 5;
    Encode({first, second}, 640, 480);
    ASSERT_EQ(Blocks.size(), 2u);
    // Column 100 is output columns 200 and 201; row 7 is rows 17 to 19 (2, 3, 2, 3, 2, ... tall).
    EXPECT_EQ(Blocks[1].Left, 200);
    EXPECT_EQ(Blocks[1].Width, 2);
    EXPECT_EQ(Blocks[1].Top, Plan.FirstRow[7]);
    EXPECT_EQ(Blocks[1].Height, Plan.FirstRow[8] - Plan.FirstRow[7]);
    EXPECT_EQ(Blocks[1].Entries, 2);
}

TEST_F(GifEncoderTest, EveryColourChangedLeavesNoEntryFreeAndTheRestIsDrawnAgain)
{
    Frame first = DistinctColours();
    // The top half moves on by one index, every colour in it; the bottom half stays, and
    // the rectangle (all columns) takes rows of it, which are drawn again in their colours.
    Frame second = first;
    for (int k = 0; k < FramePixels / 2; ++k)
        second.Pixels[k] = uint8_t(first.Pixels[k] + 1);
    for (int x = 0; x < ScreenWidth; x += 2)
        second.Pixels[150 * ScreenWidth + x] = uint8_t(first.Pixels[150 * ScreenWidth + x] + 7);
    Encode({first, second}, 640, 480);
    ASSERT_EQ(Blocks.size(), 2u);
    EXPECT_EQ(Blocks[1].Entries, 256);
    EXPECT_EQ(Blocks[1].Transparent, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(Blocks[1].Top, 0);
    EXPECT_EQ(Blocks[1].Height, Plan.FirstRow[151]);
}

TEST_F(GifEncoderTest, ColoursOfTheLastFrameAreTransparentWhateverTheirIndex)
{
    Frame first = DistinctColours();
    Frame second = first;
    // Register 3 takes register 4's colour: its pixels show another colour, the rest do not,
    // so one colour is drawn and everything else in the rectangle is transparent.
    for (int c = 0; c < 3; ++c)
        second.Dac[3 * 3 + c] = first.Dac[3 * 4 + c];
    Encode({first, second, first});
    ASSERT_EQ(Blocks.size(), 3u);
    for (int k : {1, 2}) {
        EXPECT_NE(Blocks[k].Transparent, NO_TRANSPARENT_COLOR) << k;
        EXPECT_EQ(Blocks[k].Entries, 2) << k;
    }
}

} // namespace
