// Between the emulated devices inside platform/pc/; neither programs nor backends use it.
#pragma once

#include <memory>

#include "platform/pc/observer.h"

// A device's state lives in one struct; its reset builds it afresh, so no field is forgotten.
// Works for atomics too, which cannot be assigned. Only while no other thread uses the state.
template <typename State>
void Rebuild(State& state)
{
    std::destroy_at(&state);
    std::construct_at(&state);
}

// The installed observer, read directly on the devices' hot paths (every port write).
extern PcObserver Observer;

void ResetVga();
void ResetBiosKeyboard();
void ResetKeyboardInterrupt();
void ResetConsole();
void ResetDos();
void ResetRandom();
void ResetObserver();
void LeaveGraphicsMode();
void ResetCpuSpeed();
// A key check: the emulated CPU's pass may wait here for its time (cpu_speed.h).
void PaceKeyCheck();
// Every wait of the emulated CPU on the host's clock: returns at ns or later, and the pass
// that waited is not slowed as well.
void WaitForHost(uint64_t ns);
// Ctrl-Break pending: "^C", a line end and the end of the process with code 255.
void CheckBreak();
// Pause: the hold begins; the emulated CPU stands still at its next BIOS read, console write,
// port read or write of the DAC's index. ResumePc ends it and tells whether it was on. Any thread.
void PausePc();
bool ResumePc();
// The emulated CPU's side: returns at once, or when the hold has ended, sleeping on the host's
// clock meanwhile (a virtual clock moves on, and its scripted keys come).
void HoldWhilePaused();
