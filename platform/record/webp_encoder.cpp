// Animated WebP written as it goes: RIFF, VP8X (animation, XMP), ANIM (loop for ever), then one
// ANMF chunk per frame holding the VP8L chunk of that frame, encoded by libwebp alone, and an
// XMP chunk with the comment. The library's own animation encoder keeps every frame in memory
// until the end and merges a frame that equals the one before; this keeps one frame and every
// frame. The stills are independent, so a few threads encode them side by side: each frame
// takes a slot (the PC's pixels and DAC, then its encoded bytes), the slots are written in the
// frames' order, and a new frame waits for the oldest slot to be written when all are taken.
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/record/frame_encoders.h"

namespace {

// libwebp's lossless effort, 0 to 9; the library's default is 6. On these pictures 7 makes
// files 0.72 of 6's in no more time; 0 to 5 make them 1.3 to 1.8 times as large, 8 and 9 take
// four times as long and more (docs/performance.md, Recordings).
constexpr int DefaultEffort = 7;
// Threads that encode, at most: a busy picture at 640 x 480 takes about 24 ms a frame at that
// effort, so four keep up with 70 frames a second with room to spare.
constexpr int MostThreads = 4;

struct WebpSlot {
    uint64_t Frame = 0;               // its place in the animation
    enum class Stage { Free, Waiting, Encoding, Done } State = Stage::Free;
    uint8_t Pixels[FramePixels];
    uint8_t Dac[DacBytes];
    uint32_t Delay = 0;
    std::vector<uint32_t> Argb;
    std::vector<uint8_t> Encoded;     // the VP8L chunk
    std::string Error;                // why it could not be encoded; empty when it was
};

struct WebpState {
    RecordSink* Sink = nullptr;
    const RecordPicture* Plan = nullptr;
    int Effort = DefaultEffort;
    int Threads = 0;                  // 0: the recorder's choice
    bool Xmp = false;
    std::string Comment;
    // Between the encoder's thread and the workers, under Lock.
    std::mutex Lock;
    std::condition_variable Work;     // a slot waits, or the end
    std::condition_variable Finished; // a slot is done
    std::vector<std::unique_ptr<WebpSlot>> Slots;
    uint64_t Submitted = 0;           // frames given a slot
    uint64_t Written = 0;             // frames written, in order
    bool Stopping = false;
    std::vector<std::thread> Workers;
};
WebpState Webp;

void PutLittle(uint8_t* at, uint32_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        at[k] = uint8_t(value >> (8 * k));
}

bool WriteFailed(std::string& error)
{
    error = std::string("cannot write: ") + std::strerror(Webp.Sink->Error);
    return false;
}

// A worker's frame: enlarged through the DAC and encoded as a still, whose VP8L chunk is kept.
void EncodeSlot(WebpSlot& slot)
{
    const RecordPicture& plan = *Webp.Plan;
    EnlargeColours(slot.Pixels, slot.Dac, plan, slot.Argb.data());
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, Webp.Effort) || !WebPPictureInit(&picture)) {
        slot.Error = "WebP encoder: version mismatch";
        return;
    }
    config.exact = 1;
    // The frames are encoded side by side already.
    config.thread_level = 0;
    picture.use_argb = 1;
    picture.width = plan.Width;
    picture.height = plan.Height;
    picture.argb = slot.Argb.data();
    picture.argb_stride = plan.Width;
    WebPMemoryWriter encoded;
    WebPMemoryWriterInit(&encoded);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &encoded;
    bool ok = WebPEncode(&config, &picture) != 0;
    // A still picture is RIFF, WEBP and one VP8L chunk: that chunk is the frame's data.
    constexpr size_t StillHead = 12;
    if (!ok || encoded.size < StillHead + 8 || std::memcmp(encoded.mem + StillHead, "VP8L", 4) != 0)
        slot.Error = ok ? "WebP encoder: an unexpected layout"
                        : "WebP encoder: error " + std::to_string(int(picture.error_code));
    else
        slot.Encoded.assign(encoded.mem + StillHead, encoded.mem + encoded.size);
    WebPMemoryWriterClear(&encoded);
}

void RunWorker()
{
    std::unique_lock lock(Webp.Lock);
    for (;;) {
        WebpSlot* next = nullptr;
        Webp.Work.wait(lock, [&next] {
            for (auto& slot : Webp.Slots)
                if (slot->State == WebpSlot::Stage::Waiting && (!next || slot->Frame < next->Frame))
                    next = slot.get();
            return next || Webp.Stopping;
        });
        if (!next)
            return;
        next->State = WebpSlot::Stage::Encoding;
        lock.unlock();
        EncodeSlot(*next);
        lock.lock();
        next->State = WebpSlot::Stage::Done;
        Webp.Finished.notify_all();
    }
}

WebpSlot& SlotOf(uint64_t frame) { return *Webp.Slots[frame % Webp.Slots.size()]; }

