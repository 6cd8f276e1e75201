// The VGA's frame clock: 70 frames a second, each beginning with its vertical retrace, and the
// millisecond wait that programs pace themselves with. All times are ns of the host's clock.
#pragma once

#include <cstdint>

// For programs ------------------------------------------------------------------------------

// Returns after milliseconds of the host's clock (at once for 0).
void WaitMilliseconds(uint16_t milliseconds);

// For backends ------------------------------------------------------------------------------

inline constexpr uint64_t FramesPerSecond = 70;
inline constexpr uint64_t NsPerSecond = 1'000'000'000;
// The vertical retrace lasts two of the 449 lines of a 70 Hz frame.
inline constexpr uint64_t RetraceNs = 63'556;
// A presenter samples the picture this long after a retrace begins: the palette burst that a
// program sends at the start of the retrace is over by then, so the frame is whole.
inline constexpr uint64_t ScanOutDelayNs = 2'000'000;

// When frame begins (its retrace starts), rounded down to the ns.
inline uint64_t FrameStart(uint64_t frame) { return frame * NsPerSecond / FramesPerSecond; }
// The frame under way at ns: the last one whose (rounded down) start is not after ns.
inline uint64_t FrameAt(uint64_t ns) { return (FramesPerSecond * (ns + 1) - 1) / NsPerSecond; }
