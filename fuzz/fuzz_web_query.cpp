// The web page's query, as the address gives it after its '?'.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/web/query.h"

namespace {

// Whether text is well-formed UTF-8 with no control characters: the page shows it as it is.
bool ShowableText(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        auto byte = uint8_t(text[i]);
        // The lead byte's high bits give the sequence's length; 0 marks a stray continuation byte
        // or one from 0xF8 up.
        size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size() || byte < 0x20 || byte == 0x7F)
            return false;
        // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        uint32_t code = length == 1 ? byte : byte & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (uint8_t(text[i + k]) & 0x3Fu);
        }
        // Indexed by length, the least code that needs that many bytes: C0 80 decodes to 0, below
        // 0x80, so it is refused as overlong.
        constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Surrogates and codes past 0x10FFFF are not valid UTF-8; 0x80 to 0x9F are, but they are
        // control characters.
        if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            (code >= 0x80 && code < 0xA0))
            return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr std::array<std::string_view, 4> Programs = {"velorin1", "velorin2", "velorin3", "velorin4"};
    std::string_view query(reinterpret_cast<const char*>(data), size);
    WebQueryParse parsed = ParseWebQuery(query, Programs);
    if (!parsed.Error.empty()) {
        // One short line the page can show, and nothing of a query half read.
        if (parsed.Error.size() > 600 || !ShowableText(parsed.Error) || parsed.Query.Program != 0 ||
            parsed.Query.Warm || parsed.Query.Seeded || !parsed.Query.Events.empty() ||
            !parsed.Query.CaptureFrames.empty())
            std::abort();
        return 0;
    }
    // Program is an index into Programs, so it must stay below the array's size.
    if (size > MaxQueryBytes || parsed.Query.Program >= Programs.size())
        std::abort();
    if (parsed.Query.Events.size() + parsed.Query.CaptureFrames.size() > MaxQueryEvents)
        std::abort();
    // Compares frames alone, so events that share a frame pass in either order.
    auto byFrame = [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; };
    if (!std::is_sorted(parsed.Query.Events.begin(), parsed.Query.Events.end(), byFrame))
        std::abort();
    // Captures are kept apart in CaptureFrames, so none may remain among the events.
    for (const ScriptEvent& event : parsed.Query.Events)
        if (event.Action == ScriptAction::Capture || event.Frame > LastScriptFrame)
            std::abort();
    const std::vector<uint64_t>& captures = parsed.Query.CaptureFrames;
    // Looks for a neighbour not greater than the one before it, so the frames must strictly
    // ascend: 5, 5 aborts just as 6, 5 does.
    if (std::adjacent_find(captures.begin(), captures.end(), std::greater_equal<uint64_t>()) != captures.end())
        std::abort();
    // With the order proved above, the last frame is the largest and bounds the rest.
    if (!captures.empty() && captures.back() > LastScriptFrame)
        std::abort();
    return 0;
}
