/*
 * Statistics that record and print nothing: the functions are empty.
 */
#include "platform/stats.h"

bool StatsWanted;
void CountPaletteLoad(uint64_t) {}
void CountPresentedFrame(uint64_t) {}
void ReportStats() {}
