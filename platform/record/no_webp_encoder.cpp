// The encoders where their libraries are not packaged (Windows: no libwebp, no FFmpeg): the
// options refuse those formats before a recording starts, so these only answer a caller that
// did not ask them first.
#include "platform/record/frame_encoders.h"

bool BeginWebp(RecordSink&, const RecordPicture&, const std::string&, std::string& error)
{
    error = "WebP recording is Linux only";
    return false;
}

bool AddWebpFrame(const uint8_t*, const uint8_t*, uint32_t, std::string& error)
{
    error = "WebP recording is Linux only";
    return false;
}

bool EndWebp(std::string&) { return true; }

bool BeginVideo(RecordSink&, RecordFormat, const RecordPicture&, const std::string&, std::string& error)
{
    error = "video recording is Linux only";
    return false;
}

bool AddVideoFrame(const uint8_t*, const uint8_t*, uint32_t, std::string& error)
{
    error = "video recording is Linux only";
    return false;
}

bool EndVideo(std::string&) { return true; }

std::string LoadVideoEncoder() { return "video recording is Linux only"; }
