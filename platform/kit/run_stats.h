// Run statistics for measurements, asked for with --stats: how often the palette was loaded
// and the picture presented. The launcher wires the first and the last to the PC's observer.
#pragma once

#include <cstdint>

extern bool StatsWanted;
// The observer's port hook: each write of the DAC's index is a palette load (emulated CPU).
void CountPortWrite(uint16_t port, uint8_t value);
// The window, before the emulated CPU starts: which way it draws ("surface" or "gpu") and
// with what, for the report.
void SetStatsDrawing(const char* path, const char* renderer);
// The window, as SetStatsDrawing: what holds the pixels that go to the display ("display": the
// window system's own image; "texture": SDL's texture framebuffer, through a renderer; "none":
// a renderer's own).
void SetStatsFramebuffer(const char* framebuffer);
// The presenter, after each present; nothing unless StatsWanted.
void CountPresentedFrame(uint64_t ns);
// A presenter that writes its frames as bytes (the terminal), after each present: the report
// then gives the bytes per frame presented.
void CountPresentedBytes(uint64_t bytes);
// The observer's exit hook: one JSON line on standard error, on the emulated CPU's thread.
void ReportStats(uint8_t code);
