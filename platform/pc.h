// The emulated PC as the programs see it: the VGA's ports and video memory, the BIOS data
// area and keyboard, DOS's command tail and exit, and the text console.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

inline constexpr uint16_t DacWriteIndexPort = 0x3C8;
inline constexpr uint16_t DacDataPort = 0x3C9;
inline constexpr uint16_t InputStatusPort = 0x3DA;
inline constexpr uint8_t RetraceBit = 0x08;

inline constexpr uint8_t GraphicsMode = 0x13;
inline constexpr uint16_t ColourTextMode = 0x03;

// Offsets into the BIOS data area at segment 0040h.
inline constexpr uint16_t LockFlagsOffset = 0x17;
inline constexpr uint16_t BufferHeadOffset = 0x1A;
inline constexpr uint16_t BufferTailOffset = 0x1C;

inline constexpr uint8_t ScrollLockBit = 0x10;
inline constexpr uint8_t NumLockBit = 0x20;
inline constexpr uint8_t CapsLockBit = 0x40;
inline constexpr uint8_t InsertBit = 0x80;

// The 64 KiB window at A000h. Shared with the presenting thread, hence atomic bytes; relaxed
// accesses compile to plain byte moves.
inline constexpr uint32_t VideoWindowSize = 0x10000;
extern std::atomic<uint8_t> VideoMemory[VideoWindowSize];

inline uint8_t PeekVideo(uint16_t offset) { return VideoMemory[offset].load(std::memory_order_relaxed); }
inline void PokeVideo(uint16_t offset, uint8_t value) { VideoMemory[offset].store(value, std::memory_order_relaxed); }

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

uint8_t PeekBios(uint16_t offset);
void PokeBios(uint16_t offset, uint8_t value);

// BIOS video function 00h for mode 13h: 320 x 200, 256 colours, all pixels 0.
void SetVideoMode(uint8_t mode);

bool KeyWaiting();
uint8_t NextKey();

void WaitMilliseconds(uint16_t milliseconds);
uint16_t RandomBelow(uint16_t bound);
void SeedFromClock();

struct ProgramArgumentsResult {
    int Count;
    std::string_view First;
};
ProgramArgumentsResult ProgramArguments();

void EnterTextMode(uint16_t mode);
extern uint8_t TextColour;
extern uint8_t StartAttribute;
extern uint16_t StartVideoMode;
void WriteText(std::string_view text);
void WriteLine(std::string_view text);

[[noreturn]] void ExitProgram(uint8_t code);

// What an executable tells the platform about itself, for --help and --version.
struct ProgramIdentity {
    const char* Name;
    const char* Summary;
};

// Starts the platform from the process's command line, then runs the program's main
// procedure, which ends through ExitProgram.
[[noreturn]] void RunPc(int argc, char** argv, const ProgramIdentity& identity, void (*mainProcedure)());
