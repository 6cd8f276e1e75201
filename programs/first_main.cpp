/*
 * Hands the launcher velorin1's row of facts and its main procedure.
 */
#include "platform/launcher/launcher.h"
#include "programs/first.h"
#include "programs/program_facts.h"

int main(int argc, char** argv) { RunPc(argc, argv, ProgramFactsOf("velorin1"), RunFirstProgram); }
