// The programs' facts, one row each (see platform/pc/program_facts.h): what the executables'
// mains hand the launcher, and the web page's main the page. The build's list of the programs
// (VELORIN_PROGRAMS in the top CMakeLists.txt) names the same programs: each main and each
// installed document looks its program up here, which fails the build for a name not in it.
#pragma once

#include <string_view>

#include "platform/pc/program_facts.h"

inline constexpr const char* LaterSummary = "Centred outlines from a bouncing corner under a flowing palette";
inline constexpr const char* LaterDetails =
    "Num Lock stops the\n"
    "palette, Scroll Lock the drawing; any other key ends. The argument ':)' selects the\n"
    "warm palette; any other leaves the picture black.";

inline constexpr ProgramFacts ProgramTable[] = {
    {"velorin1", "Centred outlines from a bouncing corner under a turning banded palette",
     "Enter clears\n"
     "the picture, Space gives the corner new steps, Esc ends; Num Lock stops the palette,\n"
     "Scroll Lock the drawing. Program arguments are ignored.",
     nullptr, nullptr, false},
    {"velorin2", LaterSummary, LaterDetails, ":)", "the warm design", true},
    {"velorin3", LaterSummary, LaterDetails, ":)", "the warm design", true},
    {"velorin4", LaterSummary, LaterDetails, ":)", "the warm design", true},
};

// The program that runs where none is named: the web page's without program= in its query, and
// tools/run-program's without an argument (which says so too).
inline constexpr std::string_view DefaultProgramName = "velorin2";

// The row of the program called name; a name not in the table does not compile.
consteval const ProgramFacts& ProgramFactsOf(std::string_view name)
{
    for (const ProgramFacts& facts : ProgramTable)
        if (name == facts.Name)
            return facts;
    throw "no program of that name in ProgramTable";
}

consteval bool TableIsWhole()
{
    for (const ProgramFacts& facts : ProgramTable) {
        if ((facts.Argument == nullptr) != (facts.ArgumentChooses == nullptr))
            return false;
        int sameName = 0;
        for (const ProgramFacts& other : ProgramTable)
            sameName += std::string_view(facts.Name) == other.Name;
        if (sameName != 1)
            return false;
    }
    return true;
}
static_assert(TableIsWhole(), "each program's name once, and its argument with what it chooses or neither");
