// The two animation encoders, each writing to a file descriptor as frames come. One animation
// per format at a time, on one thread: each keeps its state in one struct of its own file.
// The recorder drives them from its thread; the benchmarks drive them directly.
#pragma once

#include <cstdint>
#include <string>

// Where an encoder's bytes go: a buffered file descriptor that remembers its first error.
struct RecordSink {
    int File = -1;
    uint64_t Bytes = 0;       // written so far, buffered ones included
    int Error = 0;            // the first write's errno that failed; 0 while none has
    uint32_t Used = 0;        // bytes waiting in Buffer
    uint8_t Buffer[1 << 16];
};

// Appends count bytes; false (and nothing more is written, ever) once a write has failed.
bool SinkWrite(RecordSink& sink, const void* bytes, size_t count);
// Writes out what is buffered; false once a write has failed.
bool SinkFlush(RecordSink& sink);

// The picture scaled up: scale x scale pixels for each of the 320 x 200 indices, into out
// (320 * scale x 200 * scale bytes, row after row).
void ScaleIndices(const uint8_t* pixels, uint32_t scale, uint8_t* out);

// GIF89a of width x height, looping for ever. Each frame: pixels (width x height indices), the
// DAC's 768 6-bit components as its local colour table, shown for delay centiseconds. On a
// failure each returns false with a one-line reason in error; EndGif frees everything either
// way and writes the trailer if it can.
bool BeginGif(RecordSink& sink, int width, int height, std::string& error);
bool AddGifFrame(uint8_t* pixels, const uint8_t* dac, uint16_t delay, std::string& error);
bool EndGif(std::string& error);

// An animated lossless WebP of width x height, looping for ever, every frame a whole picture
// (so every frame the PC showed is kept, even one equal to the last) shown for delay
// milliseconds. The frames stream to the sink; EndWebp writes the container's length at its
// start, so the descriptor must be a seekable file. Failures as for GIF.
bool BeginWebp(RecordSink& sink, int width, int height, std::string& error);
bool AddWebpFrame(const uint8_t* pixels, const uint8_t* dac, uint32_t delay, std::string& error);
bool EndWebp(std::string& error);
