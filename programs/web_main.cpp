/*
 * Gives the web page a table that pairs each program's facts with a function to run it, and names
 * the default.
 */
#include <iterator>

#include "platform/web/web.h"
#include "programs/first.h"
#include "programs/later.h"
#include "programs/program_facts.h"

namespace {

// A table entry's function is called without arguments, so these three supply the variant.
void RunSecond() { RunLaterProgram(Velorin2); }
void RunThird() { RunLaterProgram(Velorin3); }
void RunFourth() { RunLaterProgram(Velorin4); }

// The page's programs, in the table's order.
constexpr WebProgram Programs[] = {
    {&ProgramFactsOf("velorin1"), RunFirstProgram},
    {&ProgramFactsOf("velorin2"), RunSecond},
    {&ProgramFactsOf("velorin3"), RunThird},
    {&ProgramFactsOf("velorin4"), RunFourth},
};
// Compares the counts only; the order is kept by hand.
static_assert(std::size(Programs) == std::size(ProgramTable), "the page runs every program of the table");

} // namespace

int main() { RunWebPage(Programs, ProgramFactsOf(DefaultProgramName)); }
