#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/launcher/options.h"

namespace {

OptionsResult Parse(std::vector<std::string> args)
{
    static std::vector<std::string> storage;
    static std::vector<char*> argv;
    storage = std::move(args);
    storage.insert(storage.begin(), "velorin2");
    argv.clear();
    for (auto& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParsePlatformOptions(int(storage.size()), argv.data());
}

TEST(PlatformOptionsTest, OptionsAreTakenOutWherever)
{
    OptionsResult r = Parse({"--seed=7", ":)", "--backend=headless", "--", "--not-mine"});
    ASSERT_EQ(r.Error, "");
    EXPECT_TRUE(r.Options.SeedFixed);
    EXPECT_EQ(r.Options.Seed, 7u);
    EXPECT_EQ(r.Options.Backend, BackendChoice::Headless);
    ASSERT_EQ(r.ProgramArgc, 3);
    EXPECT_STREQ(r.ProgramArgv[1], ":)");
    EXPECT_STREQ(r.ProgramArgv[2], "--not-mine");
}

TEST(PlatformOptionsTest, BadOptionsAreNamed)
{
    struct Case {
        std::vector<std::string> Args;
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
        {{"--script=1 key Esc", "--script-file=x"}, "either"},
    };
    for (const Case& c : cases) {
        OptionsResult r = Parse(c.Args);
        EXPECT_NE(r.Error.find(c.Mentions), std::string::npos) << r.Error;
    }
}

} // namespace
