// The settings file: where every program looks for it, its lines as entries, its reading at
// start under the command line's options, and the text that --print-config writes. The option
// table (options.h) says which options a file may hold and checks their values, as it does
// the command line's. Nothing here ever writes the file.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/launcher/options.h"

// A settings file is a few lines; a longer one (/dev/zero, say) is refused before it fills memory.
inline constexpr size_t SettingsFileLimitBytes = 1024 * 1024;

// $XDG_CONFIG_HOME/velorin/velorin.conf; where configHome is null, empty or not absolute (which
// the XDG rules say to ignore), home's .config/velorin/velorin.conf; empty where home is null
// or empty too.
std::string DefaultSettingsPath(const char* configHome, const char* home);

// The settings file that a run reads where the command line names none: on Linux
// DefaultSettingsPath's from the environment (XDG_CONFIG_HOME, HOME); on Windows
// velorin\velorin.conf in the user's roaming application data folder (%APPDATA%), as Windows
// names that folder, in UTF-8. Empty where there is none.
std::string HostSettingsPath();

struct SettingsParse {
    std::vector<SettingsEntry> Entries; // in the file's order
    std::string Error;                  // "line N: ...", empty when the text is good
};

// A settings file's lines as entries. Blank lines, and lines whose first character after
// blanks is '#', are nothing; "[NAME]" starts the section of the program NAME, which must be
// one of programs; "key = value" is an entry of the section it stands in (the blanks around
// key and value are not theirs; a value may hold '#' and '='). Lines may end in CR LF, and a
// UTF-8 byte order mark at the start is nothing. A control byte other than a tab, and any
// other line, is an error. Keys and values are checked where they are applied
// (PutSettingsUnder).
SettingsParse ParseSettingsText(std::string_view text, std::span<const std::string_view> programs);

// The build's programs: the names a section may have.
std::span<const std::string_view> SettingsPrograms();

// Reads the settings file that result's options (the command line's, which must be good) ask
// for and puts it under them for program (PutSettingsUnder): --config's file, none for
// --no-config, else HostSettingsPath's. A default file that is not there is no file, and one
// that cannot be read is a line of warning on standard error and no file; --config's file
// must be read. A ~ in the file's paths is HOME on Linux, the user's profile folder on
// Windows. Returns why not, one line that names the file, or empty.
std::string ReadSettingsUnder(OptionsResult& result, std::string_view program);

// --print-config's text for program: every setting in use in the file's form, each after its
// help as comments, those without a spelling (the backend's own choice) as a comment, below a
// comment that says what the file is and where it goes. Read back as a settings file, it gives
// the same settings.
std::string SettingsFileText(const PlatformOptions& options, std::string_view program);
