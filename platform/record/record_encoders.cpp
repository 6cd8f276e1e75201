/*
 * Passes the three stages of encoding a recording, begin, add and end, to the GIF, WebP or video
 * encoder by format. Whatever is neither GIF nor WebP goes to the video encoder, which is told the
 * format only at the begin.
 */
#include "platform/record/frame_encoders.h"

bool BeginRecordEncoder(RecordFormat format, RecordSink& sink, const RecordPicture& plan, const std::string& comment,
                        std::string& error)
{
    bool begun = format == RecordFormat::Gif    ? BeginGif(sink, plan, comment, error)
                 : format == RecordFormat::Webp ? BeginWebp(sink, plan, comment, error)
                                                : BeginVideo(sink, format, plan, comment, error);
    // What was made before the failure is freed; the first reason is the one kept.
    if (!begun) {
        std::string ignored;
        EndRecordEncoder(format, ignored);
    }
    return begun;
}

bool AddRecordFrame(RecordFormat format, const uint8_t* pixels, const uint8_t* dac, uint64_t delay, std::string& error)
{
    // A delay above the format's LongestDelay is cut to it, so the narrowing casts below lose
    // nothing: GIF's 65535 is the largest value a uint16_t holds.
    uint64_t longest = FormatFacts(format).LongestDelay;
    if (delay > longest)
        delay = longest;
    if (format == RecordFormat::Gif)
        return AddGifFrame(pixels, dac, uint16_t(delay), error);
    if (format == RecordFormat::Webp)
        return AddWebpFrame(pixels, dac, uint32_t(delay), error);
    return AddVideoFrame(pixels, dac, uint32_t(delay), error);
}

bool EndRecordEncoder(RecordFormat format, std::string& error)
{
    if (format == RecordFormat::Gif)
        return EndGif(error);
    if (format == RecordFormat::Webp)
        return EndWebp(error);
    return EndVideo(error);
}
