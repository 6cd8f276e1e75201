#include "platform/launcher/launcher.h"
#include "programs/later.h"

#define VELORIN_TEXT(x) #x
#define VELORIN_NAME(n) "velorin" VELORIN_TEXT(n)

namespace {

const LaterVariant* const Variants[] = {&Velorin2, &Velorin3, &Velorin4};

void MainProcedure() { RunLaterProgram(*Variants[VELORIN_NUMBER - 2]); }

} // namespace

int main(int argc, char** argv)
{
    RunPc(argc, argv,
          {VELORIN_NAME(VELORIN_NUMBER),
           "Centred outlines from a bouncing corner under a flowing palette. Num Lock stops the\n"
           "palette, Scroll Lock the drawing; any other key ends. The argument ':)' selects the\n"
           "warm palette; any other leaves the picture black.",
           ":)", "the warm design"},
          MainProcedure);
}
