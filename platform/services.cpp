/*
 * Gives the program its clock waits, random numbers, command line and exit, on top of a
 * replaceable table of host callbacks. Until InstallHost replaces the table, the clock stays at 0
 * and a sleep returns at once. ResetPc clears the command tail and the seeding but keeps the
 * installed host. SetSeed only records its choice; SeedFromClock applies it to the state
 * RandomBelow draws from.
 */
#include <time.h>

#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "platform/keyboard_interrupt.h"
#include "platform/pc.h"
#include "platform/pc_internal.h"
#include "platform/stats.h"

namespace {

uint64_t NoClock() { return 0; }
void NoSleep(uint64_t) {}
void NoExit(int code) { std::_Exit(code); }

Host Installed{NoClock, NoSleep, nullptr, nullptr, nullptr, NoExit, nullptr};

std::string CommandTail;

bool SeedIsFixed;
uint64_t FixedSeed;
uint64_t RandomState[4];

// Advances x itself, so four calls on one seed give four different words. Even seed 0 thus avoids
// the all-zero state, in which xoshiro would stay at zero.
uint64_t SplitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be from 1 to 63: at 0 the right shift would be by 64, which is undefined.
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint32_t NextRandom32()
{
    // xoshiro256**, upper half of the output
    uint64_t* s = RandomState;
    uint64_t result = Rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return uint32_t(result >> 32);
}

void SeedRandom(uint64_t seed)
{
    for (auto& word : RandomState)
        word = SplitMix(seed);
}

// The cast keeps bytes from 80h up from counting as blanks where char is signed.
bool IsSeparator(char c) { return uint8_t(c) <= 0x20; }

} // namespace

void InstallHost(const Host& host) { Installed = host; }
const Host& ActiveHost() { return Installed; }

void ResetPc()
{
    ResetVga();
    ResetKeyboard();
    ResetKeyboardInterrupt();
    ResetConsole();
    CommandTail.clear();
    SeedIsFixed = false;
    FixedSeed = 0;
    SeedRandom(0);
}

void WaitMilliseconds(uint16_t milliseconds)
{
    if (milliseconds == 0)
        return;
    const Host& host = ActiveHost();
    // The deadline is absolute, in the clock's units, a million to the millisecond.
    host.SleepUntil(host.Now() + uint64_t(milliseconds) * 1'000'000);
}

void SetSeed(bool fixed, uint64_t seed)
{
    SeedIsFixed = fixed;
    FixedSeed = seed;
}

void SeedFromClock()
{
    if (SeedIsFixed) {
        SeedRandom(FixedSeed);
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    SeedRandom(uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec));
}

uint16_t RandomBelow(uint16_t bound)
{
    if (bound == 0)
        return 0;
    // Multiply-and-shift with rejection of the short last interval: every value is equally likely.
    uint64_t product = uint64_t(NextRandom32()) * bound;
    uint32_t low = uint32_t(product);
    if (low < bound) {
        // This is 2^32 mod bound: for 10 it is 6, so a low half of 0 to 5 is drawn again. It is
        // below bound, so the division can wait until low < bound.
        uint32_t threshold = uint32_t(-uint32_t(bound)) % bound;
        while (low < threshold) {
            product = uint64_t(NextRandom32()) * bound;
            low = uint32_t(product);
        }
    }
    return uint16_t(product >> 32);
}

void SetCommandTail(int argc, char** argv)
{
    // DOS hands the program the text after its name, which begins with a blank.
    CommandTail.clear();
    for (int i = 1; i < argc; ++i) {
        CommandTail += ' ';
        CommandTail += argv[i];
    }
}

ProgramArgumentsResult ProgramArguments()
{
    ProgramArgumentsResult result{0, {}};
    std::string_view tail = CommandTail;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && IsSeparator(tail[i]))
            ++i;
        if (i == tail.size())
            break;
        size_t begin = i;
        while (i < tail.size() && !IsSeparator(tail[i]))
            ++i;
        // Words are counted after joining, so an argument with a blank inside counts as two.
        if (result.Count++ == 0)
            result.First = tail.substr(begin, i - begin);
    }
    return result;
}

void ExitProgram(uint8_t code)
{
    FinishConsole();
    ReportStats();
    ActiveHost().Exit(code);
    // Reached only if the host's Exit returns.
    std::abort();
}
