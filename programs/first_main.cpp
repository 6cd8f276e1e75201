#include "platform/launcher/launcher.h"
#include "programs/first.h"

int main(int argc, char** argv)
{
    RunPc(argc, argv,
          {"velorin1",
           "Centred outlines from a bouncing corner under a turning banded palette. Enter clears\n"
           "the picture, Space gives the corner new steps, Esc ends; Num Lock stops the palette,\n"
           "Scroll Lock the drawing. Program arguments are ignored."},
          RunFirstProgram);
}
