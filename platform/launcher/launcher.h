// The start of every program: the platform's options, the choice of backend, the emulated PC
// powered on, the program's main procedure run. What an executable's main calls.
#pragma once

// What an executable tells the platform about itself, for --help, --version and messages.
struct ProgramIdentity {
    const char* Name;
    const char* Summary;
};

// Starts the platform from the process's command line, then runs the program's main
// procedure, which ends through ExitProgram. A bad option is one line on standard error and
// exit code 2.
[[noreturn]] void RunPc(int argc, char** argv, const ProgramIdentity& identity, void (*mainProcedure)());
