#include "platform/record/record.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kit/outside_text.h"
#include "platform/kit/files.h"
#include "platform/kit/numbered_names.h"
#include "platform/pc/dos.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/vga.h"
#include "platform/record/frame_encoders.h"

namespace {

// The names NAME-1.EXT to NAME-N.EXT tried for a --record file whose name was taken.
constexpr unsigned MaxNameVariants = 1000;

// About a quarter of a second of frames: room for the encoder's hiccups (a slow write), not
// for an encoder that is slower than the PC, which only a drop can answer.
constexpr int QueueSlots = 16;

struct RecordSlot {
    uint64_t Frame = 0;
    uint8_t Pixels[FramePixels];
    uint8_t Dac[DacBytes];
};

// The owner's side: the recording under way and what has been handed over.
struct OwnerState {
    bool Active = false;
    bool Numbered = false;
    RecordFormat Format = RecordFormat::Gif;
    bool Overwrite = false;
    uint64_t Seed = 0;
    std::string Path;
    std::string Temporary;
    int File = -1;
    bool AnyTaken = false;
    uint64_t FirstTaken = 0;
    uint64_t LastTaken = 0;
    uint64_t Dropped = 0;
    std::thread Encoder;
};
OwnerState Owner;

// The record key's numbered names, one series for the run whatever the format.
NumberedSeries RecordingNames;

// Between the owner and the encoder thread, under Lock.
struct QueueState {
    std::mutex Lock;
    std::condition_variable Filled;   // a frame came, or the end
    std::condition_variable Emptied;  // a slot is free
    RecordSlot Slots[QueueSlots];
    int Head = 0;
    int Count = 0;
    bool Finishing = false;
    uint64_t EndFrame = 0;            // where the last frame's showing ends, set with Finishing
    std::atomic<bool> Failed{false};  // set by the encoder; the file is gone then
};
QueueState Queue;

// The encoder thread's alone while it runs; the owner reads it after the join.
struct EncoderState {
    RecordFormat Format = RecordFormat::Gif;
    RecordPicture Plan;
    uint64_t FirstFrame = 0;
    bool HavePending = false;
    RecordSlot Pending;               // shown until the next frame's time, so held back
    RecordSlot Incoming;
    uint64_t Frames = 0;
    RecordSink Sink;
};
EncoderState Encoder;

uint64_t TimeUnitsPerSecond(RecordFormat format) { return FormatFacts(format).UnitsPerSecond; }
uint64_t FrameStep(RecordFormat format) { return FormatFacts(format).FrameStep; }

// When the frame is shown, in the format's units (centiseconds, milliseconds, frames) from the first,
// rounded up: the delays then add up exactly, 3, 3, 3, 3, 3, 3, 2 for seven GIF frames.
uint64_t ShowTime(uint64_t frame)
{
    uint64_t units = (frame - Encoder.FirstFrame) * TimeUnitsPerSecond(Encoder.Format);
    return (units + FramesPerSecond - 1) / FramesPerSecond;
}

std::string FolderOf(const std::string& path) { return FolderOfPath(path); }

std::string SizeText(uint64_t bytes)
{
    char text[32];
    if (bytes < 1'000'000)
        std::snprintf(text, sizeof text, "%llu kB", static_cast<unsigned long long>((bytes + 999) / 1000));
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

bool EncodeFrame(const RecordSlot& frame, uint64_t until, std::string& error)
{
    uint64_t delay = ShowTime(until) - ShowTime(frame.Frame);
    ++Encoder.Frames;
    return AddRecordFrame(Encoder.Format, frame.Pixels, frame.Dac, delay, error);
}

bool EndEncoder(std::string& error)
{
    bool ended = EndRecordEncoder(Encoder.Format, error);
    if (ended && !SinkFlush(Encoder.Sink)) {
        error = std::string("cannot write: ") + std::strerror(Encoder.Sink.Error);
        return false;
    }
    return ended;
}

// A recording that cannot be finished is removed at once, and the owner told.
void FailRecording(const std::string& error)
{
    std::string ignored;
    EndEncoder(ignored);
    CloseWrittenFile(Owner.File, ignored);
    RemoveFile(Owner.Temporary);
    std::fprintf(stderr, "%s: recording %s failed: %s; the unfinished file is removed\n", ProgramName(),
                 QuoteText(Owner.Path).c_str(), error.c_str());
    Queue.Failed.store(true, std::memory_order_release);
}

void EncodeFrames()
{
    std::unique_lock lock(Queue.Lock);
    for (;;) {
        Queue.Filled.wait(lock, [] { return Queue.Count > 0 || Queue.Finishing; });
        if (Queue.Count == 0)
            break;
        std::memcpy(&Encoder.Incoming, &Queue.Slots[Queue.Head], sizeof(RecordSlot));
        Queue.Head = (Queue.Head + 1) % QueueSlots;
        --Queue.Count;
        lock.unlock();
        Queue.Emptied.notify_one();
        if (!Queue.Failed.load(std::memory_order_relaxed)) {
            std::string error;
            if (!Encoder.HavePending) {
                Encoder.FirstFrame = Encoder.Incoming.Frame;
                Encoder.HavePending = true;
            } else if (!EncodeFrame(Encoder.Pending, Encoder.Incoming.Frame, error)) {
                FailRecording(error);
            }
            std::memcpy(&Encoder.Pending, &Encoder.Incoming, sizeof(RecordSlot));
        }
        lock.lock();
    }
    uint64_t end = Queue.EndFrame;
    lock.unlock();
    if (Queue.Failed.load(std::memory_order_relaxed))
        return;
    std::string error;
    if ((Encoder.HavePending && !EncodeFrame(Encoder.Pending, end, error)) || !EndEncoder(error))
        FailRecording(error);
}

// Publishes the finished file under published: in place of a file of its name with --overwrite.
// Otherwise, where the name was taken meanwhile, a numbered one goes to the next free
// PROGRAM-NNNN name in the same folder, --record's file to NAME-1.EXT, NAME-2.EXT and on: the
// publish step itself the probe. On failure the temporary is still there.
bool PublishRecording(std::string& published, std::string& error)
{
    published = Owner.Path;
    if (Owner.Overwrite)
        return ReplaceWithTemporary(Owner.Temporary, Owner.Path, error);
    bool taken = false;
    if (PublishTemporary(Owner.Temporary, published, error, taken))
        return true;
    if (!taken)
        return false;
    if (!Owner.Numbered) {
        for (unsigned number = 1; taken && number <= MaxNameVariants; ++number) {
            published = NumberedVariant(Owner.Path, number);
            if (PublishTemporary(Owner.Temporary, published, error, taken))
                return true;
        }
        return false;
    }
    size_t slash = Owner.Path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : Owner.Path.substr(0, slash + 1);
    auto publish = [&error](const std::string& path) {
        bool nameTaken = false;
        if (PublishTemporary(Owner.Temporary, path, error, nameTaken))
            return NameOffer::Accepted;
        return nameTaken ? NameOffer::Taken : NameOffer::Failed;
    };
    return OfferNumberedNames(RecordingNames, folder, ProgramName(), RecordExtension(Owner.Format), publish,
                              published) == NameOffer::Accepted;
}

// The temporary file's name for AbandonRecording, which another thread may call.
struct UnfinishedFile {
    std::mutex Lock;
    std::string Temporary; // empty: none
};
UnfinishedFile Unfinished;

void NoteUnfinished(const std::string& temporary)
{
    std::lock_guard lock(Unfinished.Lock);
    Unfinished.Temporary = temporary;
}

// The encoder is done: closes the file and publishes it. True when it is published, under the
// name in published; otherwise said on standard error. A file that was finished is never removed:
// one that cannot be named keeps its temporary name, and the message gives it.
bool FinishFile(std::string& published)
{
    if (Queue.Failed.load(std::memory_order_acquire))
        return false;
    std::string quoted = QuoteText(Owner.Path);
    if (Encoder.Frames == 0) {
        std::string ignored;
        CloseWrittenFile(Owner.File, ignored);
        RemoveFile(Owner.Temporary);
        std::fprintf(stderr, "%s: recording %s has no frames; nothing is written\n", ProgramName(), quoted.c_str());
        return false;
    }
    std::string error;
    if (!CloseWrittenFile(Owner.File, error)) {
        RemoveFile(Owner.Temporary);
        std::fprintf(stderr, "%s: recording %s failed: %s; the unfinished file is removed\n", ProgramName(),
                     quoted.c_str(), error.c_str());
        return false;
    }
    if (PublishRecording(published, error))
        return true;
    if (std::string ignored; !PathTaken(Owner.Temporary, ignored)) {
        // Gone with its folder, say.
        std::fprintf(stderr, "%s: recording %s failed: %s\n", ProgramName(), quoted.c_str(), error.c_str());
        return false;
    }
    size_t slash = Owner.Temporary.rfind('/');
    std::string hidden = slash == std::string::npos ? Owner.Temporary : Owner.Temporary.substr(slash + 1);
    std::fprintf(stderr, "%s: recording %s is finished but cannot be named: %s; it is kept in its folder as %s\n",
                 ProgramName(), quoted.c_str(), error.c_str(), QuoteText(hidden).c_str());
    return false;
}

} // namespace

std::string CheckRecordPath(const std::string& path, bool overwrite)
{
    RecordFormat format;
    if (!RecordFormatOfPath(path, format))
        return RecordNameNeeded(path);
    std::string folder = FolderOf(path);
    std::string cannot = "cannot record to " + QuoteText(path) + ": ";
    std::string reason;
    FolderState state = CheckFolderForNewFiles(folder, reason);
    if (state == FolderState::Unreachable)
        return cannot + "the folder " + QuoteText(folder) + ": " + reason;
    if (state == FolderState::NotFolder)
        return cannot + QuoteText(folder) + " is not a folder";
    if (state == FolderState::Unwritable)
        return cannot + "cannot write into " + QuoteText(folder) + ": " + reason;
    // A name the folder cannot hold (too long) would otherwise fail only at the first frame.
    if (PathTaken(path, reason)) {
        if (!reason.empty())
            return cannot + reason;
        if (!overwrite)
            return cannot + "the file exists and is not replaced (--overwrite replaces it)";
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored)))
            return cannot + "it is there and is not a file, which --overwrite does not replace";
    }
    // So would a video encoder that cannot be loaded; loaded now, it serves the recording.
    if (format != RecordFormat::Gif && format != RecordFormat::Webp)
        if (std::string why = LoadVideoEncoder(); !why.empty())
            return cannot + why;
    return {};
}

