#include <iterator>

#include "platform/web/web.h"
#include "programs/first.h"
#include "programs/later.h"

namespace {

void RunSecond() { RunLaterProgram(Velorin2); }
void RunThird() { RunLaterProgram(Velorin3); }
void RunFourth() { RunLaterProgram(Velorin4); }

// The page's programs; the page runs the first when its query names none.
constexpr WebProgram Programs[] = {
    {"velorin1", false, false, RunFirstProgram},
    {"velorin2", true, true, RunSecond},
    {"velorin3", true, true, RunThird},
    {"velorin4", true, true, RunFourth},
};

} // namespace

int main() { RunWebPage(Programs); }
