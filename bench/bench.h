// The benchmark groups, registered in the order they are shown, and the ratios between them.
#pragma once

#include <benchmark/benchmark.h>

// Records that ours should cost at most atMost times limit (0: shown, no target).
void Compare(const char* ours, const char* limit, double atMost);

void RegisterOutlineBenchmarks();
void RegisterPassBenchmarks();
void RegisterPaletteBenchmarks();
void RegisterFrameBenchmarks();
void RegisterLookBenchmarks();
void RegisterRecordBenchmarks();
void RegisterHeadlessBenchmarks();
