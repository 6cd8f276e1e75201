// The boundary between the emulated PC and the backends that provide it on a host: a clock,
// the picture, the keyboard interrupt and the way out. Program logic never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/options.h"

inline constexpr uint64_t FramesPerSecond = 70;
inline constexpr uint64_t NsPerSecond = 1'000'000'000;
// The VGA's vertical retrace lasts two of the 449 lines of a 70 Hz frame.
inline constexpr uint64_t RetraceNs = 63'556;
// A presenter samples the picture this long after a retrace begins: the palette burst that a
// program sends at the start of the retrace is over by then, so the frame is whole.
inline constexpr uint64_t ScanOutDelayNs = 2'000'000;

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;
inline constexpr int FramePixels = ScreenWidth * ScreenHeight;
inline constexpr int DacBytes = 768;

inline uint64_t FrameStart(uint64_t frame) { return frame * NsPerSecond / FramesPerSecond; }
// The frame under way at ns: the last one whose (rounded down) start is not after ns.
inline uint64_t FrameAt(uint64_t ns) { return (FramesPerSecond * (ns + 1) - 1) / NsPerSecond; }

struct Host {
    uint64_t (*Now)();              // ns since the platform started
    void (*SleepUntil)(uint64_t ns);
    void (*Poll)();                 // every BIOS poll; a virtual clock charges it, may be null
    void (*EnterGraphics)();        // mode 13h is set: the picture becomes visible
    void (*LeaveGraphics)();        // back to text: the picture is gone before console text comes
    void (*Exit)(int code);         // must not return; the console is already given back
    void (*LocksWritten)(uint8_t flags); // the program wrote LockFlags; may be null
};
void InstallHost(const Host& host);
const Host& ActiveHost();

// Puts every emulated device back into its power-on state.
void ResetPc();

// For presenters: the frame buffer as it stands, and the DAC as of its last whole load (a
// burst in progress is never half shown). 6-bit components, red, green, blue per register.
void SnapshotPixels(uint8_t* pixels);
void SnapshotDac(uint8_t* dac);
inline uint8_t ExpandIntensity(uint8_t sixBits) { return uint8_t(((sixBits & 0x3F) << 2) | ((sixBits & 0x3F) >> 4)); }
bool GraphicsModeActive();

// The keyboard interrupt side of the BIOS. Scan codes are the PC's set 1 make codes;
// extended marks the keys that the PC prefixes with E0h.
void KeyboardInterrupt(uint8_t scanCode, bool extended, bool released);
void StoreKey(uint16_t word);       // into the BIOS buffer; dropped when full, as on the PC
void RaiseBreak();                  // Ctrl-Break
uint8_t ReadLockFlags();
void ToggleLockFlags(uint8_t bits);
void SetLockFlags(uint8_t flags);
void SetLockFlagBits(uint8_t bits, bool on);  // the shift states in bits 0 to 3

// The console's byte sink; tests replace it. Colour decides whether attributes become ANSI.
extern void (*ConsoleSink)(const char* bytes, size_t count);
extern bool ConsoleColour;
void DecideConsoleColour();         // from the environment and whether stdout is a terminal
void FinishConsole();               // leaves the terminal's own colours on

// The executable's name, for window titles and messages.
const char* ProgramName();

// Set by the platform before the main procedure runs.
void SetCommandTail(int argc, char** argv);
void SetSeed(bool fixed, uint64_t seed);

// The backends. Each returns false if it cannot start here (no display, say).
bool RunWindow(const PlatformOptions& options, void (*mainProcedure)());
bool RunHeadless(const PlatformOptions& options, void (*mainProcedure)());
