/*
 * Keeps one table of what each recording format is called and how it counts time, and answers from
 * it both ways: from a path or a name to the format, and from the format to its extension and
 * facts. The lookups by text scan the rows and leave format untouched when none matches. The
 * lookups by format index the table directly, so a row out of the enum's order would give another
 * format's answers.
 */
#include "platform/record/record.h"

#include <cctype>
#include <iterator>

#include "platform/kit/outside_text.h"
#include "platform/record/frame_encoders.h"

namespace {

struct FormatEntry {
    RecordFormat Format;
    const char* Extension;
    RecordFormatFacts Facts;
};
// GIF's delays are centiseconds, so it keeps every second frame (3, 3, 3, 3, 3, 3, 2 of them
// per seven); WebP's are milliseconds; the videos count the PC's frames themselves.
constexpr FormatEntry Formats[] = {
    {RecordFormat::Gif, "gif", {"GIF", 100, 2, 65535}},
    {RecordFormat::Webp, "webp", {"lossless WebP", 1000, 1, 0xFFFFFF}},
    {RecordFormat::Mp4, "mp4", {"H.264 video", 70, 1, 70 * 3600}},
    {RecordFormat::Webm, "webm", {"VP9 video", 70, 1, 70 * 3600}},
    {RecordFormat::Mkv, "mkv", {"lossless FFV1 video", 70, 1, 70 * 3600}},
};

} // namespace

bool RecordFormatOfPath(std::string_view path, RecordFormat& format)
{
    // Something must stand before the extension: .gif alone is too short and clips/.gif has a
    // slash just before the ending, so both are refused, while A.GIF is taken. Only the path's
    // side is lowered, so the table's extensions must be in lower case.
    auto endsWith = [path](std::string_view ending) {
        if (path.size() <= ending.size())
            return false;
        std::string_view tail = path.substr(path.size() - ending.size());
        for (size_t k = 0; k < tail.size(); ++k)
            if (char(std::tolower(static_cast<unsigned char>(tail[k]))) != ending[k])
                return false;
        return path[path.size() - ending.size() - 1] != '/';
    };
    for (const FormatEntry& entry : Formats)
        if (endsWith(std::string(".") + entry.Extension)) {
            format = entry.Format;
            return true;
        }
    return false;
}

std::string RecordNameNeeded(std::string_view path)
{
    return "--record needs a file name ending in .gif or .webp (animations) or .mp4, .webm or .mkv (video), not " +
           QuoteText(path);
}

bool RecordFormatOfName(std::string_view name, RecordFormat& format)
{
    for (const FormatEntry& entry : Formats)
        if (name == entry.Extension) {
            format = entry.Format;
            return true;
        }
    return false;
}

const char* RecordExtension(RecordFormat format) { return Formats[size_t(format)].Extension; }

const RecordFormatFacts& FormatFacts(RecordFormat format) { return Formats[size_t(format)].Facts; }

static_assert(std::size(Formats) == size_t(RecordFormat::Mkv) + 1, "one entry per format, in the enum's order");
