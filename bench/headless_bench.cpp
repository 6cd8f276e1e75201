// The headless backend as a process: velorin2 on its virtual clock, run for N and for 2N frames,
// the difference of the two runs' CPU times (so the start and the fade-out fall away) per frame
// paced, and per pass with Num Lock on from the first frame. Against the same passes on the
// emulated PC with a bare virtual clock (pass_bench.cpp), which is the least that each costs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>

#include "bench/bench.h"
#include "platform/pc/frame_clock.h"
#include "platform/script/script_clock.h"

extern char** environ;

namespace {

// A paced frame is a pass and a palette load (about 3 µs), an unpaced pass a fifth of a µs:
// some tenths of a second a run, against some ms for the start and the end.
constexpr uint64_t PacedFrames = 70'000;
constexpr uint64_t UnpacedFrames = 7'000;
// A later program's unpaced pass reads the data area three times (two LockFlags reads and a
// key test), each charged PollCostNs on the virtual clock.
constexpr uint64_t PollsPerPass = 3;

// CPU seconds (user and system) of velorin2 run headless with script; negative where it could
// not be run or did not end well.
double RunCpuSeconds(const std::string& script)
{
    std::string scriptOption = "--script=" + script;
    char name[] = "velorin2";
    char backend[] = "--backend=headless";
    char seed[] = "--seed=1";
    char* arguments[] = {name, backend, seed, scriptOption.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int started = posix_spawn(&child, VELORIN_HEADLESS_PROGRAM, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void HeadlessRun(benchmark::State& state, bool unpaced)
{
    uint64_t frames = unpaced ? UnpacedFrames : PacedFrames;
    auto script = [&](uint64_t length) {
        return std::string(unpaced ? "1 num-lock; " : "") + std::to_string(length) + " key Esc";
    };
    double units = unpaced ? double(frames * NsPerSecond / FramesPerSecond / (PollsPerPass * PollCostNs))
                           : double(frames);
    for (auto _ : state) {
        double shorter = RunCpuSeconds(script(frames));
        double longer = RunCpuSeconds(script(2 * frames));
        if (shorter < 0 || longer < 0) {
            state.SkipWithError("velorin2 did not run headless");
            return;
        }
        state.SetIterationTime((longer - shorter) / units);
    }
}

} // namespace

void RegisterHeadlessBenchmarks()
{
    benchmark::RegisterBenchmark("Headless/PacedFrame", HeadlessRun, false)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("Headless/UnpacedPass", HeadlessRun, true)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kNanosecond);
    Compare("Headless/PacedFrame", "Pass/Velorin2/PacedPass", 1.2);
    Compare("Headless/UnpacedPass", "Pass/Velorin2/LaterPass", 1.2);
}