std::string NextNumberedRecordingPath(const std::string& folder, RecordFormat format)
{
    // A name is offered while it looks free; the publish step at the end has the last word.
    auto looksFree = [](const std::string& path) {
        std::string ignored;
        return PathTaken(path, ignored) ? NameOffer::Taken : NameOffer::Accepted;
    };
    std::string path;
    OfferNumberedNames(RecordingNames, folder, ProgramName(), RecordExtension(format), looksFree, path);
    return path;
}

bool StartRecording(const std::string& path, RecordFormat format, const RecordSettings& settings, bool numbered)
{
    if (Owner.Active)
        return false;
    std::string error;
    int file = CreateTemporaryBeside(path, Owner.Temporary, error);
    if (file < 0) {
        std::fprintf(stderr, "%s: cannot record to %s: %s\n", ProgramName(), QuoteText(path).c_str(), error.c_str());
        return false;
    }
    NoteUnfinished(Owner.Temporary);
    int width = int(settings.Width);
    int height = int(settings.Height);
    Encoder.Format = format;
    PlanRecordPicture(width, height, Encoder.Plan);
    Encoder.HavePending = false;
    Encoder.Frames = 0;
    Encoder.Sink.File = file;
    Encoder.Sink.Bytes = 0;
    Encoder.Sink.Error = 0;
    Encoder.Sink.Used = 0;
    std::string comment = std::string(ProgramName()) + " --seed=" + std::to_string(settings.Seed);
    if (!BeginRecordEncoder(format, Encoder.Sink, Encoder.Plan, comment, error)) {
        std::string ignored;
        CloseWrittenFile(file, ignored);
        RemoveFile(Owner.Temporary);
        NoteUnfinished({});
        std::fprintf(stderr, "%s: cannot record to %s: %s\n", ProgramName(), QuoteText(path).c_str(), error.c_str());
        return false;
    }
    Owner.Active = true;
    Owner.Numbered = numbered;
    Owner.Format = format;
    Owner.Overwrite = settings.Overwrite && !numbered;
    Owner.Seed = settings.Seed;
    Owner.Path = path;
    Owner.File = file;
    Owner.AnyTaken = false;
    Owner.Dropped = 0;
    Queue.Head = 0;
    Queue.Count = 0;
    Queue.Finishing = false;
    Queue.Failed.store(false, std::memory_order_relaxed);
    Owner.Encoder = std::thread(EncodeFrames);
    std::fprintf(stderr, "%s: recording %s (%s, %d x %d, %s frames a second)\n", ProgramName(), QuoteText(path).c_str(),
                 FormatFacts(format).Name, width, height, FrameStep(format) == 2 ? "35" : "70");
    return true;
}

