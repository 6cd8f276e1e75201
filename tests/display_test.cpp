/*
 * Checks the outline drawing, the screen clearing and the palette loading and fading against an
 * emulated PC. The drawing tests compare video memory before and after a call, with VisitOutline's
 * order and repeat visits as the reference for what OutlineAdd, OutlineXor and OutlineSet must do.
 * The palette tests read the log of port writes and sleeps in Pc, with their emulated times. That
 * log keeps growing, so a test that makes several loads clears it before looking at the next one.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/outline.h"
#include "tests/test_pc.h"

namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { StartTestPc(); }
};

// Turns the visited offsets back into (x, y) at 320 pixels a row. Order and repeats are kept,
// since the tests check both.
std::vector<std::pair<int, int>> Visits(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    std::vector<std::pair<int, int>> visits;
    VisitOutline(x1, y1, x2, y2, [&](uint16_t offset) { visits.emplace_back(offset % 320, offset / 320); });
    return visits;
}

// How much each pixel changed, for the pixels that did.
std::map<std::pair<int, int>, int> Changes(const std::vector<uint8_t>& before)
{
    std::map<std::pair<int, int>, int> changes;
    // The difference is taken modulo 256, so an add that wraps still reads as the amount added:
    // 100 to 44 gives 200. A pixel whose adds total a multiple of 256 does not appear at all.
    for (int i = 0; i < 64000; ++i)
        if (PeekVideo(uint16_t(i)) != before[i])
            changes[{i % 320, i / 320}] = uint8_t(PeekVideo(uint16_t(i)) - before[i]);
    return changes;
}

std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> frame(64000);
    SnapshotPixels(frame.data());
    return frame;
}

TEST_F(DisplayTest, OutlineVisitsRowsPairwiseThenSides)
{
    // Top and bottom pixels alternate from left to right, then left and right alternate for the
    // rows between. The screen corners belong to the rows and are not visited again with the
    // sides.
    std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 3}, {1, 0}, {1, 3}, {2, 0},
                                                 {2, 3}, {0, 1}, {2, 1}, {0, 2}, {2, 2}};
    EXPECT_EQ(Visits(0, 0, 2, 3), expected);
    EXPECT_EQ(Visits(2, 3, 0, 0), expected);
}

TEST_F(DisplayTest, OutlineVisitCounts)
{
    // The count is twice the width plus twice the rows strictly between top and bottom. For the
    // column of five rows that is 2 * 1 + 2 * 3 = 8.
    struct Case {
        int16_t X1, Y1, X2, Y2;
        size_t Visits;
    } cases[] = {
        {0, 0, 319, 199, 1036},  // the screen's border
        {160, 100, 159, 99, 4},  // the smallest outline the programs draw
        {0, 10, 9, 10, 20},      // one row: top and bottom both
        {5, 0, 5, 4, 8},         // one column: the ends once, the middle twice
        {5, 5, 5, 5, 2},         // one pixel, twice
        {0, 0, 319, 1, 640},     // two rows, no sides
    };
    for (const Case& c : cases)
        EXPECT_EQ(Visits(c.X1, c.Y1, c.X2, c.Y2).size(), c.Visits) << c.X1 << "," << c.Y1 << "-" << c.X2 << "," << c.Y2;
}

TEST_F(DisplayTest, BorderIsTheSameFromEveryCornerOrder)
{
    std::vector<uint8_t> zero(64000, 0);
    for (auto [x1, y1, x2, y2] : {std::array<int16_t, 4>{0, 0, 319, 199}, {319, 199, 0, 0}, {0, 199, 319, 0}, {319, 0, 0, 199}}) {
        // Adds accumulate, so without this the second order would find 2 on the border where 1 is
        // expected.
        ClearScreen();
        OutlineAdd(x1, y1, x2, y2, 1);
        auto changes = Changes(zero);
        ASSERT_EQ(changes.size(), 1036u);
        for (auto& [pixel, delta] : changes) {
            EXPECT_EQ(delta, 1);
            auto [x, y] = pixel;
            EXPECT_TRUE(x == 0 || x == 319 || y == 0 || y == 199);
        }
    }
}

TEST_F(DisplayTest, DegenerateRectanglesAddTwiceWhereVisitedTwice)
{
    // The frame is taken again before each shape, so that the outlines already drawn do not count
    // as changes.
    auto before = Frame();
    OutlineAdd(5, 0, 5, 4, 1);
    // At the ends, top and bottom are one pixel each. In between, the left and right sides fall on
    // the same pixel, which gets the colour twice.
    std::map<std::pair<int, int>, int> column = {{{5, 0}, 1}, {{5, 1}, 2}, {{5, 2}, 2}, {{5, 3}, 2}, {{5, 4}, 1}};
    EXPECT_EQ(Changes(before), column);

    before = Frame();
    OutlineAdd(160, 100, 159, 99, 7);
    std::map<std::pair<int, int>, int> block = {{{159, 99}, 7}, {{160, 99}, 7}, {{159, 100}, 7}, {{160, 100}, 7}};
    EXPECT_EQ(Changes(before), block);

    before = Frame();
    OutlineAdd(100, 150, 100, 150, 1);
    std::map<std::pair<int, int>, int> single = {{{100, 150}, 2}};
    EXPECT_EQ(Changes(before), single);
}

TEST_F(DisplayTest, PixelOperationsOnARowVisitedTwice)
{
    for (int x = 0; x < 10; ++x)
        PokeVideo(uint16_t(3200 + x), uint8_t(x + 100));
    OutlineAdd(0, 10, 9, 10, 3);
    // Row 10 starts at offset 3200 and is both top and bottom of the outline, so each pixel gains
    // 3 + 3: x + 100 becomes x + 106.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(Pixel(x, 10), x + 106);
    OutlineXor(0, 10, 9, 10, 0x5A);
    // The second visit undoes the first one's XOR, so a single row is left as it was.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(Pixel(x, 10), x + 106);
    OutlineSet(0, 10, 9, 10, 3);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(Pixel(x, 10), 3);
    // The pixel just right of the outline's last column must stay untouched.
    EXPECT_EQ(Pixel(10, 10), 0);
}

// OutlineAdd works on rows a word at a time: every start within a word, every length across
// one, two and three words, one row and two, on pixels whose sums wrap, must give what the
// visit gives pixel by pixel, and leave the pixels around the outline as they were.
TEST_F(DisplayTest, AddMatchesTheVisitAtEveryAlignmentAndLength)
{
    std::vector<uint8_t> start(64000);
    for (int i = 0; i < 64000; ++i)
        start[size_t(i)] = uint8_t(i * 37 + 11);
    for (int left = 0; left < 9; ++left) {
        for (int width = 0; width < 26; ++width) {
            for (int height : {0, 1, 5}) {
                // The whole screen is put back for each shape, so that a stray write shows up in
                // the comparison for the shape that made it.
                for (int i = 0; i < 64000; ++i)
                    PokeVideo(uint16_t(i), start[size_t(i)]);
                std::vector<uint8_t> expected = start;
                // The right edge lies at 312 - left, so left shifts where the row ends and width
                // then shifts where it starts. Both width and height are one less than the pixels
                // covered.
                int16_t x1 = int16_t(312 - left - width);
                int16_t y1 = 40;
                uint8_t colour = uint8_t(129 + width);
                // The expected frame is built by adding at each visit, so a height of 0 adds the
                // colour twice, as OutlineAdd must.
                VisitOutline(x1, y1, int16_t(x1 + width), int16_t(y1 + height),
                             [&](uint16_t offset) { expected[offset] = uint8_t(expected[offset] + colour); });
                OutlineAdd(x1, y1, int16_t(x1 + width), int16_t(y1 + height), colour);
                ASSERT_EQ(Frame(), expected) << "from x " << x1 << ", " << width + 1 << " wide, " << height + 1 << " tall";
            }
        }
    }
}

TEST_F(DisplayTest, AddWrapsAndXorUndoesItself)
{
    PokeVideo(0, 100);
    OutlineAdd(0, 0, 1, 1, 200);
    // 100 + 200 = 300, which wraps to 300 - 256 = 44.
    EXPECT_EQ(Pixel(0, 0), 44);
    OutlineAdd(0, 0, 1, 1, 0);
    EXPECT_EQ(Pixel(0, 0), 44);

    for (int i = 0; i < 64000; ++i)
        PokeVideo(uint16_t(i), uint8_t(i * 7));
    auto before = Frame();
    OutlineXor(10, 20, 300, 180, 0xA5);
    // Without this check, an OutlineXor that did nothing would pass the comparison below.
    EXPECT_NE(Frame(), before);
    OutlineXor(10, 20, 300, 180, 0xA5);
    EXPECT_EQ(Frame(), before);
}

TEST_F(DisplayTest, OffScreenCoordinatesWriteNothingOutsideTheFrame)
{
    OutlineAdd(-40, -40, 400, 300, 1);
    // The oversized rectangle changes as many pixels as the screen's border has.
    EXPECT_EQ(Changes(std::vector<uint8_t>(64000, 0)).size(), 1036u);
    for (uint32_t offset = 64000; offset < VideoWindowSize; ++offset)
        ASSERT_EQ(PeekVideo(uint16_t(offset)), 0);
}

TEST_F(DisplayTest, ClearScreenZeroesEveryPixel)
{
    // Setting the lowest bit makes each byte nonzero, so a pixel that ClearScreen missed cannot
    // pass for a cleared one.
    for (int i = 0; i < 64000; ++i)
        PokeVideo(uint16_t(i), uint8_t(i | 1));
    ClearScreen();
    EXPECT_EQ(Frame(), std::vector<uint8_t>(64000, 0));
}

PaletteTable Numbered()
{
    PaletteTable table{};
    for (int j = 0; j < 256; ++j)
        table.Entries[j] = {uint8_t(j % 64), uint8_t((j / 4) % 64), uint8_t((j * 3) % 64)};
    return table;
}

std::vector<uint8_t> DataBytes(const std::vector<PortWrite>& writes)
{
    std::vector<uint8_t> data;
    for (const PortWrite& w : writes)
        if (w.Port == DacDataPort)
            data.push_back(w.Value);
    return data;
}

TEST_F(DisplayTest, LoadPaletteSendsTheRotatedTableInOneBurst)
{
    const PaletteTable table = Numbered();
    const uint8_t* bytes = &table.Entries[0].Red;
    for (int rotation : {0, 1, 255}) {
        Pc.Writes.clear();
        Pc.RecordPorts = true;
        LoadPalette(table, uint8_t(rotation));
        // One write sets the index and 256 * 3 = 768 carry the colours. The index is written just
        // once, so the burst relies on the DAC advancing by itself.
        ASSERT_EQ(Pc.Writes.size(), 769u);
        EXPECT_EQ(Pc.Writes[0].Port, DacWriteIndexPort);
        EXPECT_EQ(Pc.Writes[0].Value, 0);
        std::vector<uint8_t> expected;
        // Rotation 1 starts the burst at byte 3 and ends it with bytes 0 to 2, so register 255
        // gets entry 0.
        for (int i = 3 * rotation; i < 768; ++i)
            expected.push_back(bytes[i]);
        for (int i = 0; i < 3 * rotation; ++i)
            expected.push_back(bytes[i]);
        EXPECT_EQ(DataBytes(Pc.Writes), expected) << "rotation " << rotation;
        // Register k holds entry (k + rotation) mod 256.
        auto dac = Dac();
        for (int k : {0, 1, 254, 255}) {
            const PaletteEntry& e = table.Entries[(k + rotation) % 256];
            EXPECT_EQ(dac[3 * k], e.Red);
            EXPECT_EQ(dac[3 * k + 2], e.Blue);
        }
        // The whole burst comes at the start of a retrace.
        uint64_t start = FrameStart(FrameAt(Pc.Writes[1].Time));
        EXPECT_EQ(Pc.Writes[1].Time, start);
        EXPECT_EQ(Pc.Writes.back().Time, start);
    }
}

TEST_F(DisplayTest, LoadPaletteDuringARetraceWaitsForTheNextOne)
{
    const PaletteTable table = Numbered();
    // Starting halfway through a retrace leaves too little of it, so the colours must wait for the
    // start of frame 6.
    Pc.Now = FrameStart(5) + RetraceNs / 2;
    Pc.RecordPorts = true;
    LoadPalette(table, 0);
    EXPECT_EQ(Pc.Writes[1].Time, FrameStart(6));
    EXPECT_EQ(Pc.Writes[0].Time, FrameStart(5) + RetraceNs / 2) << "the index is written before the wait";

    Pc.Writes.clear();
    Pc.Now = FrameStart(9) + RetraceNs + 1000;
    LoadPalette(table, 0);
    EXPECT_EQ(Pc.Writes[1].Time, FrameStart(10));
    // Two loads in a row never share a retrace.
    Pc.Writes.clear();
    LoadPalette(table, 0);
    EXPECT_EQ(Pc.Writes[1].Time, FrameStart(11));
}

TEST_F(DisplayTest, PollingTheRetraceSleepsInsteadOfSpinning)
{
    const PaletteTable table = Numbered();
    Pc.Now = FrameStart(3) + 5'000'000;
    LoadPalette(table, 0);
    // One sleep to the edge, not a poll per microsecond.
    EXPECT_LE(Pc.Sleeps.size(), 2u);
}

// What one fade sent: the number of loads, the pauses of 10 ms, and for each load its data bytes
// in register order.
struct FadeRecord {
    int Loads = 0;
    int Waits = 0;
    std::vector<std::vector<uint8_t>> Loaded;
};

// Runs FadeOut and splits the port log into loads. The table is passed by reference because
// FadeOut works on it in place and leaves it black.
FadeRecord Fade(PaletteTable& table, uint8_t rotation)
{
    Pc.Writes.clear();
    Pc.Sleeps.clear();
    Pc.RecordPorts = true;
    FadeOut(table, rotation);
    FadeRecord record;
    std::vector<uint8_t> current;
    for (const PortWrite& w : Pc.Writes) {
        // An index write opens a new load and the data bytes after it go into that one, so a data
        // byte before the first index write would have no load to join.
        if (w.Port == DacWriteIndexPort) {
            ++record.Loads;
            record.Loaded.emplace_back();
        } else if (w.Port == DacDataPort) {
            record.Loaded.back().push_back(w.Value);
        }
    }
    // Only sleeps of exactly 10 ms count as the fade's own pauses; sleeps of other lengths, such
    // as those up to a retrace, are passed over.
    for (uint64_t sleep : Pc.Sleeps)
        if (sleep == 10'000'000)
            ++record.Waits;
    return record;
}

TEST_F(DisplayTest, FadeOutStepsASingle63DownIn56Passes)
{
    PaletteTable table{};
    table.Entries[10].Green = 63;
    FadeRecord record = Fade(table, 0);
    EXPECT_EQ(record.Loads, 56);
    EXPECT_EQ(record.Waits, 56);
    // Byte 31 is 3 * 10 + 1, the green of entry 10. It falls by 2 a pass from 63 to 49 in seven
    // passes, then by 1 in the remaining 49, which makes 56.
    EXPECT_EQ(record.Loaded[0][31], 61);
    EXPECT_EQ(record.Loaded[6][31], 49);
    EXPECT_EQ(record.Loaded[55][31], 0);
    EXPECT_EQ(record.Loaded[54][31], 1);
    for (const PaletteEntry& e : table.Entries)
        EXPECT_EQ(e.Red + e.Green + e.Blue, 0);
}

TEST_F(DisplayTest, FadeOutPassCounts)
{
    struct Case {
        uint8_t Largest;
        int Passes;
    } cases[] = {{0, 1}, {1, 1}, {49, 49}, {50, 49}, {62, 55}, {63, 56}, {255, 114}};
    // The largest component alone sets the number of passes, wherever it stands. A black table is
    // still loaded once, and 50 takes no longer than 49 because its first step is 2. At 2 a pass
    // down to 49, 255 would need 152 passes, so the expected 114 means that large values fall
    // faster.
    for (const Case& c : cases) {
        PaletteTable table{};
        table.Entries[0].Red = c.Largest;
        table.Entries[200].Blue = uint8_t(c.Largest / 2);
        EXPECT_EQ(Fade(table, 0).Loads, c.Passes) << int(c.Largest);
    }
}

TEST_F(DisplayTest, FadeOutLoadsWithTheProgramsRotation)
{
    PaletteTable table{};
    table.Entries[37].Red = 5;
    FadeRecord record = Fade(table, 37);
    ASSERT_EQ(record.Loads, 5);
    for (int pass = 0; pass < 5; ++pass)
        EXPECT_EQ(record.Loaded[pass][0], 4 - pass) << "register 0 shows entry 37";
}

} // namespace
