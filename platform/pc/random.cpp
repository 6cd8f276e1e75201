/*
 * Draws uniform numbers from one shared generator state without a lock. SetSeed only records the
 * choice; the sequence restarts at the next SeedFromClock.
 */
#include "platform/pc/random.h"

#include <time.h>

#include "platform/pc/devices.h"

namespace {

struct RandomState {
    bool SeedIsFixed = false;
    uint64_t FixedSeed = 0;
    uint64_t Words[4] = {};
};
RandomState Random;

// Advances x in the caller, so successive calls give SeedRandom four different words.
uint64_t SplitMix(uint64_t& x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint32_t NextRandom32()
{
    // xoshiro256**, upper half of the output
    uint64_t* s = Random.Words;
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
    for (auto& word : Random.Words)
        word = SplitMix(seed);
}

} // namespace

void ResetRandom()
{
    Random = RandomState{};
    // xoshiro cannot leave a state of four zero words, so the cleared state is filled even for
    // seed 0.
    SeedRandom(0);
}

void SetSeed(bool fixed, uint64_t seed)
{
    Random.SeedIsFixed = fixed;
    Random.FixedSeed = seed;
}

void SeedFromClock()
{
    if (Random.SeedIsFixed) {
        SeedRandom(Random.FixedSeed);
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
    // The threshold is always below bound, so a larger low part is accepted without the division.
    if (low < bound) {
        // This is 2^32 mod bound. For bound 10 it is 6: low parts 0 to 5 are drawn again, leaving
        // each result the same number of 32-bit draws.
        uint32_t threshold = uint32_t(-uint32_t(bound)) % bound;
        while (low < threshold) {
            product = uint64_t(NextRandom32()) * bound;
            low = uint32_t(product);
        }
    }
    return uint16_t(product >> 32);
}
