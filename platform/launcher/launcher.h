// The start of every program: the platform's options, the choice of backend, the emulated PC
// powered on, the program's main procedure run. What an executable's main calls.
#pragma once

// What an executable tells the platform about itself, for --help, --version and messages.
struct ProgramIdentity {
    const char* Name;
    const char* Summary;
    // The one argument that the program takes besides none (":)", shown quoted for the
    // shell), and what it chooses ("the warm design"; none chooses the cool one). Any other
    // command line gets one line on standard error, as the program runs on with no design.
    // Null where the program ignores its arguments.
    const char* Argument = nullptr;
    const char* ArgumentChooses = nullptr;
};

// Starts the platform from the process's command line, then runs the program's main
// procedure, which ends through ExitProgram. A bad option is one line on standard error and
// exit code 2. A command line that the program does not know, and a single-dash spelling of a
// platform option, are one line on standard error each run, and the run goes on.
[[noreturn]] void RunPc(int argc, char** argv, const ProgramIdentity& identity, void (*mainProcedure)());
