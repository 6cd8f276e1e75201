// Run statistics for measurements, asked for with --stats: how often the palette was loaded
// and the picture presented. Costs one test of a flag when not asked for.
#pragma once

#include <cstdint>

extern bool StatsWanted;
void CountPaletteLoad(uint64_t ns);    // the emulated CPU, at each write of the DAC's index
void CountPresentedFrame(uint64_t ns); // the presenter, after each present
void ReportStats();                    // at exit, one line on standard error, if asked
