// Animated WebP written as it goes: RIFF, VP8X (animation), ANIM (loop for ever), then one
// ANMF chunk per frame holding the VP8L chunk of that frame, encoded by libwebp alone. The
// library's own animation encoder keeps every frame in memory until the end and merges a
// frame that equals the one before; this keeps one frame and every frame.
#include <unistd.h>
#include <webp/encode.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/pc/vga.h"
#include "platform/record/frame_encoders.h"

namespace {

// The fastest of libwebp's lossless efforts: at 70 frames a second the higher ones take much
// of a core for files at best half as large (docs/performance.md, Recording).
constexpr int LosslessEffort = 0;

struct WebpState {
    RecordSink* Sink = nullptr;
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Argb;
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

} // namespace

bool BeginWebp(RecordSink& sink, int width, int height, std::string& error)
{
    Webp.Sink = &sink;
    Webp.Width = width;
    Webp.Height = height;
    Webp.Argb.assign(size_t(width) * size_t(height), 0);
    uint8_t head[12 + 18 + 14] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P',
                                  'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02};
    PutLittle(head + 24, uint32_t(width - 1), 3);
    PutLittle(head + 27, uint32_t(height - 1), 3);
    // ANIM: background black and opaque (as blue, green, red, alpha), no end to the loops.
    const uint8_t anim[14] = {'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0};
    std::memcpy(head + 30, anim, sizeof anim);
    if (!SinkWrite(sink, head, sizeof head))
        return WriteFailed(error);
    return true;
}

bool AddWebpFrame(const uint8_t* pixels, const uint8_t* dac, uint32_t delay, std::string& error)
{
    uint32_t colours[256];
    for (int k = 0; k < 256; ++k)
        colours[k] = 0xFF000000u | uint32_t(ExpandIntensity(dac[3 * k])) << 16 |
                     uint32_t(ExpandIntensity(dac[3 * k + 1])) << 8 | ExpandIntensity(dac[3 * k + 2]);
    for (size_t k = 0; k < Webp.Argb.size(); ++k)
        Webp.Argb[k] = colours[pixels[k]];

    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, LosslessEffort) || !WebPPictureInit(&picture)) {
        error = "WebP encoder: version mismatch";
        return false;
    }
    config.exact = 1;
    picture.use_argb = 1;
    picture.width = Webp.Width;
    picture.height = Webp.Height;
    picture.argb = Webp.Argb.data();
    picture.argb_stride = Webp.Width;
    WebPMemoryWriter encoded;
    WebPMemoryWriterInit(&encoded);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &encoded;
    bool ok = WebPEncode(&config, &picture) != 0;
    // A still picture is RIFF, WEBP and one VP8L chunk: that chunk is the frame's data.
    constexpr size_t StillHead = 12;
    if (!ok || encoded.size < StillHead + 8 || std::memcmp(encoded.mem + StillHead, "VP8L", 4) != 0) {
        error = ok ? "WebP encoder: an unexpected layout" : "WebP encoder: error " + std::to_string(int(picture.error_code));
        WebPMemoryWriterClear(&encoded);
        return false;
    }
    size_t data = encoded.size - StillHead;
    uint8_t head[8 + 16] = {'A', 'N', 'M', 'F'};
    PutLittle(head + 4, uint32_t(16 + data), 4);
    // At 0,0, the whole canvas; no blending (every pixel is opaque), nothing disposed.
    PutLittle(head + 14, uint32_t(Webp.Width - 1), 3);
    PutLittle(head + 17, uint32_t(Webp.Height - 1), 3);
    PutLittle(head + 20, delay, 3);
    head[23] = 0x02;
    ok = SinkWrite(*Webp.Sink, head, sizeof head) && SinkWrite(*Webp.Sink, encoded.mem + StillHead, data);
    WebPMemoryWriterClear(&encoded);
    if (!ok)
        return WriteFailed(error);
    return true;
}

bool EndWebp(std::string& error)
{
    RecordSink& sink = *Webp.Sink;
    bool flushed = SinkFlush(sink);
    if (!flushed)
        WriteFailed(error);
    Webp = WebpState{};
    if (!flushed)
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
