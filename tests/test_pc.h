// The emulated PC on a virtual clock, for tests of the logic: port writes recorded, the
// retrace simulated, keys scripted, the console captured and ExitProgram caught.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/host.h"
#include "platform/pc/machine.h"
#include "platform/pc/observer.h"
#include "platform/pc/pc.h"

struct ProgramExit {
    int Code;
};

struct PortWrite {
    uint16_t Port;
    uint8_t Value;
    uint64_t Time;
    bool operator==(const PortWrite&) const = default;
};

struct TestPc {
    uint64_t Now = 0;
    uint64_t PollCost = 1'000;      // virtual ns charged per BIOS poll
    uint64_t Polls = 0;
    std::vector<PortWrite> Writes;  // only while RecordPorts
    bool RecordPorts = false;
    std::vector<uint64_t> Sleeps;   // the durations of every SleepUntil
    std::string Output;             // console bytes
    bool Graphics = false;
    int GraphicsEntered = 0;
    int GraphicsLeft = 0;
    std::function<void(uint64_t poll)> OnPoll; // the keyboard interrupt's chance to act
};
extern TestPc Pc;

// Powers the PC on afresh and installs the test host.
void StartTestPc();
// Sets the command line as a shell would pass it.
void SetArguments(std::vector<std::string> arguments);
// Runs a main procedure until it exits; returns the exit code. A run that does not end
// within maxPolls BIOS polls fails the test.
int RunToExit(void (*mainProcedure)(), uint64_t maxPolls = 50'000'000);

// A program's main procedure in its three parts, so that a test can act between passes.
struct ProgramParts {
    void (*Start)();
    bool (*Pass)(); // one pass; true when it has ended the main loop
    void (*End)();  // the shut-down, which exits
};
// Runs the parts as the main procedure does: the start-up, passes until one ends the loop,
// the shut-down. beforePass(n) runs before pass n (from 0), between the passes the program
// makes. Returns the exit code; a run of more than maxPasses passes fails the test.
int RunPassByPass(const ProgramParts& program, const std::function<void(int pass)>& beforePass,
                  int maxPasses = 1'000'000);

// Typing as the keyboard interrupt does it.
void TypeKey(uint16_t word);
void TypeCharacter(char c);

// Recorded writes of the DAC's index: one per palette load.
int PaletteLoads();

// The frame buffer as it stands, and the DAC as of its last whole load.
uint8_t Pixel(int x, int y);
std::vector<uint8_t> Dac();

// What a colour console writes for a cleared text screen on a terminal of rows rows (25 where
// its size is unknown, as on the test PC): the lines on it scrolled into the scrollback, the
// cursor at the top.
std::string ClearedScreen(int rows = 25);
