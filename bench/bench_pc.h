// The emulated PC as the benchmarks drive it: the hosts they install and the picture they
// start from.
#pragma once

#include <cstdint>

#include "platform/pc/host.h"

// As the window installs it: the monotonic clock, sleeps on it, no poll hook.
void InstallRealClockHost();
// A clock that only a sleep moves, so the retrace wait costs its logic and nothing else.
void InstallVirtualClockHost();

// Powers the PC on afresh (all pixels and registers 0, key buffer empty, lock flags clear).
void PowerOn();

// A frame as the programs leave it: the cool design in the DAC and some thousands of
// velorin2 outlines in video memory. The same picture lands in pixels and dac (6-bit).
void DrawSamplePicture(uint8_t* pixels, uint8_t* dac);
