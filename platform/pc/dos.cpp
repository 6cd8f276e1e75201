#include "platform/pc/dos.h"

#include <cstdlib>
#include <string>

#include "platform/pc/console.h"
#include "platform/pc/devices.h"
#include "platform/pc/host.h"
#include "platform/pc/observer.h"

namespace {

struct DosState {
    std::string CommandTail;
};
DosState Dos;

// The name outlives resets: it is the executable's, set once before the PC powers on.
const char* Name = "velorin";

bool IsSeparator(char c) { return uint8_t(c) <= 0x20; }

} // namespace

void ResetDos() { Dos = DosState{}; }

void SetProgramName(const char* name) { Name = name; }
const char* ProgramName() { return Name; }

void SetCommandTail(int argc, char** argv)
{
    // DOS hands the program the text after its name, which begins with a blank.
    Dos.CommandTail.clear();
    for (int i = 1; i < argc; ++i) {
        Dos.CommandTail += ' ';
        Dos.CommandTail += argv[i];
    }
}

ProgramArgumentsResult ProgramArguments()
{
    ProgramArgumentsResult result{0, {}};
    std::string_view tail = Dos.CommandTail;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && IsSeparator(tail[i]))
            ++i;
        if (i == tail.size())
            break;
        size_t begin = i;
        while (i < tail.size() && !IsSeparator(tail[i]))
            ++i;
        if (result.Count++ == 0)
            result.First = tail.substr(begin, i - begin);
    }
    return result;
}

void ExitProgram(uint8_t code)
{
    FinishConsole();
    if (auto exiting = Observer.ProgramExiting)
        exiting(code);
    ActiveHost().Exit(code);
    std::abort();
}
