// The settings file: its lines, their values through the option table, the window's and the
// terminal's key names from it, and --print-config's text, which must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/launcher/config.h"
#include "platform/launcher/options.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"

namespace {

constexpr std::string_view Programs[] = {"velorin1", "velorin2", "velorin3", "velorin4"};

// Messages are one short line.
void CheckMessage(const std::string& message)
{
    if (message.find('\n') != std::string::npos || message.size() > 600)
        std::abort();
}

// The text as velorin2's settings file under an empty command line; why not, or empty.
std::string Layer(std::string_view text, OptionsResult& result)
{
    char name[] = "velorin2";
    char* argv[] = {name, nullptr};
    result = ParsePlatformOptions(1, argv);
    SettingsParse parsed = ParseSettingsText(text, Programs);
    if (!parsed.Error.empty())
        return parsed.Error;
    return PutSettingsUnder(result, parsed.Entries, "velorin2", "/home/ann", "/cfg/velorin.conf");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    OptionsResult first;
    std::string error = Layer(text, first);
    CheckMessage(error);
    if (!error.empty())
        return 0;
    for (const std::string& late :
         {CheckWindowSettings(first.Options.Window), CheckTerminalSettings(first.Options.Terminal)})
        CheckMessage(SettingPlaceOf(first.Options, late) + late);
    std::string printed = SettingsFileText(first.Options, "velorin2");
    OptionsResult second;
    if (!Layer(printed, second).empty())
        std::abort();
    if (SettingsFileText(second.Options, "velorin2") != printed)
        std::abort();
    return 0;
}
