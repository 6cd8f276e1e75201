// Recording the picture as an animation, exact to the pixel and the colour: GIF (35 frames a
// second, each frame with the DAC as its own 256-colour table and the frame buffer's bytes as
// indices) or lossless WebP (all 70 frames a second). The owner hands over whole frames at
// their 70 Hz frame numbers; a thread of the recorder's own encodes them behind a bounded
// queue and writes a temporary file beside the final name, which is published at the end
// without ever replacing a file. One recording at a time, owned by one thread (the backend's
// main thread); the procedures below are that thread's, but for AbandonRecording. Every message
// quotes the paths it names (outside_text.h's QuoteText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class RecordFormat { Gif, Webp };

// Whether this build records WebP: Windows builds have no libwebp, and record GIF alone.
#ifdef _WIN32
inline constexpr bool WebpRecording = false;
#else
inline constexpr bool WebpRecording = true;
#endif

// The recording options, the same for every backend.
struct RecordSettings {
    std::string File;                     // --record: the run's picture to this file; empty: none
    uint32_t Scale = 1;                   // whole multiple, nearest-neighbour
    RecordFormat KeyFormat = RecordFormat::Gif; // the window's record key writes this format
};

inline constexpr uint32_t MaxRecordScale = 8;

// The format a file name asks for by its extension (.gif or .webp, in any case); false for
// any other name.
bool RecordFormatOfPath(std::string_view path, RecordFormat& format);
// "gif" or "webp": a recording's extension.
const char* RecordExtension(RecordFormat format);

// Why a recording cannot be written to path: an unknown extension, a folder that does not
// exist, is not a folder or cannot be written, a file already there (never replaced), or a
// name the folder cannot hold (too long). Empty when it can. Looks at the file system; creates
// nothing.
std::string CheckRecordPath(const std::string& path);

// PROGRAM-NNNN.EXT in folder (the current folder when empty), joined as numbered_names.h's
// JoinPath joins, NNNN the first number from the one after the last given out whose name is
// free now; one series for both formats.
std::string NextNumberedRecordingPath(const std::string& folder, RecordFormat format);

// Starts a recording to path (a name already checked); the first frame handed over becomes
// the animation's first. A name taken by the time the recording is published gives way, with
// numbered, to the next free PROGRAM-NNNN name in the same folder, and otherwise to the first
// free of NAME-1.EXT, NAME-2.EXT and on (numbered_names.h's NumberedVariant). Writes one line
// on standard error: the file and its format. False, with the reason said on standard error, when the
// temporary file cannot be created; also false while a recording is under way.
bool StartRecording(const std::string& path, RecordFormat format, uint32_t scale, bool numbered);

// Hands over the frame numbered frame (70 a second): pixels are the 64000 indices, dac the 768
// 6-bit components. Frames must come in ascending order; a GIF keeps one of every two (those at
// least two frames after the last one kept), WebP every one. Where a frame is skipped the one
// before it is shown longer, so the animation's clock is the PC's. With the queue full, waits
// for room when waitForRoom (a virtual clock loses nothing by waiting); otherwise the frame is
// dropped and counted, and the count is said at the end. Returns false when no recording is
// under way, or when the recording has failed (said on standard error when it happened; the
// owner should then call FinishRecording).
bool RecordFrame(uint64_t frame, const uint8_t* pixels, const uint8_t* dac, bool waitForRoom);

// Whether a recording is under way (started and not finished; it may have failed).
bool Recording();
// The name the recording under way was started with; empty when none.
const std::string& RecordingPath();

// Encodes what is queued, closes the file and publishes it, then writes one line on standard
// error: the file, the name it was started with where that was taken, its frames, its duration
// and its size; or why it is not there: a recording that could not be finished is removed, and
// so is one without frames, while a finished one that cannot be named at all keeps its
// temporary name, which the line gives. Does nothing when no recording is under way. Blocks
// until the encoder is done; must not be called from a signal handler.
void FinishRecording();

// The last resort of a process about to end without finishing the recording under way (a
// signal whose run did not come to its end in time): removes the recording's temporary file,
// if any, so that no unfinished file stays behind. Any thread may call it; it waits for
// nothing, so it does nothing at a moment when the owner is noting a new temporary name.
void AbandonRecording();
