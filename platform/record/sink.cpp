/*
 * Gathers a recording's bytes in the sink's buffer and writes them to its file when full; the
 * first error stays in sink.Error and fails later calls.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/record/frame_encoders.h"

bool SinkFlush(RecordSink& sink)
{
    uint32_t done = 0;
    while (sink.Error == 0 && done < sink.Used) {
        ssize_t written = write(sink.File, sink.Buffer + done, sink.Used - done);
        // A short write loops for the rest; EINTR matches no branch, so the same bytes go again.
        if (written > 0)
            done += uint32_t(written);
        else if (written < 0 && errno != EINTR)
            sink.Error = errno;
        else if (written == 0)
            sink.Error = EIO;
    }
    // Emptied after an error too: the unwritten bytes are dropped.
    sink.Used = 0;
    return sink.Error == 0;
}

bool SinkWrite(RecordSink& sink, const void* bytes, size_t count)
{
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (sink.Error == 0 && count > 0) {
        // A buffer just filled waits for the next byte, so the tail needs a final SinkFlush.
        if (sink.Used == sizeof sink.Buffer && !SinkFlush(sink))
            break;
        size_t part = sizeof sink.Buffer - sink.Used;
        if (part > count)
            part = count;
        std::memcpy(sink.Buffer + sink.Used, from, part);
        sink.Used += uint32_t(part);
        // Counts bytes still buffered; EndWebp derives the RIFF length from it.
        sink.Bytes += part;
        from += part;
        count -= part;
    }
    return sink.Error == 0;
}
