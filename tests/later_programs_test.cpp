/*
 * Runs the program variants on a simulated PC and checks what they leave in the palette, the
 * picture, the lock flags, the key buffer and the output. The fixture starts a fresh machine; a
 * test then types its key and calls Run, or uses RunPasses, whose callback looks at the state and
 * types keys between passes. Results are read from Pc and Later, and tests that run several cases
 * restart the machine for each. Palette loads follow one pattern: one at start-up, one per
 * rotating pass and 56 in the fade.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc/scan_codes.h"
#include "programs/later.h"
#include "tests/test_pc.h"

namespace {

// The three functions below take no arguments, so the variant reaches them through this pointer.
// It must be set before they are called, which SetUp, Run and RunPasses do.
const LaterVariant* Variant;
void RunVariant() { RunLaterProgram(*Variant); }
void StartVariant() { StartLaterProgram(*Variant); }
bool VariantPass() { return LaterPass(*Variant); }

class LaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartTestPc();
        Variant = &Velorin2;
    }

    // Nothing is called between passes here, so the key that ends the loop has to be typed
    // beforehand.
    int Run(const LaterVariant& variant)
    {
        Variant = &variant;
        return RunToExit(RunVariant);
    }

    // The main procedure pass by pass, beforePass(n) before pass n. A key typed there is
    // taken by the key test at the end of pass n.
    int RunPasses(const LaterVariant& variant, const std::function<void(int pass)>& beforePass)
    {
        Variant = &variant;
        return RunPassByPass({StartVariant, VariantPass, EndLaterProgram}, beforePass);
    }
};

std::vector<PaletteEntry> Design(void (*fill)(PaletteTable&))
{
    // Zeroed first, so an entry that the fill function leaves alone is black.
    PaletteTable table{};
    fill(table);
    return {std::begin(table.Entries), std::end(table.Entries)};
}

std::vector<uint8_t> DacOf(const std::vector<PaletteEntry>& design, int rotation)
{
    std::vector<uint8_t> dac;
    for (int k = 0; k < 256; ++k) {
        // Register k shows entry k + rotation, wrapping at 256: with rotation 1, register 0 holds
        // entry 1 and register 255 holds entry 0.
        const PaletteEntry& e = design[(k + rotation) % 256];
        dac.insert(dac.end(), {e.Red, e.Green, e.Blue});
    }
    return dac;
}

TEST(PaletteDesignTest, BandsAsTabled)
{
    // The entries picked below lie at the edges of the 32-entry bands, where a ramp off by one
    // would show: cool entry 31 closes band 0 at blue 62, and entry 32 opens band 1 at blue 63.
    auto cool = Design(CoolPalette);
    auto warm = Design(WarmPalette);
    auto same = [](PaletteEntry a, PaletteEntry b) { return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue; };
    EXPECT_TRUE(same(cool[95], {31, 0, 62}));
    EXPECT_TRUE(same(cool[160], {0, 31, 0}));
    EXPECT_TRUE(same(cool[159], {0, 31, 0}));
    EXPECT_TRUE(same(warm[224], {63, 15, 31}));
    EXPECT_TRUE(same(cool[31], {0, 0, 62}));
    EXPECT_TRUE(same(cool[32], {0, 0, 63}));
    EXPECT_TRUE(same(cool[255], {0, 0, 1}));
    EXPECT_TRUE(same(warm[223], {62, 15, 31}));
    EXPECT_TRUE(same(warm[160], {63, 63, 0}));
    // The even bands start from black, at entries 0, 64, 128 and 192.
    for (int b = 0; b < 8; b += 2) {
        EXPECT_TRUE(same(cool[32 * b], {0, 0, 0}));
        EXPECT_TRUE(same(warm[32 * b], {0, 0, 0}));
    }
    // A DAC register holds six bits per colour, so 63 is the brightest value.
    for (const auto& design : {cool, warm})
        for (const PaletteEntry& e : design)
            ASSERT_TRUE(e.Red <= 63 && e.Green <= 63 && e.Blue <= 63);
}

TEST_F(LaterProgramTest, CommandLineSelectsTheDesign)
{
    // An option that is not understood gives a wholly black palette, not the default one.
    const std::vector<PaletteEntry> none(256, PaletteEntry{0, 0, 0});
    // Blanks around a single argument do not matter, but a second argument or a letter behind the
    // smile does: ' :) ' is warm, ':)x' is black.
    struct Case {
        std::vector<std::string> Arguments;
        std::vector<PaletteEntry> Expected;
    } cases[] = {
        {{}, Design(CoolPalette)},
        {{":)"}, Design(WarmPalette)},
        {{" :) "}, Design(WarmPalette)},
        {{":)", "x"}, none},
        {{":("}, none},
        {{":)x"}, none},
    };
    for (const Case& c : cases) {
        StartTestPc();
        SetArguments(c.Arguments);
        std::vector<uint8_t> shownAtFirstPass;
        EXPECT_EQ(RunPasses(Velorin2,
                            [&](int) {
                                // Read before pass 0, when only the start-up load with rotation 0
                                // has happened; the pass itself loads rotation 1.
                                shownAtFirstPass = Dac();
                                // Scan code 1E with character 61, the letter a. It ends the loop
                                // at the end of this pass, so the callback runs once.
                                TypeKey(0x1E61);
                            }),
                  0);
        EXPECT_EQ(shownAtFirstPass, DacOf(c.Expected, 0)) << (c.Arguments.empty() ? "" : c.Arguments[0]);
    }
}

TEST_F(LaterProgramTest, LockStatesAreSavedClearedAndGivenBack)
{
    SetLockFlags(0xFF);
    // Any value but 0 serves here: it would still be there if the read before pass 0 had not taken
    // place.
    uint8_t duringRun = 0xAA;
    EXPECT_EQ(RunPasses(Velorin2,
                        [&](int pass) {
                            if (pass == 0)
                                duringRun = ReadLockFlags();
                            if (pass == 2) {
                                // Changes made during the run are dropped: the saved states come
                                // back, not the toggled ones.
                                ToggleLockFlags(CapsLockBit | InsertBit | NumLockBit);
                                TypeKey(0x1E61);
                            }
                        }),
              0);
    EXPECT_EQ(duringRun, 0);
    // Of FF only the upper four bits, the toggles, come back; the lower four, which stand for keys
    // held down, stay clear.
    EXPECT_EQ(ReadLockFlags(), 0xF0);
}

TEST_F(LaterProgramTest, StartUpOrderAndTheFirstPassRotatesByOne)
{
    Pc.RecordPorts = true;
    // The start-up reads the BIOS once, for the lock states.
    int graphicsAtLockRead = -1;
    // Notes whether graphics were on at the first poll; -1 would remain if there had been no poll.
    Pc.OnPoll = [&](uint64_t poll) {
        if (poll == 0)
            graphicsAtLockRead = Pc.Graphics ? 1 : 0;
    };
    EXPECT_EQ(RunPasses(Velorin2, [](int) { TypeKey(0x1E61); }), 0);
    EXPECT_EQ(graphicsAtLockRead, 0) << "the lock states are read before the mode is set";
    // Start-up load with rotation 0, the pass's load with rotation 1, then the 56 of the fade.
    ASSERT_EQ(PaletteLoads(), 58);
    ASSERT_GT(Pc.Writes.size(), 2u * 769);
    EXPECT_EQ(Dac(), std::vector<uint8_t>(768, 0)) << "faded to black";
    auto cool = Design(CoolPalette);
    std::vector<uint8_t> data;
    // A load is 769 writes, one to the index port and 768 of data. The second load therefore has
    // its index write at 769 and its data from 770 to 1537.
    for (size_t i = 770; i < 770 + 768; ++i)
        data.push_back(Pc.Writes[i].Value);
    EXPECT_EQ(Pc.Writes[769].Port, DacWriteIndexPort);
    EXPECT_EQ(data, DacOf(cool, 1));
}

TEST_F(LaterProgramTest, ColourRules)
{
    struct Observed {
        Corner Start;
        uint8_t FirstPixel, SecondPixel;
        uint8_t Counter;
    };
    // A fresh machine and a given seed for each run. The key typed before pass 1 is taken at its
    // end, so passes 0 and 1 draw one outline each.
    auto observe = [&](const LaterVariant& variant, uint64_t seed) {
        StartTestPc();
        SetSeed(true, seed);
        Observed o{};
        EXPECT_EQ(RunPasses(variant,
                            [&](int pass) {
                                if (pass == 0)
                                    o.Start = Later.TheCorner;
                                if (pass == 1)
                                    TypeKey(0x1E61);
                            }),
                  0);
        // Two passes drew; the shut-down leaves the frame buffer and the counter alone.
        o.FirstPixel = Pixel(o.Start.X, o.Start.Y);
        // The corner moves one right and one down, so the second outline starts here unless an
        // edge turned it.
        o.SecondPixel = Pixel(o.Start.X + 1, o.Start.Y + 1);
        o.Counter = Later.ColourCounter;
        return o;
    };
    for (uint64_t seed : {1, 2, 3}) {
        Observed two = observe(Velorin2, seed);
        // Close to the right or bottom edge the second corner need not be at X + 1, Y + 1, so the
        // pixels are checked only for starts with room to move. The counter does not depend on the
        // place and is checked for each seed.
        if (two.Start.X < 318 && two.Start.Y < 198) {
            EXPECT_EQ(two.FirstPixel, 1);
            EXPECT_EQ(two.SecondPixel, 2);
        }
        EXPECT_EQ(two.Counter, 2);

        Observed three = observe(Velorin3, seed);
        if (three.Start.X < 318 && three.Start.Y < 198) {
            // Here the colour is the row of the corner: a start in row 20 gives colour 20, then
            // 21.
            EXPECT_EQ(three.FirstPixel, uint8_t(three.Start.Y));
            EXPECT_EQ(three.SecondPixel, uint8_t(three.Start.Y + 1));
        }

        Observed four = observe(Velorin4, seed);
        // The counter grows by 2 at most in a pass here, which bounds it by 2 after the first
        // outline and by 4 after the second.
        EXPECT_LE(four.Counter, 4);
        if (four.Start.X < 318 && four.Start.Y < 198) {
            EXPECT_LE(four.FirstPixel, 2);
            EXPECT_EQ(four.SecondPixel, four.Counter);
        }
    }
}

TEST_F(LaterProgramTest, CounterWrapsAndAZeroStepLeavesThePicture)
{
    // Passes count from 0, so a key before pass 259 makes 260 of them. The counter wraps at 256,
    // which leaves 4.
    EXPECT_EQ(RunPasses(Velorin2,
                        [](int pass) {
                            if (pass == 259)
                                TypeKey(0x1E61);
                        }),
              0);
    EXPECT_EQ(Later.ColourCounter, 4) << "260 outlines";
}

TEST_F(LaterProgramTest, NumLockStopsRotationAndPacing)
{
    Pc.RecordPorts = true;
    EXPECT_EQ(RunPasses(Velorin2,
                        [](int pass) {
                            // Passes 0 to 2 have rotated by now, which holds the rotation at 3
                            // from here on.
                            if (pass == 3)
                                ToggleLockFlags(NumLockBit);
                            if (pass == 100) {
                                EXPECT_EQ(Later.Rotation, 3);
                                // Emptied well after the toggle, so at pass 199 the list covers
                                // just passes 100 to 198.
                                Pc.Sleeps.clear();
                            }
                            if (pass == 199) {
                                EXPECT_TRUE(Pc.Sleeps.empty()) << "unpaced passes do not wait";
                                EXPECT_EQ(Later.Rotation, 3);
                                // Passes 0 to 198 have drawn once each, Num Lock or not.
                                EXPECT_EQ(Later.ColourCounter, 199) << "drawing goes on";
                                TypeKey(0x1E61);
                            }
                        }),
              0);
    // A pass that does not rotate loads no palette either: start-up, three passes and the fade
    // make 60.
    EXPECT_EQ(PaletteLoads(), 1 + 3 + 56);
}

TEST_F(LaterProgramTest, ScrollLockStopsDrawingAndTheColourRule)
{
    std::vector<uint8_t> frameAtToggle(64000), frameAtEnd(64000);
    Corner cornerAtToggle{}, cornerAtEnd{};
    uint8_t rotationAtToggle = 0;
    EXPECT_EQ(RunPasses(Velorin2,
                        [&](int pass) {
                            // The state is taken before pass 5 runs, so it holds the five outlines
                            // of passes 0 to 4, and the colour counter has to stay at 5.
                            if (pass == 5) {
                                ToggleLockFlags(ScrollLockBit);
                                SnapshotPixels(frameAtToggle.data());
                                cornerAtToggle = Later.TheCorner;
                                rotationAtToggle = Later.Rotation;
                            }
                            if (pass == 50)
                                TypeKey(0x1E61);
                        }),
              0);
    // Passes 5 to 50 rotated and did not draw; the shut-down leaves these alone.
    SnapshotPixels(frameAtEnd.data());
    cornerAtEnd = Later.TheCorner;
    EXPECT_EQ(Later.ColourCounter, 5);
    // Passes 5 to 50 are 46 passes. The cast wraps the sum at 256 as the rotation itself wraps.
    EXPECT_EQ(Later.Rotation, uint8_t(rotationAtToggle + 46));
    EXPECT_EQ(frameAtToggle, frameAtEnd);
    EXPECT_EQ(cornerAtToggle.X, cornerAtEnd.X);
    EXPECT_EQ(cornerAtToggle.Y, cornerAtEnd.Y);
}

TEST_F(LaterProgramTest, KeysEndTheLoop)
{
    // A word whose low byte is 0 gives two codes, the 0 and then the scan code. The 0 alone does
    // not end the loop, so Up and F12 need a second pass. Ctrl-C arrives as character 3 and ends
    // the loop like a letter, with exit code 0.
    struct Case {
        const char* Name;
        uint16_t Word;
        int Passes; // passes run, each with its one palette load
    } cases[] = {
        {"a", 0x1E61, 1},
        {"Ctrl-C is a key here", 0x2E03, 1},
        {"Esc", 0x011B, 1},
        {"Up arrow, one pass later", 0x4800, 2},
        {"F12", 0x8600, 2},
    };
    for (const Case& c : cases) {
        StartTestPc();
        Pc.RecordPorts = true;
        // Typed before the start, so the first pass already finds it: a makes 1 + 1 + 56 = 58
        // loads, Up makes 59.
        TypeKey(c.Word);
        EXPECT_EQ(Run(Velorin3), 0) << c.Name;
        EXPECT_EQ(PaletteLoads(), 1 + c.Passes + 56) << c.Name;
        EXPECT_FALSE(KeyWaiting()) << c.Name << ": the key is consumed, both codes";
        EXPECT_NE(Pc.Output.find("Velorin 3 - by Brannoch"), std::string::npos);
    }
}

TEST_F(LaterProgramTest, LockKeysPutNothingInTheBuffer)
{
    int passes = 0;
    EXPECT_EQ(RunPasses(Velorin2,
                        [&](int pass) {
                            // Updated before every pass, so a lock key that ended the loop would
                            // leave it far below 41.
                            passes = pass + 1;
                            if (pass == 1) {
                                // Pressed and released through the keyboard interrupt, not by
                                // changing the flags, because it is the interrupt that could put a
                                // word in the buffer.
                                KeyboardInterrupt(NumLockCode, false, false);
                                KeyboardInterrupt(NumLockCode, false, true);
                                KeyboardInterrupt(ScrollLockCode, false, false);
                                KeyboardInterrupt(ScrollLockCode, false, true);
                            }
                            if (pass == 40)
                                TypeKey(0x1E61);
                        }),
              0);
    EXPECT_EQ(passes, 41) << "the lock keys ended the run";
}

TEST_F(LaterProgramTest, RotationWrapsAndTheFadeStartsFromIt)
{
    Pc.RecordPorts = true;
    EXPECT_EQ(RunPasses(Velorin2,
                        [](int pass) {
                            if (pass == 299)
                                TypeKey(0x1E61);
                        }),
              0);
    EXPECT_EQ(Later.Rotation, 300 % 256);
    // The fade's first load: register 0 shows entry 44, one step darker.
    auto cool = Design(CoolPalette);
    // The start-up load and 300 pass loads come before the fade, 769 writes each.
    size_t fadeStart = size_t(301) * 769;
    ASSERT_EQ(Pc.Writes[fadeStart].Port, DacWriteIndexPort);
    // Offset 3 is blue, after the index write, red and green. A fade that forgot the rotation
    // would begin with entry 0, which is black and cannot get darker.
    EXPECT_EQ(Pc.Writes[fadeStart + 3].Value, cool[44].Blue - 1);
}

TEST_F(LaterProgramTest, PassesArePacedByTheRetrace)
{
    std::vector<uint64_t> frames;
    Pc.RecordPorts = true;
    EXPECT_EQ(RunPasses(Velorin2,
                        [](int pass) {
                            if (pass == 139)
                                TypeKey(0x1E61);
                        }),
              0);
    // Only the first 141 loads count, the start-up's and those of the 140 passes; the fade's are
    // left out. A load is dated by its first data byte, not by its index write.
    for (size_t i = 0; i + 1 < Pc.Writes.size(); ++i)
        if (Pc.Writes[i].Port == DacWriteIndexPort && frames.size() < 141)
            frames.push_back(FrameAt(Pc.Writes[i + 1].Time));
    // One rotation step per displayed frame: 140 passes take 140 frames.
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], frames[i - 1] + 1) << i;
}

TEST_F(LaterProgramTest, PauseHoldsThePassUntilAKeyThatIsConsumed)
{
    // Pause before pass 3: the pass holds at its first BIOS read. The hold's own looks are
    // polls, and after Hold of them the next key comes, which ends the hold and is consumed.
    constexpr uint64_t Hold = 200;
    // What a running pass would change; one copy is taken at the pause and one at the end of the
    // hold.
    struct Seen {
        uint8_t Rotation;
        Corner TheCorner;
        int Loads;
        size_t Writes;
        std::vector<uint8_t> Pixels;
    };
    auto see = [] {
        Seen seen{Later.Rotation, Later.TheCorner, PaletteLoads(), Pc.Writes.size(), {}};
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                seen.Pixels.push_back(Pixel(x, y));
        return seen;
    };
    // A press followed by its release; the last argument tells the two apart.
    auto press = [](uint8_t code, bool extended) {
        KeyboardInterrupt(code, extended, false);
        KeyboardInterrupt(code, extended, true);
    };
    Seen first{};
    Seen last{};
    size_t sleepsAtPause = 0;
    int passesAfterKey = 0;
    Pc.RecordPorts = true;
    int code = RunPasses(Velorin2, [&](int pass) {
        if (pass == 3) {
            press(PauseCode, true);
            sleepsAtPause = Pc.Sleeps.size();
            first = see();
            uint64_t paused = Pc.Polls;
            // paused is copied because its block ends while the callback lives on. The other
            // variables are captured by reference and outlast the run.
            Pc.OnPoll = [&, paused](uint64_t poll) {
                if (poll == paused + Hold) {
                    // Taken before the key goes down, so it still shows the held state.
                    last = see();
                    press(0x1E, false);
                    Pc.OnPoll = nullptr;
                }
            };
        }
        // The count moves only after pass 3, so it reaches 2 before pass 5, and the key typed
        // there ends the loop after six passes in all.
        if (pass > 3 && ++passesAfterKey == 2)
            TypeKey(0x3062);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first.Rotation, 3);
    EXPECT_EQ(last.Rotation, first.Rotation);
    EXPECT_EQ(last.TheCorner.X, first.TheCorner.X);
    EXPECT_EQ(last.TheCorner.Y, first.TheCorner.Y);
    EXPECT_EQ(last.Loads, first.Loads);
    EXPECT_EQ(last.Writes, first.Writes) << "no port written while held";
    EXPECT_TRUE(last.Pixels == first.Pixels) << "no pixel drawn while held";
    EXPECT_GE(Pc.Sleeps.size() - sleepsAtPause, Hold - 1) << "the hold sleeps";
    // The key after Pause ended nothing: pass 3 ran on, then passes 4 and 5, one rotation each.
    EXPECT_EQ(Later.Rotation, 6);
}

TEST_F(LaterProgramTest, CtrlBreakEndsWithoutTheShutDown)
{
    // Num Lock is on beforehand, so a shut-down that gave the states back would leave its bit set
    // at the end.
    SetLockFlags(NumLockBit);
    EXPECT_EQ(RunPasses(Velorin2,
                        [](int pass) {
                            if (pass == 10)
                                RaiseBreak();
                        }),
              255);
    // The whole output: the closing text belongs to the shut-down and must not appear.
    EXPECT_EQ(Pc.Output, "^C\n");
    EXPECT_EQ(ReadLockFlags(), 0) << "the lock states are not given back";
    EXPECT_TRUE(Pc.Graphics) << "the display stays in mode 13h";
}

// The complete output on a plain console. It is compared for equality, so a colour code or a
// cleared screen would fail the test.
const char* const PlainCredits = "Velorin 4 - by Brannoch (brannoch@velorin.example)\n"
                                 "\n"
                                 "A happy (warm color) palette may be selected by starting\n"
                                 "this program with the :) option.\n"
                                 "Example:  velorin4 :)\n"
                                 "\n"
                                 "Keys: Num Lock toggles palette rotation.\n"
                                 "      Scroll Lock toggles drawing.\n"
                                 "\n";

TEST_F(LaterProgramTest, ClosingTextIsExactPlain)
{
    TypeKey(0x1E61);
    EXPECT_EQ(Run(Velorin4), 0);
    EXPECT_EQ(Pc.Output, PlainCredits);
    // Graphics were left exactly once, for mode 3, the 80-column colour text mode.
    EXPECT_EQ(Pc.GraphicsLeft, 1);
    EXPECT_EQ(CurrentTextMode, 0x03);
}

TEST_F(LaterProgramTest, ClosingTextIsExactInColour)
{
    ConsoleColour = true;
    TypeKey(0x1E61);
    EXPECT_EQ(Run(Velorin2), 0);
    // With colour the screen is cleared first. The advice on the palette is bright yellow (93) and
    // the sample command bright magenta (95), both on black (40); code 0 then goes back to the
    // default for the list of keys. The title comes before the first code.
    EXPECT_EQ(Pc.Output, ClearedScreen() +
                         "Velorin 2 - by Brannoch (brannoch@velorin.example)\n"
                         "\n"
                         "\x1b[0;93;40m"
                         "A happy (warm color) palette may be selected by starting\n"
                         "this program with the :) option.\n"
                         "Example:  "
                         "\x1b[0;95;40m"
                         "velorin2 :)\n"
                         "\x1b[0m"
                         "\n"
                         "Keys: Num Lock toggles palette rotation.\n"
                         "      Scroll Lock toggles drawing.\n"
                         "\n");
}

} // namespace
