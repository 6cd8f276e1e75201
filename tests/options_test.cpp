/*
 * Checks how the platform's command line is parsed: what the parser takes for itself, what it
 * leaves to the program, which combinations it refuses and in what words, together with the help
 * text and the record format helpers. Parse puts a program name before the arguments and hands
 * them to ParsePlatformOptions, which answers with an OptionsResult whose Error is empty on
 * success. The arguments sit in static storage that the next Parse overwrites, so a result's
 * ProgramArgv has to be examined before parsing again. Options that lean on each other are tested
 * in pairs, since a value good on its own can be refused beside another.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/launcher/options.h"
#include "tests/parse_options.h"

namespace {


TEST(PlatformOptionsTest, OptionsAreTakenOutWherever)
{
    // Options are picked out on both sides of the program's own argument. The bare -- is dropped
    // and ends the search, so --not-mine reaches the program, whereas an unknown option before it
    // is an error, as --bogus shows further down.
    OptionsResult r = Parse({"--seed=7", ":)", "--backend=headless", "--", "--not-mine"});
    ASSERT_EQ(r.Error, "");
    EXPECT_TRUE(r.Options.SeedFixed);
    EXPECT_EQ(r.Options.Seed, 7u);
    EXPECT_EQ(r.Options.Backend, BackendChoice::Headless);
    // The count includes the program's name at index 0, so 3 means two arguments are left. It is
    // an ASSERT because the next lines index the array.
    ASSERT_EQ(r.ProgramArgc, 3);
    EXPECT_STREQ(r.ProgramArgv[1], ":)");
    EXPECT_STREQ(r.ProgramArgv[2], "--not-mine");
}

TEST(PlatformOptionsTest, SpeedAndDrawingChoices)
{
    struct Case {
        std::vector<std::string> Args;
        // 0 means no limit: it is the result both without the option and with max. A typed
        // --cpu-speed=0 is therefore refused rather than taken as unlimited.
        uint32_t CpuSpeed;
        RenderChoice Render;
    } cases[] = {
        {{}, 0, RenderChoice::Automatic},
        {{"--cpu-speed=max"}, 0, RenderChoice::Automatic},
        {{"--cpu-speed=2000", "--render=surface"}, 2000, RenderChoice::Surface},
        {{"--cpu-speed=100000000", "--render=gpu"}, 100'000'000, RenderChoice::Gpu},
    };
    for (const Case& c : cases) {
        OptionsResult r = Parse(c.Args);
        ASSERT_EQ(r.Error, "");
        EXPECT_EQ(r.Options.CpuSpeed, c.CpuSpeed);
        EXPECT_EQ(r.Options.Window.Render, c.Render);
    }
}

TEST(PlatformOptionsTest, BadOptionsAreNamed)
{
    // Several rows sit just past a limit. 100000001 is one more than the speed accepted above, and
    // the seed of twenty nines does not fit 64 bits. 2564x1923 is exactly 4:3 (641 x 4 by 641 x
    // 3), so its shape is not the reason for refusing it, while 640x400 and 318x240 fail on shape:
    // 318 x 3 is 954, but 240 x 4 is 960.
    struct Case {
        std::vector<std::string> Args;
        // Part of the message, not the whole of it, so the wording around it can change without
        // breaking the row. It must not be empty, as an empty text is found in any message.
        std::string Mentions;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--seed=x"}, "--seed"},
        {{"--seed="}, "--seed"},
        {{"--seed=-1"}, "--seed"},
        {{"--seed=99999999999999999999"}, "--seed"},
        {{"--backend=tv"}, "tv"},
        {{"--backend"}, "--backend"},
        {{"--help=yes"}, "--help"},
        {{"--capture-every=0"}, "--capture-every"},
        {{"--cpu-speed=0"}, "--cpu-speed"},
        {{"--cpu-speed=fast"}, "--cpu-speed"},
        {{"--cpu-speed=100000001"}, "--cpu-speed"},
        {{"--render=opengl"}, "surface or gpu"},
        {{"--render=gpu", "--backend=headless"}, "--render belongs to the window"},
        {{"--script=1 key Esc", "--script-file=x"}, "either"},
        {{"--record=flow.png"}, ".gif or .webp (animations) or .mp4, .webm or .mkv (video)"},
        {{"--record=gif"}, ".gif or .webp"},
        {{"--record-size=640x400"}, "--record-size needs a 4:3 size"},
        {{"--record-size=318x240"}, "--record-size"},
        {{"--record-size=2564x1923"}, "--record-size"},
        {{"--record-size=960x720", "--record-scale=2"}, "either --record-size or --record-scale"},
        {{"--record-length=0"}, "--record-length"},
        {{"--record-length=.5"}, "--record-length"},
        {{"--overwrite=yes"}, "--overwrite takes no value"},
        {{"--record-scale=0"}, "--record-scale"},
        {{"--record-scale=9"}, "--record-scale"},
        {{"--record-format=png"}, "png"},
        {{"--record-format=gif", "--backend=headless"}, "--record-format belongs to the window"},
        {{"--backend=terminal", "--scale=nearest"}, "terminal backend"},
        {{"--backend=terminal", "--script=1 key Esc"}, "--backend=headless"},
        {{"--backend=headless", "--lock-keys=F7"}, "--lock-keys belongs to the window and the terminal"},
        {{"--lock-keys=F7", "--capture=x"}, "--lock-keys"},
    };
    for (const Case& c : cases) {
        OptionsResult r = Parse(c.Args);
        // A parse that wrongly succeeds fails here as well, because its empty Error contains none
        // of the mentions.
        EXPECT_NE(r.Error.find(c.Mentions), std::string::npos) << r.Error;
    }
}

TEST(PlatformOptionsTest, SingleDashSpellingsPointToTheOption)
{
    // The second text is the spelling to suggest, empty for no suggestion. A beginning that
    // settles on one option is completed and keeps its value, so -script-f=a gives
    // --script-file=a. A full name wins over a longer one, so -script gives --script. -sc begins
    // both --script and --scale and gives nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"-fullscreen", "--fullscreen"}, {"-h", "--help"},          {"-help", "--help"},
        {"-seed=1", "--seed=1"},         {"-script", "--script"},   {"-script-f=a", "--script-file=a"},
        {"-s", ""},                      {"-sc", ""},               {"-", ""},
        {"--help", ""},                  {":)", ""},                {"-x", ""},
        {"-=1", ""},
    };
    for (auto [argument, spelling] : cases)
        EXPECT_EQ(DoubleDashSpelling(argument), spelling) << argument;
}

TEST(PlatformOptionsTest, HelpListsEveryOptionTheKeysAndTheExitCodes)
{
    // The third argument is the program's own argument, which the usage line shows quoted and in
    // brackets as optional.
    std::string help = PlatformHelp("velorin3", "Summary.", ":)");
    EXPECT_TRUE(help.starts_with("Usage: velorin3 [platform options] [':)']\nSummary.\n")) << help;
    // Walking the option table covers an option added there without a change here. The newline and
    // two spaces demand that the name starts a line of its own; a mention inside another option's
    // description does not count.
    for (const PlatformOptionText& option : PlatformOptionTexts())
        EXPECT_NE(help.find("\n  " + std::string(option.Name)), std::string::npos) << option.Name;
    // The space after each entry keeps a short one from matching a longer one: the line for exit
    // code 2 cannot be satisfied by the line for 255.
    for (const char* line : {"\n  Alt+Enter ", "\n  Print Screen ", "\n  Ctrl+Alt+R ", "\n  Pause ", "\n  Ctrl+Pause ",
                             "\nExit codes:\n  0 ", "\n  2 ", "\n  255 "})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // With a null third argument the usage line falls back to a general phrase.
    EXPECT_NE(PlatformHelp("velorin1", "S.", nullptr).find("[program arguments]"), std::string::npos);
}

TEST(PlatformOptionsTest, RecordingOptionsGoWithEveryBackend)
{
    // A scale multiplies a 320x200 picture, so 3 gives 960x600, which is not 4:3. The file name
    // keeps its capitals, although its extension is recognised in either case. Recording leaves
    // the choice of backend open.
    OptionsResult r = Parse({"--record=out/Flow.WEBP", "--record-scale=3", "--record-format=webp"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Options.Backend, BackendChoice::Automatic);
    EXPECT_EQ(r.Options.Record.File, "out/Flow.WEBP");
    EXPECT_EQ(r.Options.Record.Scale, 3u);
    EXPECT_EQ(r.Options.Record.Width, 960u);
    EXPECT_EQ(r.Options.Record.Height, 600u);
    // KeyFormat comes from --record-format and is separate from the format of the --record file;
    // the next test gives the two different values.
    EXPECT_EQ(r.Options.Record.KeyFormat, RecordFormat::Webp);
    // The script is what turns Automatic into Headless here, as the recording above left the
    // backend alone.
    r = Parse({"--record=flow.gif", "--script=70 key Esc"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Options.Backend, BackendChoice::Headless);
    // 4:3 as the PC's screen showed the picture, until the end of the picture, never replacing.
    EXPECT_EQ(r.Options.Record.Scale, 0u);
    EXPECT_EQ(r.Options.Record.Width, 640u);
    EXPECT_EQ(r.Options.Record.Height, 480u);
    // 0 frames stands for no limit, so an accepted length must never come out as 0. Rounding up
    // sees to that: even 0.01 s gives one frame.
    EXPECT_EQ(r.Options.Record.LengthFrames, 0u);
    EXPECT_FALSE(r.Options.Record.Overwrite);
}

TEST(PlatformOptionsTest, RecordingSizesLengthsAndFormats)
{
    // The size may be written with a capital X, and the mkv of --record-format need not agree with
    // the .mp4 of the file.
    OptionsResult r = Parse({"--record=a.mp4", "--record-size=400X300", "--record-length=2.5", "--overwrite",
                             "--record-format=mkv"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Options.Record.Width, 400u);
    EXPECT_EQ(r.Options.Record.Height, 300u);
    // 2.5 s at 70 frames a second is exactly 175 frames, so nothing is rounded.
    EXPECT_EQ(r.Options.Record.LengthFrames, 175u);
    EXPECT_TRUE(r.Options.Record.Overwrite);
    EXPECT_EQ(r.Options.Record.KeyFormat, RecordFormat::Mkv);
    // Lengths are rounded up to whole frames of 1/70 s.
    const struct {
        const char* Length;
        // 0.015 s is 1.05 frames and becomes 2. 10.000001 s is 700.00007 frames and becomes 701,
        // so the last digit must not get lost on the way. 86400 s, a whole day, is 6,048,000.
        uint64_t Frames;
    } lengths[] = {{"1", 70}, {"0.01", 1}, {"0.015", 2}, {"10.000001", 701}, {"86400", 6'048'000}};
    for (const auto& c : lengths) {
        r = Parse({std::string("--record-length=") + c.Length});
        ASSERT_EQ(r.Error, "") << c.Length;
        EXPECT_EQ(r.Options.Record.LengthFrames, c.Frames) << c.Length;
    }
    // These are all 4:3, for example 1024 x 3 = 768 x 4 = 3072. Like the lengths above, a size is
    // accepted without --record.
    for (const char* size : {"320x240", "2560x1920", "1024x768"})
        EXPECT_EQ(Parse({std::string("--record-size=") + size}).Error, "") << size;
    for (const char* format : {"gif", "webp", "mp4", "webm", "mkv"}) {
        // It has no value until RecordFormatOfName sets it, so the ASSERT has to stop the test
        // before RecordExtension could read it.
        RecordFormat named;
        ASSERT_TRUE(RecordFormatOfName(format, named)) << format;
        EXPECT_EQ(std::string(RecordExtension(named)), format);
    }
}

TEST(PlatformOptionsTest, RecordScaleNeedsSomethingThatRecords)
{
    // The window's record key records without --record; headless and the terminal have none.
    struct Case {
        std::vector<std::string> Args;
        // The whole message this time, compared for equality; empty means that the options are
        // accepted. The row with --script names no backend, yet its message speaks of headless,
        // because the script has chosen it by then.
        std::string Error;
    } cases[] = {
        {{"--record-scale=2"}, ""},
        {{"--record-scale=2", "--backend=window"}, ""},
        {{"--record-scale=2", "--backend=headless", "--record=a.gif"}, ""},
        {{"--record-scale=1", "--backend=terminal", "--record=a.webp"}, ""},
        {{"--record-scale=2", "--backend=headless"},
         "--record-scale needs --record=FILE with the headless backend, which has no record key"},
        {{"--script=1 key Esc", "--record-scale=1"},
         "--record-scale needs --record=FILE with the headless backend, which has no record key"},
        {{"--backend=terminal", "--record-scale=3"},
         "--record-scale needs --record=FILE with the terminal backend, which has no record key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.Args).Error, c.Error) << c.Args[0] << " " << c.Args[1];
}

TEST(PlatformOptionsTest, RecordFormatComesFromTheExtension)
{
    // The last extension decides, in either case, so a.mp4.gz is unknown. A name that is nothing
    // but an extension, such as .webp or dir/.gif, is unknown too, as is webp without its dot.
    struct Case {
        const char* Path;
        bool Known;
        RecordFormat Format;
    } cases[] = {
        {"a.gif", true, RecordFormat::Gif},   {"dir/A.GiF", true, RecordFormat::Gif},
        {"a.webp", true, RecordFormat::Webp}, {".webp", false, {}},
        {"dir/.gif", false, {}},              {"a.gifs", false, {}},
        {"a.png", false, {}},                 {"webp", false, {}},
        {"a.MP4", true, RecordFormat::Mp4},   {"a.webm", true, RecordFormat::Webm},
        {"a.mkv", true, RecordFormat::Mkv},   {"a.mp4.gz", false, {}},
    };
    for (const Case& c : cases) {
        RecordFormat format = RecordFormat::Gif;
        EXPECT_EQ(RecordFormatOfPath(c.Path, format), c.Known) << c.Path;
        // The format is compared only for a known path. What the call leaves in it otherwise is
        // not laid down, and the {} in those rows is just a filler.
        if (c.Known) {
            EXPECT_EQ(format, c.Format) << c.Path;
        }
    }
}

TEST(PlatformOptionsTest, LockKeysGoToTheWindowAndTheTerminal)
{
    // A single name is the key for Num Lock and leaves Scroll Lock at none. The names go into both
    // the terminal's and the window's options, whichever backend is chosen.
    OptionsResult r = Parse({"--backend=terminal", "--lock-keys=F11"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Options.Backend, BackendChoice::Terminal);
    EXPECT_EQ(r.Options.Terminal.NumLockKey, "F11");
    EXPECT_EQ(r.Options.Terminal.ScrollLockKey, "none");
    EXPECT_EQ(r.Options.Window.NumLockKey, "F11");
    // After a comma comes the key for Scroll Lock. Without --backend the choice stays open, so the
    // lock keys do not pick a backend either.
    r = Parse({"--lock-keys=Insert,Delete"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Options.Backend, BackendChoice::Automatic);
    EXPECT_EQ(r.Options.Terminal.ScrollLockKey, "Delete");
}

TEST(PlatformOptionsTest, WarmIsTheProgramsArgumentLast)
{
    // --warm is replaced by the program's own argument :) at the end of the list, so the count is
    // 2 although both typed options were taken out.
    OptionsResult r = Parse({"--warm", "--seed=1"});
    ASSERT_EQ(r.Error, "");
    ASSERT_EQ(r.ProgramArgc, 2);
    EXPECT_STREQ(r.ProgramArgv[1], ":)");
    // The list must still end with a null pointer after the added argument, as the argv of main
    // does.
    EXPECT_EQ(r.ProgramArgv[2], nullptr);
    // The added argument comes last even behind those that follow the bare --.
    r = Parse({"--warm", "--", "x"});
    ASSERT_EQ(r.Error, "");
    ASSERT_EQ(r.ProgramArgc, 3);
    EXPECT_STREQ(r.ProgramArgv[1], "x");
    EXPECT_STREQ(r.ProgramArgv[2], ":)");
    EXPECT_EQ(r.ProgramArgv[3], nullptr);
    EXPECT_NE(Parse({"--warm=yes"}).Error.find("--warm takes no value"), std::string::npos);
}

TEST(PlatformOptionsTest, GivenWindowsAndScreensaverRuns)
{
    // An id is decimal or hexadecimal, with 0x or 0X, and may follow --window-id as an argument of
    // its own, which then does not count as the program's. 4294967295 is the largest that fits 32
    // bits; one more is refused below.
    struct Case {
        std::vector<std::string> Args;
        const char* SaverWindow; // XSCREENSAVER_WINDOW
        WindowTarget Target;
        uint64_t Window;
        // Set by --saver or by the variable alone. With --window-id=7 and the variable at 0x2a,
        // the option decides the window, but the run is still a screensaver's.
        bool Saver;
        int ProgramArgc;
    } cases[] = {
        {{"--window-id=0x1a00007"}, nullptr, WindowTarget::Given, 0x1a00007, false, 1},
        {{"--window-id=4242", ":)"}, nullptr, WindowTarget::Given, 4242, false, 2},
        // As XScreenSaver's settings dialog writes it for a preview.
        {{"--saver", "--window-id", "0X2C00003", ":)"}, "0x2c00003", WindowTarget::Given, 0x2c00003, true, 2},
        {{"--window-id", "4294967295"}, nullptr, WindowTarget::Given, 4294967295u, false, 1},
        {{"--root"}, nullptr, WindowTarget::Root, 0, false, 1},
        {{"--saver", "--root"}, nullptr, WindowTarget::Root, 0, true, 1},
        {{}, "0x2a", WindowTarget::Given, 42, true, 1},
        {{"--backend=window"}, "42", WindowTarget::Given, 42, true, 1},
        {{"--window-id=7"}, "0x2a", WindowTarget::Given, 7, true, 1},
        {{"--root"}, "0x2a", WindowTarget::Root, 0, true, 1},
        {{}, "", WindowTarget::Own, 0, false, 1},
        // Where the window backend cannot run, the variable is not looked at.
        {{"--backend=headless"}, "junk", WindowTarget::Own, 0, false, 1},
        {{"--backend=terminal"}, "0x2a", WindowTarget::Own, 0, false, 1},
        {{"--script=1 key Esc"}, "0x2a", WindowTarget::Own, 0, false, 1},
    };
    for (const Case& c : cases) {
        // A null SaverWindow stands for a variable that is not set; an empty one has the same
        // effect.
        OptionsResult r = Parse(c.Args, c.SaverWindow);
        ASSERT_EQ(r.Error, "") << c.Args.size();
        EXPECT_EQ(r.Options.Window.Target, c.Target);
        EXPECT_EQ(r.Options.Window.GivenWindow, c.Window);
        EXPECT_EQ(r.Options.Window.Saver, c.Saver);
        EXPECT_EQ(r.ProgramArgc, c.ProgramArgc);
    }

    // Conflicts are refused in either order, as the two rows with --root and --window-id=3 show. A
    // bad value in the variable is an error only where the window backend could run: junk fails
    // here without options but passed above with --backend=headless.
    struct Bad {
        std::vector<std::string> Args;
        const char* SaverWindow;
        std::string Mentions;
    } bad[] = {
        {{"--window-id=0"}, nullptr, "--window-id needs an X window's id"},
        {{"--window-id=0x"}, nullptr, "--window-id needs an X window's id"},
        {{"--window-id=-1"}, nullptr, "--window-id needs an X window's id"},
        {{"--window-id=4294967296"}, nullptr, "--window-id needs an X window's id"},
        {{"--window-id=12a"}, nullptr, "--window-id needs an X window's id"},
        {{"--window-id=0x1g"}, nullptr, "--window-id needs an X window's id"},
        {{"--window-id"}, nullptr, "--window-id needs a value"},
        {{"--saver"}, nullptr, "--saver needs the window"},
        {{"--saver", "--backend=window"}, "", "--saver needs the window"},
        {{}, "junk", "XSCREENSAVER_WINDOW holds 'junk'"},
        {{}, "0", "XSCREENSAVER_WINDOW holds '0'"},
        {{"--root", "--window-id=3"}, nullptr, "either --window-id or --root"},
        {{"--window-id=3", "--root"}, nullptr, "either --window-id or --root"},
        {{"--fullscreen", "--root"}, nullptr, "--fullscreen does not go with --window-id or --root"},
        {{"--root", "--backend=terminal"}, nullptr, "--root belongs to the window"},
        {{"--saver", "--backend=headless"}, nullptr, "--saver belongs to the window"},
    };
    for (const Bad& c : bad) {
        OptionsResult r = Parse(c.Args, c.SaverWindow);
        EXPECT_NE(r.Error.find(c.Mentions), std::string::npos) << r.Error;
    }
}

} // namespace