// Writes the oldest frame not yet written, waiting for it to be encoded; its slot is free
// after. The caller holds lock.
bool WriteOldest(std::unique_lock<std::mutex>& lock, std::string& error)
{
    WebpSlot& slot = SlotOf(Webp.Written);
    Webp.Finished.wait(lock, [&slot] { return slot.State == WebpSlot::Stage::Done; });
    lock.unlock();
    bool ok = slot.Error.empty();
    if (!ok) {
        error = slot.Error;
    } else {
        size_t data = slot.Encoded.size();
        uint8_t head[8 + 16] = {'A', 'N', 'M', 'F'};
        PutLittle(head + 4, uint32_t(16 + data), 4);
        // At 0,0, the whole canvas; no blending (every pixel is opaque), nothing disposed.
        PutLittle(head + 14, uint32_t(Webp.Plan->Width - 1), 3);
        PutLittle(head + 17, uint32_t(Webp.Plan->Height - 1), 3);
        PutLittle(head + 20, slot.Delay, 3);
        head[23] = 0x02;
        ok = SinkWrite(*Webp.Sink, head, sizeof head) && SinkWrite(*Webp.Sink, slot.Encoded.data(), data);
        if (!ok)
            WriteFailed(error);
    }
    lock.lock();
    slot.State = WebpSlot::Stage::Free;
    ++Webp.Written;
    return ok;
}

void StopWorkers()
{
    {
        std::lock_guard lock(Webp.Lock);
        Webp.Stopping = true;
    }
    Webp.Work.notify_all();
    for (std::thread& worker : Webp.Workers)
        worker.join();
    Webp.Workers.clear();
    Webp.Slots.clear();
}

// The comment as an XMP packet's description, its text escaped for XML.
std::string XmpPacket(const std::string& comment)
{
    std::string text;
    for (char c : comment)
        text += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description><rdf:Alt>"
           "<rdf:li xml:lang=\"x-default\">" +
           text + "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>";
}

} // namespace

void SetWebpEffort(int effort, int threads)
{
    Webp.Effort = effort < 0 || effort > 9 ? DefaultEffort : effort;
    Webp.Threads = threads;
}

bool BeginWebp(RecordSink& sink, const RecordPicture& plan, const std::string& comment, std::string& error)
{
    Webp.Sink = &sink;
    Webp.Plan = &plan;
    Webp.Comment = comment;
    Webp.Xmp = !comment.empty();
    Webp.Submitted = 0;
    Webp.Written = 0;
    Webp.Stopping = false;
    int threads = Webp.Threads;
    if (threads <= 0)
        threads = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, MostThreads);
    // One slot more than the workers, so that one is being filled or written while they work.
    for (int k = 0; k <= threads; ++k) {
        auto slot = std::make_unique<WebpSlot>();
        slot->Argb.assign(size_t(plan.Width) * size_t(plan.Height), 0);
        Webp.Slots.push_back(std::move(slot));
    }
    for (int k = 0; k < threads; ++k)
        Webp.Workers.emplace_back(RunWorker);

    uint8_t head[12 + 18 + 14] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P',
                                  'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02};
    if (Webp.Xmp)
        head[20] |= 0x04;
    PutLittle(head + 24, uint32_t(plan.Width - 1), 3);
    PutLittle(head + 27, uint32_t(plan.Height - 1), 3);
    // ANIM: background black and opaque (as blue, green, red, alpha), no end to the loops.
    const uint8_t anim[14] = {'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0};
    std::memcpy(head + 30, anim, sizeof anim);
    if (!SinkWrite(sink, head, sizeof head))
        return WriteFailed(error);
    return true;
}

bool AddWebpFrame(const uint8_t* pixels, const uint8_t* dac, uint32_t delay, std::string& error)
{
    std::unique_lock lock(Webp.Lock);
    WebpSlot& slot = SlotOf(Webp.Submitted);
    if (slot.State != WebpSlot::Stage::Free && !WriteOldest(lock, error))
        return false;
    std::memcpy(slot.Pixels, pixels, FramePixels);
    std::memcpy(slot.Dac, dac, DacBytes);
    slot.Delay = delay;
    slot.Frame = Webp.Submitted++;
    slot.Error.clear();
    slot.State = WebpSlot::Stage::Waiting;
    Webp.Work.notify_one();
    // What is done already goes out now, so that the file grows as the frames come.
    while (Webp.Written < Webp.Submitted && SlotOf(Webp.Written).State == WebpSlot::Stage::Done)
        if (!WriteOldest(lock, error))
            return false;
    return true;
}

bool EndWebp(std::string& error)
{
    // Ended already: a failure's end after the end that failed.
    if (!Webp.Sink)
        return true;
    bool ok = true;
    {
        std::unique_lock lock(Webp.Lock);
        while (ok && Webp.Written < Webp.Submitted)
            ok = WriteOldest(lock, error);
    }
    StopWorkers();
    RecordSink& sink = *Webp.Sink;
    if (ok && Webp.Xmp) {
        std::string packet = XmpPacket(Webp.Comment);
        uint8_t head[8] = {'X', 'M', 'P', ' '};
        PutLittle(head + 4, uint32_t(packet.size()), 4);
        if (packet.size() % 2)
            packet += '\0';
        ok = SinkWrite(sink, head, sizeof head) && SinkWrite(sink, packet.data(), packet.size());
        if (!ok)
            WriteFailed(error);
    }
    if (ok && !SinkFlush(sink))
        ok = WriteFailed(error);
    Webp.Sink = nullptr;
    Webp.Plan = nullptr;
    if (!ok)
        return false;
    if (sink.Bytes - 8 > UINT32_MAX) {
        error = "the recording is longer than a WebP file can hold (4 GiB)";
        return false;
    }
    uint8_t length[4];
    PutLittle(length, uint32_t(sink.Bytes - 8), 4);
    if (pwrite(sink.File, length, 4, 4) != 4) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}
