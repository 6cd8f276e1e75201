/*
 * Drives the emulated PC through its ports, keyboard, console, clock and video memory, and checks
 * what a program running on it would see. SetUp gives each test a fresh machine, and loops whose
 * cases need an untouched clock or output call StartTestPc again. Time is simulated: tests set or
 * read Pc.Now in nanoseconds and look at Pc.Sleeps to tell whether a call waited. A program's end
 * arrives as a ProgramExit exception, so the exit code can be checked without ending the test run.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/test_pc.h"

namespace {

class PcTest : public ::testing::Test {
protected:
    void SetUp() override { StartTestPc(); }
};

TEST_F(PcTest, DacTakesThreeBytesPerRegisterAndMovesOn)
{
    PortOut(DacWriteIndexPort, 254);
    // Nine bytes fill three registers: 254 takes 1, 2, 3, then 255 takes 4, 5, 6, and register 0
    // takes 0xFF, 8, 9.
    for (int v : {1, 2, 3, 4, 5, 6, 0xFF, 8, 9})
        PortOut(DacDataPort, uint8_t(v));
    auto dac = Dac();
    // The snapshot waits until a burst is whole: the index has not come back to 254 yet.
    EXPECT_EQ(dac[3 * 254], 0);
    // The palette is 256 * 3 = 768 bytes. With 9 written, 759 zeros fill registers 1 to 253 and
    // bring the index back to 254, which completes the burst.
    for (int i = 0; i < 759; ++i)
        PortOut(DacDataPort, 0);
    dac = Dac();
    EXPECT_EQ((std::array<uint8_t, 6>{dac[762], dac[763], dac[764], dac[765], dac[766], dac[767]}),
              (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    // Register 255 wraps to register 0; registers keep 6 bits.
    EXPECT_EQ(dac[0], 0x3F);
    EXPECT_EQ(dac[1], 8);
    EXPECT_EQ(dac[2], 9);
}

TEST_F(PcTest, RetraceBitFollowsTheFrameClock)
{
    // The rows sit one nanosecond either side of both edges: the bit is 8 from a frame's start for
    // RetraceNs, then 0 until the next frame starts.
    struct Case {
        uint64_t Time;
        uint8_t Bit;
    } cases[] = {{0, 8}, {RetraceNs - 1, 8}, {RetraceNs, 0}, {FrameStart(1) - 1, 0}, {FrameStart(1), 8}, {FrameStart(700) + 10, 8}};
    for (const Case& c : cases) {
        StartTestPc();
        Pc.Now = c.Time;
        EXPECT_EQ(PortIn(InputStatusPort), c.Bit) << c.Time;
        // Reading the port must not sleep, or the clock would leave the moment under test.
        EXPECT_TRUE(Pc.Sleeps.empty());
    }
}

TEST_F(PcTest, BufferHolds15KeysAndDropsTheNext)
{
    // Sixteen keys, 'a' to 'p', meet a ring of 16 two-byte slots. One slot stays free because
    // equal head and tail mean empty, so 'p' is lost.
    for (int i = 0; i < 16; ++i)
        TypeKey(uint16_t(0x1E00 | ('a' + i)));
    std::string taken;
    while (KeyWaiting())
        taken += char(NextKey());
    EXPECT_EQ(taken, "abcdefghijklmno");
    // The head and tail words are offsets in the BIOS data area; around the ring they go.
    for (int round = 0; round < 40; ++round) {
        // The high byte is the scan code and the low byte the character: 0x1C and 13 for Enter.
        // Forty rounds over 16 slots pass the ring's end at least twice.
        TypeKey(0x1C0D);
        ASSERT_NE(PeekBios(BufferHeadOffset), PeekBios(BufferTailOffset));
        ASSERT_EQ(NextKey(), 13);
        ASSERT_EQ(PeekBios(BufferHeadOffset), PeekBios(BufferTailOffset));
        uint8_t head = PeekBios(BufferHeadOffset);
        // The ring takes the 32 bytes from 0x1E up to 0x3E, so an offset is even and 0x3C is
        // followed by 0x1E.
        ASSERT_TRUE(head >= 0x1E && head < 0x3E && head % 2 == 0);
        ASSERT_EQ(PeekBios(BufferHeadOffset + 1), 0);
    }
}

TEST_F(PcTest, ExtendedKeyGivesZeroThenItsScanCode)
{
    // A low byte of zero means a key without a character, so NextKey spreads this one word over
    // two calls.
    TypeKey(0x4800);
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(NextKey(), 0);
    // The second code is held by NextKey, not in the BIOS buffer.
    EXPECT_EQ(PeekBios(BufferHeadOffset), PeekBios(BufferTailOffset));
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(NextKey(), 0x48);
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(PcTest, NextKeyWaitsForAKeyBySleeping)
{
    // The hook gets the running number of the poll, so the key appears while NextKey is already
    // waiting.
    Pc.OnPoll = [](uint64_t poll) {
        if (poll == 30)
            TypeKey(0x1F73);
    };
    EXPECT_EQ(NextKey(), 's');
    // The bound is below 30 so that some polls may pass without a sleep.
    EXPECT_GE(Pc.Sleeps.size(), 20u);
}

TEST_F(PcTest, CtrlBreakEmptiesTheBufferWritesCaretCAndExits255)
{
    TypeKey(0x1E61);
    RaiseBreak();
    EXPECT_TRUE(KeyWaiting());
    try {
        NextKey();
        FAIL() << "NextKey returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.Code, 255);
    }
    EXPECT_EQ(Pc.Output, "^C\n");
    // The 'a' typed before the break is thrown away with the rest of the buffer.
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(PcTest, CtrlBreakEndsTheRunAtTheNextConsoleWrite)
{
    // The break comes before any output, yet the first line is written whole with its line end;
    // the exit then comes before the second line's text.
    RaiseBreak();
    try {
        WriteLine("title");
        WriteLine("never");
        FAIL();
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.Code, 255);
    }
    EXPECT_EQ(Pc.Output, "title\n^C\n");
}

TEST_F(PcTest, ConsoleAttributesBecomeAnsiColours)
{
    // The low four bits are the text colour and the next three the background. PC and ANSI colours
    // swap the red and blue bits, and bit 3 moves 30-37 to 90-97: 0x0B is bright 3, binary 011,
    // which becomes 110, or 6, hence 96.
    struct Case {
        uint8_t Attribute;
        std::string Sequence;
    } cases[] = {
        {0x07, "\x1b[0m"},           // the DOS default is the terminal's own
        // Every other colour with the PC's background, black too, so it reads on a light
        // terminal as on the PC's black.
        {0x0E, "\x1b[0;93;40m"},     // yellow is bright yellow
        {0x0D, "\x1b[0;95;40m"},     // light magenta
        {0x01, "\x1b[0;34;40m"},     // DOS blue is ANSI's 4
        {0x04, "\x1b[0;31;40m"},     // DOS red is ANSI's 1
        {0x1F, "\x1b[0;97;44m"},     // white on blue
        {0x17, "\x1b[0;37;44m"},     // light grey on blue: grey itself, not the terminal's own
        {0x08, "\x1b[0;90;40m"},     // dark grey on black
        {0x06, "\x1b[0;33;40m"},
        {0x0B, "\x1b[0;96;40m"},
    };
    for (const Case& c : cases) {
        StartTestPc();
        ConsoleColour = true;
        TextColour = c.Attribute;
        WriteText("x");
        EXPECT_EQ(Pc.Output, c.Sequence + "x") << int(c.Attribute);
    }
}

TEST_F(PcTest, PlainConsoleWritesNoEscapeCodes)
{
    // Without colour, the mode change, both colour changes and the finish add nothing to the text.
    ConsoleColour = false;
    EnterTextMode(3);
    TextColour = 14;
    WriteText("Example:  ");
    TextColour = 13;
    WriteLine("velorin2 :)");
    FinishConsole();
    EXPECT_EQ(Pc.Output, "Example:  velorin2 :)\n");
}

TEST_F(PcTest, ColourConsoleClearsOnTextModeAndGivesTheTerminalBack)
{
    ConsoleColour = true;
    EnterTextMode(3);
    TextColour = 14;
    WriteLine("a");
    FinishConsole();
    EXPECT_EQ(Pc.Output, ClearedScreen() + "\x1b[0;93;40ma\n\x1b[0m");
    // On a terminal of known size, a line end for each of its rows keeps its lines.
    StartTestPc();
    StartConsole(true, 80, 40);
    EnterTextMode(3);
    EXPECT_EQ(Pc.Output, ClearedScreen(40));
    EXPECT_EQ(Pc.Output.find("\x1b[2J"), std::string::npos) << "the screen is erased, not scrolled";
}

TEST_F(PcTest, TextModeKeepsTheKnownModes)
{
    // The graphics modes 0x13 and 0x04 fall back to mode 3, while 0x103 is kept with its high
    // byte.
    struct Case {
        uint16_t Asked, Entered;
    } cases[] = {{0x03, 0x03}, {0x07, 0x07}, {0x01, 0x01}, {0x13, 0x03}, {0x04, 0x03}, {0x103, 0x103}};
    for (const Case& c : cases) {
        EnterTextMode(c.Asked);
        EXPECT_EQ(CurrentTextMode, c.Entered);
        EXPECT_EQ(TextColour, StartAttribute);
    }
}

TEST_F(PcTest, CommandTailSplitsOnBlanksAndControlCharacters)
{
    // Words are counted, not arguments: ":) x" in one argument gives two, just as ":)" and "x" do
    // apart, and an empty argument gives none.
    struct Case {
        std::vector<std::string> Arguments;
        int Count;
        std::string First;
    } cases[] = {
        {{}, 0, ""},
        {{":)"}, 1, ":)"},
        {{" :) "}, 1, ":)"},
        {{":)", "x"}, 2, ":)"},
        {{":) x"}, 2, ":)"},
        {{"\t:)\t"}, 1, ":)"},
        {{""}, 0, ""},
        {{"ABC"}, 1, "ABC"},
        {{"\xC3\xA9t\xC3\xA9"}, 1, "\xC3\xA9t\xC3\xA9"}, // bytes above 20h are characters
    };
    for (const Case& c : cases) {
        SetArguments(c.Arguments);
        ProgramArgumentsResult result = ProgramArguments();
        EXPECT_EQ(result.Count, c.Count);
        EXPECT_EQ(std::string(result.First), c.First);
    }
}

TEST_F(PcTest, RandomBelowIsUniformInRangeAndRepeatsWithTheSeed)
{
    EXPECT_EQ(RandomBelow(0), 0);
    // With a fixed seed, SeedFromClock starts the same sequence at every call, which also makes
    // the counts below repeatable.
    SetSeed(true, 42);
    SeedFromClock();
    int counts[3] = {};
    std::vector<uint16_t> first;
    for (int i = 0; i < 30000; ++i) {
        uint16_t r = RandomBelow(3);
        ASSERT_LT(r, 3);
        ++counts[r];
        if (i < 50)
            first.push_back(r);
    }
    // 30000 draws over three values average 10000 each with a standard deviation near 82, so 400
    // is almost five deviations.
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 400);
    // A bound of 1 leaves 0 as the sole result, and 65535 is the largest bound that uint16_t can
    // hold.
    for (int b : {1, 2, 200, 320, 65535}) {
        uint16_t bound = uint16_t(b);
        for (int i = 0; i < 1000; ++i)
            ASSERT_LT(RandomBelow(bound), bound);
    }
    SeedFromClock();
    std::vector<uint16_t> again;
    for (int i = 0; i < 50; ++i)
        again.push_back(RandomBelow(3));
    EXPECT_EQ(first, again);
}

TEST_F(PcTest, WaitMillisecondsSleeps)
{
    WaitMilliseconds(0);
    EXPECT_TRUE(Pc.Sleeps.empty());
    Pc.Now = 12345;
    WaitMilliseconds(10);
    // 10 ms is 10,000,000 ns, added to the odd starting time in a single sleep.
    EXPECT_EQ(Pc.Now, 12345u + 10'000'000u);
    EXPECT_EQ(Pc.Sleeps.size(), 1u);
}

TEST_F(PcTest, ModeThirteenClearsTheFrameAndShowsThePicture)
{
    // 64000 is 320 * 200, so the byte checked after the mode change, at 199 * 320 + 319 = 63999,
    // is the last one filled.
    for (int i = 0; i < 64000; ++i)
        PokeVideo(uint16_t(i), 9);
    SetVideoMode(GraphicsMode);
    EXPECT_EQ(Pixel(319, 199), 0);
    EXPECT_TRUE(Pc.Graphics);
    EXPECT_TRUE(GraphicsModeActive());
    EnterTextMode(3);
    EXPECT_FALSE(Pc.Graphics);
    EXPECT_EQ(Pc.GraphicsLeft, 1);
}

} // namespace
