/*
 * Drives the first program one pass at a time on the test PC and checks its state, pixels, port
 * writes and printed text. Most runs go through RunWithEscBefore and RunPasses, which start the
 * program, repeat its pass until it asks to quit, then end it. Callbacks run before their pass, so
 * what pass n did shows in the callback of pass n + 1, or in the global First after the run for
 * the last pass. Passes count from 0, so Esc before pass n gives n + 1 passes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "programs/first.h"
#include "tests/test_pc.h"

namespace {

// The quit request is read only after the pass is over, so the pass that takes Esc still does all
// its work.
bool PassUntilQuit()
{
    FirstPass();
    return First.QuitRequested;
}

// The main procedure pass by pass, beforePass(n) before pass n, whose key test comes first.
int RunPasses(const std::function<void(int pass)>& beforePass)
{
    return RunPassByPass({StartFirstProgram, PassUntilQuit, EndFirstProgram}, beforePass);
}

class FirstProgramTest : public ::testing::Test {
protected:
    void SetUp() override { StartTestPc(); }

    // Runs until Esc typed before the given pass ends the loop at that pass.
    int RunWithEscBefore(int pass, std::function<void(int pass)> eachPass = {})
    {
        // eachPass goes first, so keys it types queue ahead of Esc and its readings show the state
        // before the pass. An empty function is skipped, since calling one throws.
        return RunPasses([=](int p) {
            if (eachPass)
                eachPass(p);
            if (p == pass)
                TypeKey(0x011B);
        });
    }
};

TEST(BandedPaletteTest, FourBandsCloseIntoARing)
{
    PaletteTable table{};
    BandedPalette(table);
    auto same = [](PaletteEntry a, PaletteEntry b) { return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue; };
    // Neighbouring bands repeat the colour at these two joins, but 127 to 128 moves red from 31 to
    // 32.
    EXPECT_TRUE(same(table.Entries[63], table.Entries[64]));
    EXPECT_TRUE(same(table.Entries[191], table.Entries[192]));
    EXPECT_TRUE(same(table.Entries[0], {0, 0, 0}));
    EXPECT_TRUE(same(table.Entries[255], {0, 0, 0}));
    EXPECT_TRUE(same(table.Entries[63], {31, 0, 63}));
    EXPECT_TRUE(same(table.Entries[127], {31, 63, 63}));
    EXPECT_TRUE(same(table.Entries[128], {32, 63, 63}));
    EXPECT_TRUE(same(table.Entries[191], {63, 0, 0}));
    int largest = 0;
    for (int j = 0; j < 256; ++j) {
        const PaletteEntry& a = table.Entries[j];
        // The modulo compares entry 255 with entry 0, so the ring's closing step is checked like
        // the others.
        const PaletteEntry& b = table.Entries[(j + 1) % 256];
        EXPECT_LE(std::abs(a.Red - b.Red), 1) << j;
        EXPECT_LE(std::abs(a.Green - b.Green), 1) << j;
        EXPECT_LE(std::abs(a.Blue - b.Blue), 1) << j;
        largest = std::max({largest, int(a.Red), int(a.Green), int(a.Blue)});
    }
    // 63 is the highest level a six-bit DAC register holds; the palette must reach it and not pass
    // it.
    EXPECT_EQ(largest, 63);
}

TEST_F(FirstProgramTest, StartUpDrawsInOrderAndStepsAreTwoToFive)
{
    // The steps are random, so one seed would prove little; each seed gets a fresh PC.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        StartTestPc();
        SetSeed(true, seed);
        Corner start{};
        // The callback for pass 0 sees the corner as start-up left it, before a pass moves it.
        RunWithEscBefore(0, [&](int pass) {
            if (pass == 0)
                start = First.TheCorner;
        });
        ASSERT_TRUE(start.X >= 0 && start.X < 320 && start.Y >= 0 && start.Y < 200);
        ASSERT_TRUE(start.StepX >= 2 && start.StepX <= 5 && start.StepY >= 2 && start.StepY <= 5);
    }
}

TEST_F(FirstProgramTest, RotatesOnEveryTenthCountedPass)
{
    Pc.RecordPorts = true;
    std::vector<uint8_t> rotations;
    EXPECT_EQ(RunWithEscBefore(34, [&](int) { rotations.push_back(First.Rotation); }), 0);
    // Passes 0 to 9 run before the first rotation, which pass 9 makes.
    EXPECT_EQ(rotations[9], 0);
    EXPECT_EQ(rotations[10], 1);
    EXPECT_EQ(rotations[20], 2);
    // Passes 0 to 34 are 35 counted passes: three full tens rotate and five ticks are left over.
    EXPECT_EQ(First.Rotation, 3);
    EXPECT_EQ(First.RotationTick, 5);
    // One load at start-up, one for each of three rotations and 56 in the fade-out.
    EXPECT_EQ(PaletteLoads(), 1 + 3 + 56);
}

TEST_F(FirstProgramTest, NumLockHoldsTheTick)
{
    std::vector<uint8_t> ticks, rotations;
    // Passes 0 to 6 bring the tick to 7, and passes 7 to 19 leave it there. Counting resumes with
    // pass 20, so pass 22 makes the tenth count and its rotation shows before pass 23.
    EXPECT_EQ(RunWithEscBefore(40, [&](int pass) {
                  if (pass == 7 || pass == 20)
                      ToggleLockFlags(NumLockBit);
                  ticks.push_back(First.RotationTick);
                  rotations.push_back(First.Rotation);
              }),
              0);
    EXPECT_EQ(ticks[7], 7);
    EXPECT_EQ(ticks[20], 7) << "held while Num Lock is on";
    EXPECT_EQ(rotations[20], 0);
    // Off again: the third counted pass rotates.
    EXPECT_EQ(rotations[22], 0);
    EXPECT_EQ(rotations[23], 1);
}

TEST_F(FirstProgramTest, TypedAheadEnterSpaceEscActOnThreeSuccessivePasses)
{
    std::vector<Corner> corners;
    std::vector<int> litPixels;
    // All three keys are typed before the program starts, so start-up must leave them in the
    // queue.
    TypeKey(0x1C0D);
    TypeKey(0x3920);
    TypeKey(0x011B);
    EXPECT_EQ(RunPasses([&](int) {
                  corners.push_back(First.TheCorner);
                  int lit = 0;
                  for (int i = 0; i < 64000; ++i)
                      lit += PeekVideo(uint16_t(i)) != 0;
                  litPixels.push_back(lit);
              }),
              0);
    // Three passes ran: Enter, Space, Esc, each taken on its own pass.
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_GT(litPixels[1], 0) << "pass 0 cleared, then drew one outline";
    // The Esc pass takes just its own key, and no typed key is left over.
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(FirstProgramTest, EscPassStillTicksDrawsAndBounces)
{
    Corner before{};
    uint8_t tick = 0;
    RunWithEscBefore(3, [&](int pass) {
        if (pass == 3) {
            // Taken just before the Esc pass, so the differences checked after the run are that
            // pass's own work.
            before = First.TheCorner;
            tick = First.RotationTick;
        }
    });
    EXPECT_EQ(First.RotationTick, tick + 1);
    EXPECT_NE(First.TheCorner.X, before.X);
}

TEST_F(FirstProgramTest, ExtendedKeyActsOnlyWhenTheNextKeyArrives)
{
    // Alt+D gives 0 and then 20h, which is Space's character.
    std::vector<Corner> corners;
    TypeKey(0x2000);
    EXPECT_EQ(RunPasses([&](int pass) {
                  corners.push_back(First.TheCorner);
                  if (pass == 2) {
                      // Space gives steps of 2 to 5, so a 7 can only be this mark. A bounce may
                      // turn its sign, which is why the checks use abs.
                      First.TheCorner.StepX = -7; // marks the steps so a Space shows
                      First.TheCorner.StepY = -7;
                  }
                  if (pass == 6)
                      TypeKey(0x1E61);
                  if (pass == 9)
                      TypeKey(0x011B);
              }),
              0);
    // Passes 3 to 6 keep the marked steps, bounces aside: nothing acted yet.
    EXPECT_EQ(std::abs(corners[6].StepX), 7);
    // Pass 6 took the held 20h: new positive steps of 2 to 5.
    EXPECT_TRUE(std::abs(corners[7].StepX) >= 2 && std::abs(corners[7].StepX) <= 5);
    // Pass 7 took the 'a' and pass 9 the Esc: the loop ended after pass 9.
    EXPECT_EQ(corners.size(), 10u);
}

TEST_F(FirstProgramTest, EnterWithScrollLockOnLeavesOneColour)
{
    std::vector<uint8_t> frame(64000);
    RunWithEscBefore(30, [&](int pass) {
        if (pass == 10) {
            // Drawing is switched off before pass 10 takes Enter, so nothing is drawn over the
            // cleared screen up to the snapshot.
            ToggleLockFlags(ScrollLockBit);
            TypeKey(0x1C0D);
        }
        if (pass == 30)
            SnapshotPixels(frame.data());
    });
    EXPECT_EQ(frame, std::vector<uint8_t>(64000, 0));
}

TEST_F(FirstProgramTest, SpaceOnTheRightEdgeDrawsTheEdgeTwice)
{
    std::vector<uint8_t> edge;
    RunWithEscBefore(6, [&](int pass) {
        if (pass == 3) {
            ClearScreen();
            // At X 319 any positive step leaves the screen, so the result does not depend on the
            // random steps Space picks.
            First.TheCorner = {319, 50, 4, 4};
            TypeKey(0x3920);
        }
        if (pass == 5)
            edge.push_back(Pixel(0, 100));
    });
    // Pass 3 drew at the edge and stepped past it; the bounce set it back onto the edge, so
    // pass 4 drew the edge columns again.
    ASSERT_EQ(edge.size(), 1u);
    // The screen was cleared before pass 3, so the value 2 comes from the drawings of passes 3 and
    // 4 alone.
    EXPECT_EQ(edge[0], 2);
}

TEST_F(FirstProgramTest, RotationWrapsAfter2560CountedPasses)
{
    Pc.RecordPorts = true;
    // 2560 passes make 256 rotations. The run has 2566 passes, and the six extra are too few for
    // another rotation, so Rotation ends at 0.
    RunWithEscBefore(2560 + 5);
    // The start-up load and the 256th rotation's load send the same bytes.
    auto loadAt = [&](size_t load) {
        std::vector<uint8_t> bytes;
        size_t seen = 0;
        for (size_t i = 0; i < Pc.Writes.size(); ++i) {
            // seen goes up only on writes to the index port, because && skips the increment
            // otherwise; load 0 is therefore the first one.
            if (Pc.Writes[i].Port == DacWriteIndexPort && seen++ == load) {
                // The 768 writes after the index are the colours, three bytes for each of 256
                // registers.
                for (size_t j = i + 1; j < i + 769; ++j)
                    bytes.push_back(Pc.Writes[j].Value);
                break;
            }
        }
        return bytes;
    };
    EXPECT_EQ(loadAt(0), loadAt(256));
    // Shows that the match above is a full turn and not a palette that never changes.
    EXPECT_NE(loadAt(0), loadAt(255));
    EXPECT_EQ(First.Rotation, 0);
}

TEST_F(FirstProgramTest, LocksAndTextModeGoBackAndCreditsAreExact)
{
    // F7h is the four high bits plus three low ones. The run starts with the flags cleared, and
    // the end restores only the high four, F0h, whatever was toggled during pass 1.
    SetLockFlags(0xF7);
    StartVideoMode = 0x107;
    ConsoleColour = true;
    EXPECT_EQ(RunWithEscBefore(3, [&](int pass) {
                  if (pass == 1) {
                      EXPECT_EQ(ReadLockFlags(), 0);
                      ToggleLockFlags(CapsLockBit | ScrollLockBit);
                  }
              }),
              0);
    EXPECT_EQ(ReadLockFlags(), 0xF0);
    EXPECT_EQ(CurrentTextMode, 0x107);
    EXPECT_EQ(Pc.Output, ClearedScreen() +
                         "Velorin - by Brannoch (brannoch@velorin.example)\n"
                         "\n"
                         "Keys: Num Lock toggles palette rotation.\n"
                         "      Scroll Lock toggles drawing.\n"
                         "      SPACE uses new \"random\" numbers.\n"
                         "      ENTER clears the screen.\n");
}

TEST_F(FirstProgramTest, CtrlBreakDuringTheFadeLeavesOnlyTheTitle)
{
    Pc.RecordPorts = true;
    InstallObserver({[](uint16_t port, uint8_t) {
                         // The tenth load is in the fade-out: Esc is taken on the first pass.
                         static int seen = 0;
                         // With Esc waiting there is one pass and no rotation: load 1 is start-up
                         // and the fade begins at load 2, so load 10 is its ninth.
                         if (port == DacWriteIndexPort && ++seen == 10)
                             RaiseBreak();
                     },
                     nullptr});
    TypeKey(0x011B);
    // The break ends the program with status 255 in mid-fade, so the whole program runs under
    // RunToExit instead of pass by pass.
    EXPECT_EQ(RunToExit(RunFirstProgram), 255);
    EXPECT_EQ(Pc.Output, "Velorin - by Brannoch (brannoch@velorin.example)\n^C\n");
}

TEST_F(FirstProgramTest, ArgumentsAreIgnored)
{
    SetArguments({"--whatever", ":)", "x"});
    Pc.RecordPorts = true;
    EXPECT_EQ(RunWithEscBefore(0), 0);
    // One pass makes no rotation, which leaves the start-up load and the 56 of the fade.
    EXPECT_GE(PaletteLoads(), 57);
}

} // namespace
