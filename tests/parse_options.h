// The platform's options parsed from a test's arguments, as velorin2's command line would give
// them; the arguments live until the next call.
#pragma once

#include <string>
#include <vector>

#include "platform/launcher/options.h"

inline OptionsResult Parse(std::vector<std::string> args, const char* saverWindow = nullptr)
{
    static std::vector<std::string> storage;
    static std::vector<char*> argv;
    storage = std::move(args);
    storage.insert(storage.begin(), "velorin2");
    argv.clear();
    for (auto& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParsePlatformOptions(int(storage.size()), argv.data(), saverWindow);
}
