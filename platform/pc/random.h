// The random source: xoshiro256**, seeded from the clock or from a fixed seed.
#pragma once

#include <cstdint>

// For programs ------------------------------------------------------------------------------

// Uniform in 0 to bound - 1; 0 for bound 0.
uint16_t RandomBelow(uint16_t bound);
// Seeds from the time of day, or from the fixed seed where one is set.
void SeedFromClock();

// For backends ------------------------------------------------------------------------------

// A fixed seed makes a run repeat exactly.
void SetSeed(bool fixed, uint64_t seed);