bool RecordFrame(uint64_t frame, const uint8_t* pixels, const uint8_t* dac, bool waitForRoom)
{
    if (!Owner.Active || Queue.Failed.load(std::memory_order_acquire))
        return false;
    if (Owner.AnyTaken && frame < Owner.LastTaken + FrameStep(Owner.Format))
        return true;
    {
        std::unique_lock lock(Queue.Lock);
        if (Queue.Count == QueueSlots) {
            if (!waitForRoom) {
                ++Owner.Dropped;
                return true;
            }
            Queue.Emptied.wait(lock, [] { return Queue.Count < QueueSlots; });
        }
        RecordSlot& slot = Queue.Slots[(Queue.Head + Queue.Count) % QueueSlots];
        slot.Frame = frame;
        std::memcpy(slot.Pixels, pixels, FramePixels);
        std::memcpy(slot.Dac, dac, DacBytes);
        ++Queue.Count;
    }
    Queue.Filled.notify_one();
    if (!Owner.AnyTaken)
        Owner.FirstTaken = frame;
    Owner.AnyTaken = true;
    Owner.LastTaken = frame;
    return true;
}

bool Recording() { return Owner.Active; }

bool RecordingFirstFrame(uint64_t& frame)
{
    frame = Owner.FirstTaken;
    return Owner.Active && Owner.AnyTaken;
}

