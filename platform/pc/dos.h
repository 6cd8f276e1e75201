// DOS's side of a program: its command tail, its name and its end.
#pragma once

#include <cstdint>
#include <string_view>

// For programs ------------------------------------------------------------------------------

struct ProgramArgumentsResult {
    int Count;
    std::string_view First;
};
// Arguments are runs of characters above 20h in the command tail, unquoted, case kept.
ProgramArgumentsResult ProgramArguments();

// Ends the process with code: the console gets its own colours back, the observer hears of it,
// the host ends the process. From any thread.
[[noreturn]] void ExitProgram(uint8_t code);

// For backends ------------------------------------------------------------------------------

// The command tail as DOS builds it: a blank before each of argv[1] to argv[argc - 1].
void SetCommandTail(int argc, char** argv);
// The executable's name, for window titles and messages; "velorin" until set.
void SetProgramName(const char* name);
const char* ProgramName();
