/*
 * Builds each later program from one source: VELORIN_NUMBER, 2 to 4, picks both the facts and the
 * variant.
 */
#include "platform/launcher/launcher.h"
#include "programs/later.h"
#include "programs/program_facts.h"

// The second macro lets VELORIN_NUMBER expand before # quotes it: 3 gives "velorin3".
#define VELORIN_TEXT(x) #x
#define VELORIN_NAME(n) "velorin" VELORIN_TEXT(n)

namespace {

const LaterVariant* const Variants[] = {&Velorin2, &Velorin3, &Velorin4};

void MainProcedure() { RunLaterProgram(*Variants[VELORIN_NUMBER - 2]); }

} // namespace

int main(int argc, char** argv) { RunPc(argc, argv, ProgramFactsOf(VELORIN_NAME(VELORIN_NUMBER)), MainProcedure); }
