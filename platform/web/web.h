// The web backend: the PC in a browser page. The program's main procedure runs on the page's
// one thread; each of its waits (the retrace, WaitMilliseconds) yields to the browser until
// the browser's clock reaches it, and the page shows the latest whole frame on each of the
// browser's animation frames. Keys come from the page's key events, the lock states also from
// the page's toggles; the closing text goes to the page's text screen.
#pragma once

#include <span>

#include "platform/pc/program_facts.h"

// One program of the page: its row of the programs' table (its name in the page's query,
// "velorin2"; whether it takes the warm design; whether any key ends it, so a tap on the
// picture does) and its main procedure.
struct WebProgram {
    const ProgramFacts* Facts;
    void (*MainProcedure)();
};

// Reads the page's query, powers the PC on, installs the page's host and runs the chosen
// program's main procedure until it ends through ExitProgram, which leaves the page showing
// the text screen (the runtime stays for the page's buttons). The page gets every program's
// facts first, for its chooser, whatever the query. The query, every part optional:
//   program=NAME     one of programs (defaultProgram when absent)
//   design=warm      the warm design for the programs that take it; cool is the default
//   seed=N           a fixed random seed (0 to 2^64 - 1), so that a run repeats exactly
//   script=TEXT      keys and captures at given frames, as the headless backend's --script;
//                    a capture puts that frame on the canvas and keeps the canvas's pixels
//                    for the page's tests (VelorinPage.captured(): the latest 8)
// A bad query, or one over the limits of query.h, is shown in the page instead, and nothing runs.
[[noreturn]] void RunWebPage(std::span<const WebProgram> programs, const ProgramFacts& defaultProgram);
