// The start of every program: the platform's options, the choice of backend, the emulated PC
// powered on, the program's main procedure run. What an executable's main calls.
#pragma once

#include "platform/pc/program_facts.h"

// Starts the platform from the process's command line, then runs the program's main
// procedure, which ends through ExitProgram. facts: the program's row of the programs' table,
// for --help, --version and the messages. A bad option is one line on standard error and
// exit code 2. A command line that the program does not know, and a single-dash spelling of a
// platform option, are one line on standard error each run, and the run goes on.
[[noreturn]] void RunPc(int argc, char** argv, const ProgramFacts& facts, void (*mainProcedure)());
