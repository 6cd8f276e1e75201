// What a program is to the platform that runs it: its name, its words for --help, its one
// argument and the keys that end it. The programs hold the table of them
// (programs/program_facts.h); the launcher, the web page and the installed documents are made
// from it. Declared on the PC's side, the one part of the platform that both the programs and
// every backend may include.
#pragma once

struct ProgramFacts {
    const char* Name;    // the executable's name and the page's ("velorin2")
    const char* Summary; // one line, no full stop: the menu entry's comment, the start of --help
    // The rest of --help's paragraph, after the summary and ". ", its lines broken as --help
    // shows them (the first line shares the summary's).
    const char* Details;
    // The one argument that the program takes besides none (":)", shown quoted for the shell),
    // and what it chooses ("the warm design"; none chooses the cool one). Any other command
    // line selects no design. Both null where the program ignores its arguments.
    const char* Argument;
    const char* ArgumentChooses;
    // Whether every key but the lock keys ends the program (a tap on the page's picture
    // does); else a key of its own does (Esc).
    bool AnyKeyEnds;
};

// Whether the program takes a design: its argument chooses one.
constexpr bool TakesDesign(const ProgramFacts& facts) { return facts.Argument != nullptr; }
