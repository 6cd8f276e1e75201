// Between the emulated devices inside platform/; neither programs nor backends use it.
#pragma once

#include <cstdint>

void ResetVga();
void ResetKeyboard();
void ResetConsole();
void LeaveGraphicsMode();
// Ctrl-Break pending: "^C", a line end and the end of the process with code 255.
void CheckBreak();
// The text mode last entered, as the BIOS would hold it.
extern uint16_t CurrentTextMode;

// Tests record what the emulated CPU sends to the ports.
using PortWriteRecorder = void (*)(uint16_t port, uint8_t value);
void SetPortWriteRecorder(PortWriteRecorder recorder);
