/*
 * Runs programs against a simulated PC whose clock moves only when the code polls or sleeps, so
 * timing is repeatable. The installed host functions share the global Pc, which tests read and
 * script. StartTestPc must come first, since it installs those functions and clears what an
 * earlier test left. A program's exit becomes a ProgramExit exception, which the two run functions
 * catch and turn into a return code.
 */
#include "tests/test_pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

TestPc Pc;

namespace {

// An absolute value of Pc.Polls, not a count per run; UINT64_MAX means no limit.
uint64_t MaxPolls = UINT64_MAX;

uint64_t TestNow() { return Pc.Now; }

void TestSleepUntil(uint64_t target)
{
    // A target already past is recorded as 0 and leaves the clock alone, so time never runs
    // backwards.
    Pc.Sleeps.push_back(target > Pc.Now ? target - Pc.Now : 0);
    if (target > Pc.Now)
        Pc.Now = target;
}

void TestPoll()
{
    Pc.Now += Pc.PollCost;
    // OnPoll gets the number from before the increment, so the first poll is 0.
    uint64_t poll = Pc.Polls++;
    if (Pc.OnPoll)
        Pc.OnPoll(poll);
    if (Pc.Polls > MaxPolls)
        throw ProgramExit{-1};
}

void TestEnterGraphics()
{
    Pc.Graphics = true;
    ++Pc.GraphicsEntered;
}

void TestLeaveGraphics()
{
    Pc.Graphics = false;
    ++Pc.GraphicsLeft;
}

void TestExit(int code) { throw ProgramExit{code}; }

void Record(uint16_t port, uint8_t value)
{
    if (Pc.RecordPorts)
        Pc.Writes.push_back({port, value, Pc.Now});
}

void CaptureConsole(const char* bytes, size_t count) { Pc.Output.append(bytes, count); }

std::vector<std::string> Arguments;
uint8_t LastWholeDac[DacBytes];

} // namespace

void StartTestPc()
{
    ResetPc();
    Pc = TestPc{};
    std::fill(std::begin(LastWholeDac), std::end(LastWholeDac), uint8_t(0));
    MaxPolls = UINT64_MAX;
    InstallHost({TestNow, TestSleepUntil, TestPoll, TestEnterGraphics, TestLeaveGraphics, TestExit, nullptr});
    InstallObserver({Record, nullptr});
    ConsoleSink = CaptureConsole;
    SetSeed(true, 1);
    Arguments.clear();
    SetArguments({});
}

void SetArguments(std::vector<std::string> arguments)
{
    // argv points into these strings, so they are kept beyond this call.
    Arguments = std::move(arguments);
    std::vector<char*> argv;
    static char name[] = "velorin";
    argv.push_back(name);
    for (auto& a : Arguments)
        argv.push_back(a.data());
    SetCommandTail(int(argv.size()), argv.data());
}

int RunToExit(void (*mainProcedure)(), uint64_t maxPolls)
{
    MaxPolls = Pc.Polls + maxPolls;
    try {
        mainProcedure();
    } catch (const ProgramExit& exit) {
        EXPECT_NE(exit.Code, -1) << "the program did not end";
        return exit.Code;
    }
    ADD_FAILURE() << "the main procedure returned";
    return -1;
}

int RunPassByPass(const ProgramParts& program, const std::function<void(int pass)>& beforePass, int maxPasses)
{
    MaxPolls = UINT64_MAX;
    try {
        program.Start();
        for (int pass = 0;; ++pass) {
            // Checked before the pass runs: with maxPasses 3, passes 0 to 2 run and then the test
            // fails.
            if (pass == maxPasses) {
                ADD_FAILURE() << "the main loop did not end within " << maxPasses << " passes";
                return -1;
            }
            if (beforePass)
                beforePass(pass);
            if (program.Pass())
                break;
        }
        program.End();
    } catch (const ProgramExit& exit) {
        return exit.Code;
    }
    ADD_FAILURE() << "the shut-down returned";
    return -1;
}

void TypeKey(uint16_t word) { StoreKey(word); }

void TypeCharacter(char c)
{
    // The scan code does not matter to the programs; they go by the character.
    StoreKey(uint16_t(0x1E00 | uint8_t(c)));
}

int PaletteLoads()
{
    int loads = 0;
    // Each match adds 1; without RecordPorts nothing is recorded and the result is 0.
    for (const PortWrite& w : Pc.Writes)
        loads += w.Port == DacWriteIndexPort;
    return loads;
}

uint8_t Pixel(int x, int y) { return PeekVideo(uint16_t(320 * y + x)); }

std::vector<uint8_t> Dac()
{
    SnapshotDac(LastWholeDac);
    return {LastWholeDac, LastWholeDac + DacBytes};
}

std::string ClearedScreen(int rows)
{
    // From the bottom row each newline scrolls one line, so rows newlines push out the whole
    // screen.
    return "\x1b[0m\x1b[" + std::to_string(rows) + ";1H" + std::string(size_t(rows), '\n') + "\x1b[H";
}
