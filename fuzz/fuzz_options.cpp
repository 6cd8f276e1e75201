// The platform's options: the input is the command line, arguments separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/launcher/options.h"

// Builds a command line from the input behind a fixed program name, parses it, and aborts if the
// error text or the arguments left over break their limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"velorin2"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    // The last piece has no NUL after it; empty input thus gives one empty argument.
    arguments.push_back(current);
    std::vector<char*> argv;
    // Pointers are taken once the vector is complete, since growing it could move the strings'
    // text.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    OptionsResult result = ParsePlatformOptions(int(arguments.size()), argv.data());
    // Messages are one short line.
    if (result.Error.find('\n') != std::string::npos || result.Error.size() > 600)
        std::abort();
    // Like argv itself, the program's arguments must end with a null pointer.
    if (result.ProgramArgc < 1 || result.ProgramArgc > int(arguments.size()) || result.ProgramArgv[result.ProgramArgc])
        std::abort();
    return 0;
}
