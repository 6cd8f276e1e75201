// The BIOS keyboard: the data area at 0040h with LockFlags and the key buffer, the key service
// that programs read, and the keyboard interrupt that fills them from scan codes.
#pragma once

#include <cstdint>

// For programs ------------------------------------------------------------------------------

// Offsets into the BIOS data area at segment 0040h.
inline constexpr uint16_t LockFlagsOffset = 0x17;
inline constexpr uint16_t BufferHeadOffset = 0x1A;
inline constexpr uint16_t BufferTailOffset = 0x1C;

// LockFlags: bits 0 to 3 are the shift keys held, bits 4 to 7 the lock states.
inline constexpr uint8_t RightShiftBit = 0x01;
inline constexpr uint8_t LeftShiftBit = 0x02;
inline constexpr uint8_t CtrlBit = 0x04;
inline constexpr uint8_t AltBit = 0x08;
inline constexpr uint8_t ScrollLockBit = 0x10;
inline constexpr uint8_t NumLockBit = 0x20;
inline constexpr uint8_t CapsLockBit = 0x40;
inline constexpr uint8_t InsertBit = 0x80;

// A byte of the data area (offset taken modulo 256). Every read is a poll: the host's Poll runs
// first, which lets a virtual clock advance and scripted keys arrive.
uint8_t PeekBios(uint16_t offset);
// Writing LockFlags sets the lock states, and the host hears of it (the keyboard's lights).
void PokeBios(uint16_t offset, uint8_t value);

// True when NextKey holds a second code or the buffer holds a key. A poll, as PeekBios.
bool KeyWaiting();
// A held second code if there is one; else waits for a key and takes it: its character if not
// 0; 0 for an extended key, whose scan code it then holds; 3 for Ctrl-Break. A pending
// Ctrl-Break ends the process with code 255 here ("^C" on the console).
uint8_t NextKey();

// For backends ------------------------------------------------------------------------------

// The keyboard interrupt: one set 1 make (or break) code, extended for the E0h-prefixed keys.
// Updates the shift and lock states and puts the key's word into the buffer. Any one thread.
void KeyboardInterrupt(uint8_t scanCode, bool extended, bool released);
// A key word (scan code high, character low) into the buffer; dropped when it holds 15 keys.
void StoreKey(uint16_t word);
// Ctrl-Break: the break flag and an empty key word, as the BIOS break interrupt leaves them.
void RaiseBreak();
uint8_t ReadLockFlags();
void ToggleLockFlags(uint8_t bits);
void SetLockFlags(uint8_t flags);
void SetLockFlagBits(uint8_t bits, bool on);
// Whether the Pause key holds the PC: the emulated CPU stands still until the next key.
bool PcPaused();