const std::string& RecordingPath() { return Owner.Path; }

void FinishRecording(uint64_t endFrame)
{
    if (!Owner.Active)
        return;
    {
        std::lock_guard lock(Queue.Lock);
        Queue.Finishing = true;
        Queue.EndFrame = Owner.LastTaken + FrameStep(Owner.Format);
        if (endFrame > Owner.LastTaken && endFrame < Queue.EndFrame)
            Queue.EndFrame = endFrame;
    }
    Queue.Filled.notify_one();
    Owner.Encoder.join();
    Owner.Active = false;
    std::string published;
    bool kept = FinishFile(published);
    // Whatever became of the temporary name, it is no longer ours to remove.
    NoteUnfinished({});
    if (!kept)
        return;
    uint64_t units = Encoder.HavePending ? ShowTime(Queue.EndFrame) : 0;
    double seconds = double(units) / double(TimeUnitsPerSecond(Owner.Format));
    std::string instead;
    if (published != Owner.Path)
        instead = " (the name " + QuoteText(Owner.Path) + " was taken during the run)";
    std::string dropped;
    if (Owner.Dropped > 0)
        dropped = ", " + std::to_string(Owner.Dropped) + " frames dropped as the encoder fell behind";
    std::fprintf(stderr, "%s: recorded %s%s: %llu frames, %.2f s, %s%s; seed %llu\n", ProgramName(),
                 QuoteText(published).c_str(), instead.c_str(), static_cast<unsigned long long>(Encoder.Frames), seconds,
                 SizeText(Encoder.Sink.Bytes).c_str(), dropped.c_str(), static_cast<unsigned long long>(Owner.Seed));
}

void AbandonRecording()
{
    std::unique_lock lock(Unfinished.Lock, std::try_to_lock);
    if (lock.owns_lock() && !Unfinished.Temporary.empty())
        RemoveFile(Unfinished.Temporary);
}
