// The WebP encoder where libwebp is not packaged (Windows): the options refuse .webp before a
// recording starts, so these only answer a caller that did not ask them first.
#include "platform/record/frame_encoders.h"

bool BeginWebp(RecordSink&, int, int, std::string& error)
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
