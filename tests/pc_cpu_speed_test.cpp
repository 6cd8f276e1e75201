#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/cpu_speed.h"
#include "programs/first.h"
#include "programs/later.h"
#include "tests/test_pc.h"

namespace {

constexpr uint64_t Ms = 1'000'000;

void RunVelorin2() { RunLaterProgram(Velorin2); }

struct Program {
    const char* Name;
    void (*Main)();
    uint64_t PollsPerPass; // the test PC charges each poll 1 us
    uint16_t EndKey;
};
const Program Programs[] = {
    {"velorin1", RunFirstProgram, 4, 0x011B},
    {"velorin2", RunVelorin2, 3, 0x1E61},
};

// Passes in the second that follows 100 ms after Num Lock goes on.
double UnpacedPassesPerSecond(const Program& program, uint32_t speed)
{
    StartTestPc();
    SetCpuSpeed(speed);
    uint64_t onAt = 0;
    uint64_t first = 0;
    uint64_t last = 0;
    Pc.OnPoll = [&](uint64_t poll) {
        if (poll == 12) {
            ToggleLockFlags(NumLockBit);
            onAt = Pc.Now;
        }
        if (onAt && !first && Pc.Now >= onAt + 100 * Ms)
            first = poll;
        if (first && !last && Pc.Now >= onAt + 1100 * Ms) {
            last = poll;
            TypeKey(program.EndKey);
        }
    };
    EXPECT_EQ(RunToExit(program.Main), 0) << program.Name;
    return double(last - first) / double(program.PollsPerPass);
}

TEST(PcCpuSpeedTest, UnpacedPassesComeAtTheSetSpeed)
{
    for (const Program& program : Programs) {
        for (uint32_t speed : {0u, 100u, 2000u, 50'000u}) {
            double expected = speed ? speed : 1e6 / double(program.PollsPerPass);
            EXPECT_NEAR(UnpacedPassesPerSecond(program, speed), expected, expected / 200 + 1)
                << program.Name << " at " << speed;
        }
    }
}

// Each port write with its time, and the time of the end: the whole run as seen from outside.
std::vector<PortWrite> PacedRun(uint32_t speed, uint64_t& end)
{
    StartTestPc();
    SetCpuSpeed(speed);
    Pc.RecordPorts = true;
    bool typed = false;
    Pc.OnPoll = [&](uint64_t) {
        if (!typed && Pc.Now >= 2000 * Ms) {
            TypeKey(0x1E61);
            typed = true;
        }
    };
    EXPECT_EQ(RunToExit(RunVelorin2), 0);
    end = Pc.Now;
    return Pc.Writes;
}

// A pass that waits for the retrace is not slowed further, even by a speed below 70 a second.
TEST(PcCpuSpeedTest, APacedRunIsTheSameAtEverySpeed)
{
    uint64_t end = 0;
    std::vector<PortWrite> unlimited = PacedRun(0, end);
    ASSERT_GT(unlimited.size(), 100u * 769);
    for (uint32_t speed : {20u, 70u, 2000u}) {
        uint64_t limitedEnd = 0;
        EXPECT_TRUE(PacedRun(speed, limitedEnd) == unlimited) << "at " << speed;
        EXPECT_EQ(limitedEnd, end) << "at " << speed;
    }
}

} // namespace
