// The one observation point on the emulated PC: what the emulated CPU does, seen from outside
// without changing it. Tests record the port writes through it; the launcher wires the run
// statistics to it. The devices call it and do not know who listens.
#pragma once

#include <cstdint>

struct PcObserver {
    // Every OUT of the emulated CPU, before the device acts on it. May be null.
    void (*PortWritten)(uint16_t port, uint8_t value);
    // ExitProgram, after the console is given back and before the host ends the process.
    // May be null.
    void (*ProgramExiting)(uint8_t code);
};

// Copies observer in; an observer of nulls (the power-on state) listens to nothing.
void InstallObserver(const PcObserver& observer);
const PcObserver& ActiveObserver();
