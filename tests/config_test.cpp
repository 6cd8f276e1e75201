// The settings file: its lines, its place under the command line, the option table's rules for
// its keys and values, and --print-config's text read back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/launcher/config.h"
#include "platform/launcher/options.h"
#include "tests/parse_options.h"

namespace {

// The section names the parser accepts here: [velorin4] is read, while [velorin9] is refused as no
// program.
constexpr std::string_view Programs[] = {"velorin1", "velorin2", "velorin3", "velorin4"};


// The command line's options with the file's text under them, as velorin2 reads them; the
// error, or empty.
std::string Layer(OptionsResult& result, std::string_view text, const char* home = "/home/ann")
{
    // Either of two stages can refuse a text, the parser or the layering, and both errors come
    // back the same way. A parser error returns before result is touched.
    SettingsParse parsed = ParseSettingsText(text, Programs);
    if (!parsed.Error.empty())
        return parsed.Error;
    // The program is fixed as velorin2, so entries of [velorin2] and those above the first heading
    // count, while [velorin3]'s do not. The path is a label for messages and SettingsSource; the
    // text comes from the caller. A null home is allowed and makes a leading ~ an error.
    return PutSettingsUnder(result, parsed.Entries, "velorin2", home, "/cfg/velorin.conf");
}

// An absolute XDG_CONFIG_HOME wins and needs no home. Null, empty and relative values fall back to
// .config under the home folder, and where that is null or empty too the path comes out empty.
TEST(SettingsFile, DefaultPathFollowsTheXdgRules)
{
    struct Case {
        const char* ConfigHome;
        const char* Home;
        const char* Path;
    } cases[] = {
        {"/x/conf", "/home/ann", "/x/conf/velorin/velorin.conf"},
        {nullptr, "/home/ann", "/home/ann/.config/velorin/velorin.conf"},
        {"", "/home/ann", "/home/ann/.config/velorin/velorin.conf"},
        // A relative XDG_CONFIG_HOME is to be ignored.
        {"conf", "/home/ann", "/home/ann/.config/velorin/velorin.conf"},
        {"/x/conf", nullptr, "/x/conf/velorin/velorin.conf"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    // Null is spelled out in the message because streaming a null char pointer is undefined in
    // C++.
    for (const Case& c : cases)
        EXPECT_EQ(DefaultSettingsPath(c.ConfigHome, c.Home), c.Path)
            << (c.ConfigHome ? c.ConfigHome : "null") << " " << (c.Home ? c.Home : "null");
}

TEST(SettingsFile, LinesBecomeEntriesOfTheirSection)
{
    SettingsParse parsed = ParseSettingsText("\xEF\xBB\xBF# a comment\r\n"
                                             "  scale =  nearest  \r\n"
                                             "\n"
                                             "\t# another = one\n"
                                             "screenshots = /a b/#c=d\n"
                                             "[velorin3]\n"
                                             "fullscreen=true\n"
                                             " [ velorin2 ] \n"
                                             "lock-keys = F7,F8",
                                             Programs);
    ASSERT_EQ(parsed.Error, "");
    // An ASSERT, since the loop below indexes four entries and must not run on a shorter list.
    ASSERT_EQ(parsed.Entries.size(), 4u);
    struct Expected {
        int Line;
        const char* Section;
        const char* Key;
        const char* Value;
    } expected[] = {{2, "", "scale", "nearest"},
                    {5, "", "screenshots", "/a b/#c=d"},
                    {7, "velorin3", "fullscreen", "true"},
                    {9, "velorin2", "lock-keys", "F7,F8"}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(parsed.Entries[i].Line, expected[i].Line) << i;
        EXPECT_EQ(parsed.Entries[i].Section, expected[i].Section) << i;
        EXPECT_EQ(parsed.Entries[i].Key, expected[i].Key) << i;
        EXPECT_EQ(parsed.Entries[i].Value, expected[i].Value) << i;
    }
    // A file with nothing to set is no mistake, whether it is empty or holds only blank lines and
    // comments.
    EXPECT_EQ(ParseSettingsText("", Programs).Entries.size(), 0u);
    EXPECT_EQ(ParseSettingsText("\n\n# only\n", Programs).Error, "");
}

// What is wrong with a file, and on which line: the same for every program that reads it.
TEST(SettingsFile, BadFilesNameTheLineAndTheFix)
{
    struct Case {
        const char* Text;
        const char* Says; // the start of the message
        // May stand anywhere in the message and usually holds the remedy. An empty one is found in
        // every string, so such a row checks the start alone.
        const char* AndSays;
    } cases[] = {
        {"scale = sharp\nscale sharp\n", "line 2: 'scale sharp' is no setting", "write key = value"},
        {"[velorin9]\n", "line 1: no program is called 'velorin9'", "[velorin1], [velorin2]"},
        {"\n[velorin2\n", "line 2: '[velorin2' is no section", "[NAME]"},
        {"scale = \x01sharp\n", "line 1: a control character", "plain text"},
        {"scal = sharp\n", "line 1: unknown setting 'scal'", "cpu-speed, fullscreen, scale"},
        {"--scale = sharp\n", "line 1: a setting's key has no -- before it", "'scale = ...'"},
        {" = sharp\n", "line 1: unknown setting ''", "scale"},
        {"seed = 3\n", "line 1: --seed is for one run", "command line"},
        {"record = a.gif\n", "line 1: --record is for one run", ""},
        {"backend = terminal\n", "line 1: --backend is for one run", ""},
        {"script = 70 key Esc\n", "line 1: --script is for one run", ""},
        {"help = true\n", "line 1: --help is for one run", ""},
        {"config = other.conf\n", "line 1: --config is for one run", ""},
        {"fullscreen = yes\n", "line 1: fullscreen is true or false, not 'yes'", ""},
        {"fullscreen =\n", "line 1: fullscreen is true or false, not ''", ""},
        {"scale =\n", "line 1: scale needs a value, as in scale = MODE", ""},
        {"scale = blurry\n", "line 1: unknown scaling 'blurry'", "sharp, nearest"},
        {"look = sepia\n", "line 1: unknown look 'sepia'", "clean or crt"},
        {"cpu-speed = 0\n", "line 1: --cpu-speed needs max or a number", ""},
        {"lock-keys = F1,F2,F3\n", "line 1: --lock-keys takes one or two keys", ""},
        {"record-scale = 9\n", "line 1: --record-scale needs a whole number from 1 to 8", ""},
        {"scale = sharp\n# between\nscale = nearest\n", "line 3: scale is given twice in one section, first on line 1",
         "give it once"},
        {"[velorin2]\nscale = sharp\n[velorin3]\n[velorin2]\nscale = nearest\n",
         "line 5: scale is given twice in one section, first on line 2", ""},
        // Another program's section is checked as closely as one's own.
        {"[velorin4]\nrender = opengl\n", "line 2: unknown drawing 'opengl'", ""},
        {"screenshots = ~bob/shots\n", "line 1: screenshots: only ~ and ~/ stand for the home folder", "in full"},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, so that nothing layered by one text can reach the next.
        OptionsResult result = Parse({});
        ASSERT_EQ(result.Error, "");
        std::string error = Layer(result, c.Text);
        EXPECT_TRUE(error.starts_with(c.Says)) << c.Text << ": " << error;
        EXPECT_NE(error.find(c.AndSays), std::string::npos) << c.Text << ": " << error;
        // The message must fit on one line even though most of the texts hold several or end in a
        // newline.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(SettingsFile, TheCommandLineOverridesTheProgramsSectionWhichOverridesTheRest)
{
    // The flag is given as false on purpose: it must beat the file's true, which shows that an
    // option counts as given by being on the command line and not by differing from its default.
    OptionsResult result = Parse({"--scale=integer", "--fullscreen=false", "--seed=4"});
    ASSERT_EQ(result.Error, "");
    // Each setting tests one step of the order. Scale is nearest here but integer on the command
    // line, which wins; render is gpu for all programs but surface under [velorin2], which wins;
    // lock-keys and record-format are set once, above the headings, and so apply as they are.
    ASSERT_EQ(Layer(result, "scale = nearest\n"
                            "render = gpu\n"
                            "fullscreen = true\n"
                            "lock-keys = F11\n"
                            "record-format = webp\n"
                            "[velorin2]\n"
                            "render = surface\n"
                            "square-pixels = true\n"
                            "[velorin3]\n"
                            "cpu-speed = 2000\n"
                            "record-scale = 3\n"),
              "");
    const PlatformOptions& options = result.Options;
    EXPECT_EQ(options.Window.Scale, ScaleChoice::Integer);
    EXPECT_EQ(options.Window.Render, RenderChoice::Surface);
    EXPECT_FALSE(options.Window.Fullscreen);
    EXPECT_TRUE(options.Window.SquarePixels);
    // A single name in lock-keys stands for Num Lock, and the one entry fills both the window's
    // settings and the terminal's.
    EXPECT_EQ(options.Window.NumLockKey, "F11");
    EXPECT_EQ(options.Terminal.NumLockKey, "F11");
    EXPECT_EQ(options.Record.KeyFormat, RecordFormat::Webp);
    // velorin3's section is not velorin2's.
    EXPECT_EQ(options.CpuSpeed, 0u);
    // Scale 0 and width 640 are the values without any setting; a 3 here would mean that
    // [velorin3] had leaked in.
    EXPECT_EQ(options.Record.Scale, 0u);
    EXPECT_EQ(options.Record.Width, 640u);
    // The seed cannot come from a file, so layering one must leave the command line's 4 alone.
    EXPECT_TRUE(options.SeedFixed);
    EXPECT_EQ(options.Seed, 4u);
    EXPECT_EQ(options.SettingsSource, "/cfg/velorin.conf");
}

TEST(SettingsFile, FlagsAreTrueOrFalseOnTheCommandLineToo)
{
    OptionsResult on = Parse({"--fullscreen=true", "--square-pixels=false"});
    ASSERT_EQ(on.Error, "");
    EXPECT_TRUE(on.Options.Window.Fullscreen);
    EXPECT_FALSE(on.Options.Window.SquarePixels);
    // Only the two words are taken: yes, 1 and an empty value after the = are all refused.
    for (const char* bad : {"--fullscreen=yes", "--fullscreen=", "--square-pixels=1"}) {
        std::string error = Parse({bad}).Error;
        EXPECT_NE(error.find("takes no value (or true or false"), std::string::npos) << error;
    }
    // A flag that is one run's own takes no value at all.
    EXPECT_EQ(Parse({"--stats=true"}).Error, "option --stats takes no value");
}

// The file's settings are every backend's: a window's setting does not stop a headless run, and
// does not choose a backend; the command line's options are checked together as before.
TEST(SettingsFile, SettingsBelongToNoBackendAlone)
{
    // The script alone makes the run headless, and the window settings layered under it must
    // neither raise an error nor change that.
    OptionsResult headless = Parse({"--script=70 key Esc"});
    ASSERT_EQ(Layer(headless, "scale = nearest\nfullscreen = true\nlock-keys = F7,F8\nscreenshot-key = F9\n"), "");
    EXPECT_EQ(headless.Options.Backend, BackendChoice::Headless);
    EXPECT_EQ(headless.Options.Headless.Script, "70 key Esc");

    // With no backend named, a window setting in the file must leave the choice automatic.
    OptionsResult automatic = Parse({});
    ASSERT_EQ(Layer(automatic, "scale = nearest\n"), "");
    EXPECT_EQ(automatic.Options.Backend, BackendChoice::Automatic);

    OptionsResult terminal = Parse({"--backend=terminal"});
    ASSERT_EQ(Layer(terminal, "record-format = webp\n"), "");
    EXPECT_EQ(terminal.Options.Backend, BackendChoice::Terminal);

    // The contrast to the cases above: the same kind of setting is refused when the command line
    // itself gives it beside another backend.
    OptionsResult mixed = Parse({"--backend=headless", "--scale=smooth"});
    EXPECT_NE(mixed.Error.find("--scale belongs to the window"), std::string::npos) << mixed.Error;
    EXPECT_NE(Parse({"--config=a", "--no-config"}).Error.find("either --config or --no-config"), std::string::npos);
}

TEST(SettingsFile, HomeStandsForTheTildeOfAFolder)
{
    // The ~ is replaced only at the very start, alone or before a slash, so /srv/~/shots and
    // shots~ stay as written. Without a home, null or empty, ~/x is refused and not turned into
    // /x. ~ann/x is refused even though the home folder is ann's, since no user names are looked
    // up.
    struct Case {
        const char* Value;
        const char* Home;
        const char* Folder; // null: refused
    } cases[] = {
        {"~/Pictures/velorin", "/home/ann", "/home/ann/Pictures/velorin"},
        {"~", "/home/ann", "/home/ann"},
        {"/srv/~/shots", "/home/ann", "/srv/~/shots"},
        {"shots~", "/home/ann", "shots~"},
        {"~/x", nullptr, nullptr},
        {"~/x", "", nullptr},
        {"~ann/x", "/home/ann", nullptr},
    };
    for (const Case& c : cases) {
        OptionsResult result = Parse({});
        std::string error = Layer(result, std::string("screenshots = ") + c.Value + "\n", c.Home);
        if (c.Folder) {
            EXPECT_EQ(error, "") << c.Value;
            EXPECT_EQ(result.Options.Window.ScreenshotFolder, c.Folder) << c.Value;
        } else {
            EXPECT_TRUE(error.starts_with("line 1: screenshots: ")) << c.Value << ": " << error;
        }
    }
    // Keys are names, not paths: a ~ there is the key's business.
    OptionsResult keys = Parse({});
    ASSERT_EQ(Layer(keys, "lock-keys = ~\n"), "");
    EXPECT_EQ(keys.Options.Window.NumLockKey, "~");
}

// A message about a value that only the backend can judge names the file's line where the
// value in use came from there, and nothing where the command line gave it.
TEST(SettingsFile, LateMessagesNameTheSettingsLine)
{
    OptionsResult result = Parse({"--record-key=F9"});
    ASSERT_EQ(Layer(result, "scale = nearest\nlock-keys = Menu\n[velorin2]\nscreenshot-key = F10\nrecord-key = F8\n"),
              "");
    EXPECT_EQ(SettingPlaceOf(result.Options, "--lock-keys: the terminal knows no key 'Menu'"),
              "settings file '/cfg/velorin.conf': line 2: ");
    EXPECT_EQ(SettingPlaceOf(result.Options, "--screenshot-key: 'F10' is ..."),
              "settings file '/cfg/velorin.conf': line 4: ");
    EXPECT_EQ(SettingPlaceOf(result.Options, "--record-key: unknown key"), "");
    // The name must match as a whole: --lock-keysmith begins with --lock-keys, which has a line,
    // but is another name.
    EXPECT_EQ(SettingPlaceOf(result.Options, "--lock-keysmith: x"), "");
    // No file was layered here, so there is no line to point to.
    EXPECT_EQ(SettingPlaceOf(Parse({"--lock-keys=Menu"}).Options, "--lock-keys: x"), "");
}

// --print-config's text is a settings file that gives the same settings back: it is read as one
// and printed again.
TEST(SettingsFile, PrintedSettingsReadBackTheSame)
{
    // The rows cover the bare defaults, nearly every setting changed at once, one lock key instead
    // of two, and a recording size in place of a scale. The folder holds a space and a #, which
    // must come through printing and parsing unharmed.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"--scale=smooth", "--render=gpu", "--fullscreen", "--square-pixels", "--screenshots=/tmp/a b#c",
         "--lock-keys=none,F12", "--cpu-speed=2000", "--record-scale=4", "--record-format=webp", "--fullscreen-key=F11",
         "--screenshot-key=Ctrl+S", "--record-key=none"},
        {"--lock-keys=F7", "--render=surface", "--scale=integer"},
        {"--record-size=960x720", "--record-format=mp4"},
    };
    for (const std::vector<std::string>& args : commandLines) {
        OptionsResult first = Parse(args);
        // The argument count, 0, 12, 3 or 2, tells the rows apart in a failure.
        ASSERT_EQ(first.Error, "") << args.size();
        std::string printed = SettingsFileText(first.Options, "velorin2");
        // Starts again from the defaults, so whatever the second text shows beyond them was
        // carried by the printed file.
        OptionsResult second = Parse({});
        ASSERT_EQ(Layer(second, printed), "") << printed;
        // The same but for the header's word on the file read.
        first.Options.SettingsSource = second.Options.SettingsSource;
        EXPECT_EQ(SettingsFileText(second.Options, "velorin2"), SettingsFileText(first.Options, "velorin2"));
    }
    // The newline at each end of a wanted text ties it to a whole line, so a setting that should
    // be live cannot pass as a commented one. Settings with no value to print, such as render or
    // screenshots, appear as comments that show the form of the value.
    std::string defaults = SettingsFileText(Parse({}).Options, "velorin2");
    for (const char* line :
         {"\nscale = sharp\n", "\n# render = surface|gpu\n", "\n# screenshots = FOLDER\n", "\nfullscreen = false\n",
          "\nfullscreen-key = Alt+Enter\n", "\nscreenshot-key = PrintScreen\n", "\nrecord-key = Ctrl+Alt+R\n",
          "\nrecord-size = 640x480\n", "\n# record-scale = N\n", "\nrecord-format = gif\n",
          "\n# window: where Print Screen saves the picture as\n# "
          "velorin2-NNNN.png"})
        EXPECT_NE(defaults.find(line), std::string::npos) << line;
    // A seed is for one run, so the file's text must not even mention it.
    EXPECT_EQ(defaults.find("seed"), std::string::npos);
    // A value that no line of a file can give back is left as a comment.
    std::string padded = SettingsFileText(Parse({"--screenshots= padded "}).Options, "velorin2");
    // The parser trims spaces around a value, so ' padded ' would read back as 'padded'. The
    // quotes in the comment show the spaces that would be lost.
    EXPECT_NE(padded.find("\n# screenshots = ' padded ' (as the command line gave it"), std::string::npos) << padded;
}

// The table says which options a file may hold; --help lists them under the file's rules.
TEST(SettingsFile, HelpNamesTheFileAndItsKeys)
{
    std::string help = PlatformHelp("velorin2", "Summary.", ":)");
    EXPECT_NE(help.find("\nSettings: every program reads $XDG_CONFIG_HOME/velorin/velorin.conf"), std::string::npos);
    size_t keys = help.find("(--print-config writes them all):\n");
    // An ASSERT, because substr throws when it is given npos as its start.
    ASSERT_NE(keys, std::string::npos);
    // Cuts the list out from its heading to the next blank line, so a name elsewhere in the help
    // does not count as listed.
    std::string listed = help.substr(keys, help.find("\n\n", keys) - keys);
    for (const PlatformOptionText& option : PlatformOptionTexts()) {
        // Drops the leading dashes, as the file's keys have none: --scale becomes scale.
        std::string key(option.Name.substr(2));
        // The space before and the comma, newline or end after make it a whole-name match: scale
        // is not found inside record-scale, nor fullscreen inside fullscreen-key.
        bool shown = listed.find(" " + key + ",") != std::string::npos ||
                     listed.find(" " + key + "\n") != std::string::npos || listed.ends_with(" " + key);
        // Checks both directions: an option the file may hold must be listed, and one that is for
        // a single run must not be.
        EXPECT_EQ(shown, option.InSettingsFile) << key;
    }
}

} // namespace
