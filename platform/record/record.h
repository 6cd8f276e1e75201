// Recording the picture as an animation: GIF (35 frames a second, each frame's colours the
// DAC's and its pixels the frame buffer's, exact), lossless WebP or FFV1 in Matroska (all 70
// frames a second, exact), or video to post, H.264 in MP4 or VP9 in WebM (70 frames a second,
// lossy). Every format is 4:3 by default, the 320 x 200 picture enlarged by repeating its rows
// and columns (never blending them), or a whole multiple of the PC's pixels. The owner hands
// over whole frames at their 70 Hz frame numbers; a thread of the recorder's own encodes them
// behind a bounded queue and writes a temporary file beside the final name, which is
// published at the end, replacing a file only when asked to. One recording at a time, owned
// by one thread (the backend's main thread); the procedures below are that thread's, but for
// AbandonRecording. Every message quotes the paths it names (outside_text.h's QuoteText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class RecordFormat { Gif, Webp, Mp4, Webm, Mkv };

// The size of a recording: 4:3 by default, as the PC's monitor showed the picture.
inline constexpr uint32_t DefaultRecordWidth = 640;
inline constexpr uint32_t DefaultRecordHeight = 480;
// The 4:3 sizes --record-size takes, both sides even (as 4:2:0 video needs): from the PC's
// 320 columns up to eight times its pixels' width.
inline constexpr uint32_t MinRecordWidth = 320;
inline constexpr uint32_t MaxRecordWidth = 2560;
inline constexpr uint32_t MaxRecordHeight = MaxRecordWidth * 3 / 4;
inline constexpr uint32_t MaxRecordScale = 8;

// Whether this build records WebP: Windows builds have no libwebp, and record GIF alone.
#ifdef _WIN32
inline constexpr bool WebpRecording = false;
#else
inline constexpr bool WebpRecording = true;
#endif

// The recording options, the same for every backend.
struct RecordSettings {
    std::string File;                     // --record: the run's picture to this file; empty: none
    uint32_t Width = DefaultRecordWidth;  // the recording's size in pixels
    uint32_t Height = DefaultRecordHeight;
    uint32_t Scale = 0;                   // --record-scale's N where it chose the size (N x 320 x 200); else 0
    uint64_t LengthFrames = 0;            // --record-length, in 70 Hz frames; 0: until the picture goes
    bool Overwrite = false;               // --overwrite: --record's file replaces one already there
    uint64_t Seed = 0;                    // the run's seed, written into the file and said at the end
    RecordFormat KeyFormat = RecordFormat::Gif; // the window's record key writes this format
};

// The format a file name asks for by its extension (.gif, .webp, .mp4, .webm or .mkv, in any
// case); false for any other name.
bool RecordFormatOfPath(std::string_view path, RecordFormat& format);
// Why path names no recording, in one line: the extensions it could end in.
std::string RecordNameNeeded(std::string_view path);
// "gif", "webp", "mp4", "webm" or "mkv": a recording's extension.
const char* RecordExtension(RecordFormat format);
// The format named as --record-format names it (its extension, in lower case); false for any
// other name.
bool RecordFormatOfName(std::string_view name, RecordFormat& format);

// Why a recording cannot be written to path: an unknown extension, a folder that does not
// exist, is not a folder or cannot be written, a file already there (replaced only with
// overwrite, and then only a file), a name the folder cannot hold (too long), or for video, an
// encoder that cannot be loaded (which this loads for the run). Empty when it can. Looks at the
// file system; creates nothing.
std::string CheckRecordPath(const std::string& path, bool overwrite = false);

// PROGRAM-NNNN.EXT in folder (the current folder when empty), joined as numbered_names.h's
// JoinPath joins, NNNN the first number from the one after the last given out whose name is
// free now; one series for both formats.
std::string NextNumberedRecordingPath(const std::string& folder, RecordFormat format);

// Starts a recording to path (a name already checked) at settings' size, its seed written into
// the file; the first frame handed over becomes the animation's first. A name taken by the time
// the recording is published gives way, with numbered, to the next free PROGRAM-NNNN name in the
// same folder; otherwise it is replaced where settings.Overwrite says so, and else gives way to
// the first free of NAME-1.EXT, NAME-2.EXT and on (numbered_names.h's NumberedVariant). Writes
// one line on standard error: the file and its format. False, with the reason said on standard
// error, when the temporary file cannot be created or the encoder cannot start; also false while
// a recording is under way.
bool StartRecording(const std::string& path, RecordFormat format, const RecordSettings& settings, bool numbered);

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
// The number of the first frame the recording under way took; false when it has taken none.
bool RecordingFirstFrame(uint64_t& frame);
// The name the recording under way was started with; empty when none.
const std::string& RecordingPath();

// Encodes what is queued, closes the file and publishes it, then writes one line on standard
// error: the file, the name it was started with where that was taken, its frames, its duration,
// its size and the run's seed; or why it is not there: a recording that could not be finished is
// removed, and so is one without frames, while a finished one that cannot be named at all keeps
// its temporary name, which the line gives. Does nothing when no recording is under way. Blocks
// until the encoder is done; must not be called from a signal handler. The last frame is shown
// until the frame after it would have been taken, or until endFrame where that comes first (a
// length that ends between two of a GIF's frames).
void FinishRecording(uint64_t endFrame = UINT64_MAX);

// The last resort of a process about to end without finishing the recording under way (a
// signal whose run did not come to its end in time): removes the recording's temporary file,
// if any, so that no unfinished file stays behind. Any thread may call it; it waits for
// nothing, so it does nothing at a moment when the owner is noting a new temporary name.
void AbandonRecording();
