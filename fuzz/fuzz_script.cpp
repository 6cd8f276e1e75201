// The headless script, as --script or a script file gives it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptParse parsed = ParseScript(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.Error.empty()) {
        if (!parsed.Events.empty() || parsed.Error.find('\n') != std::string::npos || parsed.Error.size() > 600)
            std::abort();
        return 0;
    }
    auto byFrame = [](const ScriptEvent& a, const ScriptEvent& b) { return a.Frame < b.Frame; };
    if (!std::is_sorted(parsed.Events.begin(), parsed.Events.end(), byFrame))
        std::abort();
    for (const ScriptEvent& event : parsed.Events)
        if (event.Frame > LastScriptFrame)
            std::abort();
    // Every run ends: after the default ending some event ends every program.
    AddDefaultEnding(parsed.Events);
    if (std::none_of(parsed.Events.begin(), parsed.Events.end(), EndsEveryProgram))
        std::abort();
    for (const ScriptEvent& event : parsed.Events)
        if (event.Action != ScriptAction::Capture && EventStrokes(event).size() < 2)
            std::abort();
    return 0;
}
