/*
 * Finds, reads and writes out the programs' settings as text. ReadSettingsUnder picks the path,
 * reads the file whole, has ParseSettingsText split it into entries and passes these to
 * PutSettingsUnder, which puts them into the options. The first bad line discards the entries
 * before it, so a file counts entirely or not at all. SettingsFileText goes the other way, from
 * options to commented lines that the parser accepts. Errors travel as strings, where empty means
 * success.
 */
#include "platform/launcher/config.h"

#if defined(_WIN32)
#include <windows.h>

#include <shlobj.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/kit/files.h"
#include "platform/kit/outside_text.h"
#include "platform/pc/dos.h"

namespace {

constexpr std::string_view SettingsFolderAndName = "velorin/velorin.conf";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Where HostSettingsPath looks, in --print-config's words.
#if defined(_WIN32)
constexpr std::string_view FilePlaceComment =
    "# line. Every program reads %APPDATA%\\velorin\\velorin.conf (in the user's roaming\n"
    "# application data folder) at start; keep there the lines you want. Lines after a\n";
#else
// Stops in mid-sentence: SettingsFileText goes on with "# line [NAME] are NAME's alone", so the
// text for either system must end in "Lines after a".
constexpr std::string_view FilePlaceComment =
    "# line. Every program reads $XDG_CONFIG_HOME/velorin/velorin.conf (where that is not set,\n"
    "# ~/.config/velorin/velorin.conf) at start; keep there the lines you want. Lines after a\n";
#endif

// The build's list of programs (VELORIN_PROGRAMS), separated by blanks.
constexpr std::string_view ProgramNames = VELORIN_PROGRAM_NAMES;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into text and lives no longer than it; text of nothing but blanks gives an
// empty view.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// For the error message on an unknown section: two programs a and b give "[a], [b]".
std::string SectionList(std::span<const std::string_view> programs)
{
    std::string list;
    for (std::string_view program : programs)
        list += (list.empty() ? "[" : ", [") + std::string(program) + "]";
    return list.empty() ? "none here" : list;
}

// One line into result; why not, or empty.
std::string ParseLine(std::string_view line, int number, std::string& section,
                      std::span<const std::string_view> programs, SettingsParse& result)
{
    // Comes before the test for comments, so a control byte is an error in a comment too. The cast
    // keeps UTF-8 bytes of 0x80 and up from counting as negative where char is signed.
    for (char c : line)
        if ((uint8_t(c) < 0x20 && c != '\t') || c == 0x7F)
            return "a control character in " + QuoteText(line) + "; settings are plain text";
    std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#')
        return {};
    if (text.front() == '[') {
        // A lone "[" fails here, as its last character is the bracket itself; so the text below
        // has at least two characters and size() - 2 cannot wrap.
        if (text.back() != ']')
            return QuoteText(text) + " is no section: write one as [NAME], NAME a program's";
        std::string_view name = Trimmed(text.substr(1, text.size() - 2));
        for (std::string_view program : programs)
            if (name == program) {
                // Holds for the lines that follow until the next heading; entries before the first
                // heading carry an empty section.
                section = name;
                return {};
            }
        return "no program is called " + QuoteText(name) + " (the sections: " + SectionList(programs) + ")";
    }
    // The first = divides the line, so "a = b=c" has key "a" and value "b=c". An empty key or
    // value passes here.
    size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return QuoteText(text) + " is no setting: write key = value, as in scale = sharp";
    result.Entries.push_back(
        {number, section, std::string(Trimmed(text.substr(0, equals))), std::string(Trimmed(text.substr(equals + 1)))});
    return {};
}

#if !defined(_WIN32)
// What the environment names, or null.
const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}
#endif

#if defined(_WIN32)
// A folder that Windows knows for the user, in UTF-8; empty where it names none.
std::string KnownFolder(const KNOWNFOLDERID& id)
{
    PWSTR wide = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &wide) == S_OK) {
        int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        // The length counts the closing zero, so 1 is an empty name and 0 a failure; both leave
        // the folder empty.
        if (length > 1) {
            folder.resize(size_t(length));
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder.data(), length, nullptr, nullptr);
            folder.resize(size_t(length - 1));
        }
    }
    // Needed whether or not the call succeeded; null is allowed.
    CoTaskMemFree(wide);
    return folder;
}
#endif

// The home folder that ~ stands for in a file: HOME on Linux, the user's profile folder on
// Windows (where HOME is not Windows' own, and under Wine names a Linux folder). Null for none.
const char* HomeFolder()
{
#if defined(_WIN32)
    // Static, so that the pointer returned stays good for the rest of the run; the folder is
    // looked up only once.
    static const std::string profile = KnownFolder(FOLDERID_Profile);
    return profile.empty() ? nullptr : profile.c_str();
#else
    return Environment("HOME");
#endif
}

// Whether the default file is plainly not there: no such file, or no folder on its way.
bool SettingsFileMissing(const std::string& path)
{
#if defined(_WIN32)
    // Through the wide API, as the file is read: a user's folder may have any name.
    std::string reason;
    return !PathTaken(path, reason);
#else
    struct stat status {};
    // Other errors, such as a folder that may not be searched, do not count as missing: the read
    // that follows then fails and the user is warned.
    return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
#endif
}

