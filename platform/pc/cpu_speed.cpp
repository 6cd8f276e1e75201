#include "platform/pc/cpu_speed.h"

#include "platform/pc/devices.h"
#include "platform/pc/host.h"

namespace {

// Shorter sleeps cost the host more than they are worth: passes go in bursts up to this.
constexpr uint64_t ShortestSleepNs = 100'000;
// A pass later than this behind its time is not made up for by passes without a sleep.
constexpr uint64_t MostBehindNs = 2'000'000;

// The emulated CPU's alone.
struct CpuSpeedState {
    uint64_t PassNs = 0;      // 0: no limit
    uint64_t Due = 0;         // when the next pass may start
    bool Restart = true;      // the program waited: the schedule starts again at its next pass
};
CpuSpeedState Speed;

} // namespace

void SetCpuSpeed(uint32_t passesPerSecond)
{
    Rebuild(Speed);
    Speed.PassNs = passesPerSecond ? 1'000'000'000u / passesPerSecond : 0;
}

void ResetCpuSpeed() { Rebuild(Speed); }

void PaceKeyCheck()
{
    if (Speed.PassNs == 0)
        return;
    const Host& host = ActiveHost();
    uint64_t now = host.Now();
    if (Speed.Restart || now > Speed.Due + MostBehindNs)
        Speed.Due = now;
    Speed.Restart = false;
    if (Speed.Due > now + ShortestSleepNs)
        host.SleepUntil(Speed.Due);
    Speed.Due += Speed.PassNs;
}

void WaitForHost(uint64_t ns)
{
    ActiveHost().SleepUntil(ns);
    Speed.Restart = true;
}
