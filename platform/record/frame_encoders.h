// The recorder's encoders, each writing to a file descriptor as frames come, and what they
// share: the picture's enlargement and each format's facts. One recording at a time, on one
// thread: each encoder keeps its state in one struct of its own file. The recorder drives them
// from its thread (record_encoders.cpp picks the format's); the benchmarks drive them directly.
// Every encoder takes the PC's frame as it is, 320 x 200 indices and the DAC's 768 6-bit
// components, and enlarges it by the plan it began with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/vga.h"
#include "platform/record/record.h"

// Where an encoder's bytes go: a buffered file descriptor that remembers its first error.
struct RecordSink {
    int File = -1;
    uint64_t Bytes = 0;       // written so far, buffered ones included; the file's size at the end
    int Error = 0;            // the first write's errno that failed; 0 while none has
    uint32_t Used = 0;        // bytes waiting in Buffer
    uint8_t Buffer[1 << 16];
};

// Appends count bytes; false (and nothing more is written, ever) once a write has failed.
bool SinkWrite(RecordSink& sink, const void* bytes, size_t count);
// Writes out what is buffered; false once a write has failed.
bool SinkFlush(RecordSink& sink);

// How the 320 x 200 picture fills a recording of Width x Height (each at least the PC's, at
// most MaxRecordWidth x MaxRecordHeight): output column x shows source column
// (2x + 1) * 320 / (2 * Width), the source pixel under its centre, and rows likewise, so each
// source row or column is repeated a whole number of times in a fixed pattern (200 rows into
// 480: 2, 3, 2, 3, 2, ...) and nothing is blended.
struct RecordPicture {
    int Width = 0;
    int Height = 0;
    uint16_t Columns[MaxRecordWidth] = {};       // the source column of each output column
    uint16_t Rows[MaxRecordHeight] = {};         // the source row of each output row
    uint16_t FirstColumn[ScreenWidth + 1] = {};  // the first output column of each; the last is Width
    uint16_t FirstRow[ScreenHeight + 1] = {};    // the same for rows; the last is Height
};

// The plan for width x height (within the limits above).
void PlanRecordPicture(int width, int height, RecordPicture& plan);
// The indices enlarged by the plan into out (Width x Height bytes, row after row).
void EnlargeIndices(const uint8_t* pixels, const RecordPicture& plan, uint8_t* out);
// The picture through the DAC and enlarged into out (Width x Height pixels, row after row),
// each 0xFFRRGGBB with the 6-bit components widened as the VGA's converter does.
void EnlargeColours(const uint8_t* pixels, const uint8_t* dac, const RecordPicture& plan, uint32_t* out);

// What the recorder needs to know of a format: its clock (the unit of its frames' delays), the
// frames it keeps, and its names.
struct RecordFormatFacts {
    const char* Name;            // as the start line says it
    uint64_t UnitsPerSecond;     // of a delay: centiseconds, milliseconds, or 70 Hz frames
    uint64_t FrameStep;          // keeps one frame in FrameStep
    uint64_t LongestDelay;       // in units; a longer showing is cut to this
};
const RecordFormatFacts& FormatFacts(RecordFormat format);

// GIF89a at the plan's size, looping for ever, comment as its comment extension. The first
// frame is whole; each later one is the rectangle around the pixels whose colour (after the
// DAC) changed, where unchanged pixels are transparent, over the frame before, which is left
// in place. Each frame's own colour table holds the colours it uses, once each (a free entry
// being its transparent one), so decoded, every frame is the PC's exactly. delay: centiseconds.
// On a failure each returns false with a one-line reason in error; EndGif frees everything
// either way and writes the trailer if it can.
bool BeginGif(RecordSink& sink, const RecordPicture& plan, const std::string& comment, std::string& error);
bool AddGifFrame(const uint8_t* pixels, const uint8_t* dac, uint16_t delay, std::string& error);
bool EndGif(std::string& error);

// An animated lossless WebP at the plan's size, looping for ever, every frame a whole picture
// (so every frame the PC showed is kept, even one equal to the last) shown for delay
// milliseconds; comment in an XMP chunk at the end. Frames are encoded on a few threads of the
// encoder's own, at most a few frames at a time, and written in order. EndWebp writes what is
// left and the container's length at its start, so the descriptor must be a seekable file.
// Failures as for GIF.
bool BeginWebp(RecordSink& sink, const RecordPicture& plan, const std::string& comment, std::string& error);
bool AddWebpFrame(const uint8_t* pixels, const uint8_t* dac, uint32_t delay, std::string& error);
bool EndWebp(std::string& error);
// The lossless effort (libwebp's 0 to 9; another number: the recorder's) and the threads used
// (0: the recorder's choice); for the benchmarks, before BeginWebp.
void SetWebpEffort(int effort, int threads);

// Video through FFmpeg's libraries, at 70 frames a second (time base 1/70) at the plan's size:
// Mp4 H.264 (yuv420p), Webm VP9 (yuv420p), Mkv FFV1 (RGB, lossless); comment as the file's
// comment tag. delay: 70 Hz frames, at least 1. The descriptor must be a seekable file. Failures
// as for GIF; EndVideo frees everything either way and sets the sink's Bytes to the file's size.
bool BeginVideo(RecordSink& sink, RecordFormat format, const RecordPicture& plan, const std::string& comment,
                std::string& error);
bool AddVideoFrame(const uint8_t* pixels, const uint8_t* dac, uint32_t delay, std::string& error);
bool EndVideo(std::string& error);
// Loads the video encoder, a module of its own (video_module.h), as the first BeginVideo does;
// why it cannot, in one line naming the module's file, or empty. Where there is no video
// (Windows), why not.
std::string LoadVideoEncoder();

// The format's encoder, as record.cpp drives it: the procedures above picked by format.
bool BeginRecordEncoder(RecordFormat format, RecordSink& sink, const RecordPicture& plan, const std::string& comment,
                        std::string& error);
bool AddRecordFrame(RecordFormat format, const uint8_t* pixels, const uint8_t* dac, uint64_t delay,
                    std::string& error);
bool EndRecordEncoder(RecordFormat format, std::string& error);