// Whether a file's line gives the value back as it is: no control bytes, no blanks around it,
// and for a path no "~" that reading would take for the home folder.
bool Spellable(std::string_view value, std::string_view takes)
{
    for (char c : value)
        if ((uint8_t(c) < 0x20 && c != '\t') || c == 0x7F)
            return false;
    // These are the words by which an option's Takes marks a path. A value "~/x" cannot be written
    // for one of them, but can for other options.
    bool path = takes == "FOLDER" || takes == "PATH" || takes == "FILE";
    return Trimmed(value) == value && !(path && value.starts_with('~'));
}

// Help's lines as comment lines, "%s" as the program's name.
std::string HelpComment(std::string_view help, std::string_view program)
{
    // Each line break starts a new comment line: "a" and "b" on two lines become "# a" and "# b".
    std::string text = "# ";
    for (char c : help)
        text += c == '\n' ? std::string("\n# ") : std::string(1, c);
    // The search starts over after each replacement, so a program name must not hold "%s" itself,
    // or the loop would not end.
    for (size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, program);
    return text + "\n";
}

} // namespace

std::string DefaultSettingsPath(const char* configHome, const char* home)
{
    // A relative path is passed over in favour of home, like an empty one.
    if (configHome && configHome[0] == '/')
        return std::string(configHome) + "/" + std::string(SettingsFolderAndName);
    if (home && *home)
        return std::string(home) + "/.config/" + std::string(SettingsFolderAndName);
    return {};
}

std::string HostSettingsPath()
{
#if defined(_WIN32)
    std::string folder = KnownFolder(FOLDERID_RoamingAppData);
    return folder.empty() ? std::string() : folder + "\\velorin\\velorin.conf";
#else
    return DefaultSettingsPath(Environment("XDG_CONFIG_HOME"), Environment("HOME"));
#endif
}

SettingsParse ParseSettingsText(std::string_view text, std::span<const std::string_view> programs)
{
    SettingsParse result;
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    std::string section;
    // Blank lines and comments are counted too, so that the number in an error is the one an
    // editor shows. A line break at the end of the text starts no further line.
    for (int number = 1; !text.empty(); ++number) {
        size_t end = text.find('\n');
        // Without a line break end is npos, and substr then takes all that is left: the last line
        // needs no break.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Only the one CR before the line break goes; any other reaches ParseLine and is refused
        // as a control character.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (std::string error = ParseLine(line, number, section, programs, result); !error.empty()) {
            // Without this a caller could apply the half of the file above the error.
            result.Entries.clear();
            result.Error = "line " + std::to_string(number) + ": " + error;
            break;
        }
    }
    return result;
}

std::span<const std::string_view> SettingsPrograms()
{
    // Split once, at the first call. The names are views into the ProgramNames literal, which
    // lasts as long as the program.
    static const std::vector<std::string_view> programs = [] {
        std::vector<std::string_view> names;
        std::string_view rest = ProgramNames;
        // Trimming before each name skips runs of blanks and those at either end, so no empty name
        // is listed.
        while (!(rest = Trimmed(rest)).empty()) {
            size_t end = rest.find_first_of(" \t");
            names.push_back(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        }
        return names;
    }();
    return programs;
}

std::string ReadSettingsUnder(OptionsResult& result, std::string_view program)
{
    const PlatformOptions& options = result.Options;
    // Comes first, so no settings file is read even if one is named.
    if (options.NoSettings)
        return {};
    bool named = !options.SettingsFile.empty();
    std::string path = named ? options.SettingsFile : HostSettingsPath();
    // Only the default file may be missing in silence; a named one goes on to the read, which
    // reports it.
    if (path.empty() || (!named && SettingsFileMissing(path)))
        return {};
    std::string text;
    if (std::string error; !ReadSmallFile(path, SettingsFileLimitBytes, text, error)) {
        std::string message = "cannot read the settings file " + QuoteText(path) + ": " + error;
        // The user asked for this file, so the run must not start without it; the default one
        // costs only a warning.
        if (named)
            return message;
        std::fprintf(stderr, "%s: %s; the run goes on without it\n", ProgramName(), message.c_str());
        return {};
    }
    SettingsParse parsed = ParseSettingsText(text, SettingsPrograms());
    // Unlike a failed read, a bad line is an error in the default file too. Entries are applied
    // only once the whole text has parsed.
    std::string error = parsed.Error;
    if (error.empty())
        error = PutSettingsUnder(result, parsed.Entries, program, HomeFolder(), path);
    return error.empty() ? std::string() : "settings file " + QuoteText(path) + ": " + error;
}

std::string SettingsFileText(const PlatformOptions& options, std::string_view program)
{
    std::string name(program);
    std::string read =
        options.SettingsSource.empty() ? "no settings file" : "the settings file " + QuoteText(options.SettingsSource);
    std::string text = "# The settings that " + name + " uses now: its defaults, " + read +
                       " and the command\n" +
                       std::string(FilePlaceComment) + "# line [" +
                       name + "] are " + name + "'s alone, and the command line overrides them all.\n";
    for (const SettingText& setting : PlatformSettings(options)) {
        text += "\n" + HelpComment(setting.Help, program);
        // With no value to write, the line shows what kind of value the key takes, commented out
        // so that reading the text back sets nothing.
        if (setting.Value.empty())
            text += "# " + std::string(setting.Key) + " = " + std::string(setting.Takes) + "\n";
        else if (!Spellable(setting.Value, setting.Takes))
            text += "# " + std::string(setting.Key) + " = " + QuoteText(setting.Value) +
                    " (as the command line gave it, which a file cannot)\n";
        else
            text += std::string(setting.Key) + " = " + setting.Value + "\n";
    }
    return text;
}
