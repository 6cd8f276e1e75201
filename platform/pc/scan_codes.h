// PC keyboard scan codes (set 1 make codes) that the platform names outside its tables of keys.
// Extended keys are the ones the keyboard prefixes with E0h; their code is given without it.
#pragma once

#include <cstdint>

inline constexpr uint8_t EscCode = 0x01;
inline constexpr uint8_t SixCode = 0x07;          // the 6 of the top row
inline constexpr uint8_t MinusCode = 0x0C;
inline constexpr uint8_t BackspaceCode = 0x0E;
inline constexpr uint8_t TabCode = 0x0F;
inline constexpr uint8_t RightBracketCode = 0x1B;
inline constexpr uint8_t EnterCode = 0x1C;        // E0h-prefixed: keypad Enter
inline constexpr uint8_t CtrlCode = 0x1D;         // E0h-prefixed: right Ctrl
inline constexpr uint8_t SemicolonCode = 0x27;
inline constexpr uint8_t LeftShiftCode = 0x2A;
inline constexpr uint8_t BackslashCode = 0x2B;
inline constexpr uint8_t ZCode = 0x2C;
inline constexpr uint8_t RightShiftCode = 0x36;
inline constexpr uint8_t AltCode = 0x38;          // E0h-prefixed: right Alt
inline constexpr uint8_t SpaceCode = 0x39;
inline constexpr uint8_t CapsLockCode = 0x3A;
inline constexpr uint8_t F1Code = 0x3B;           // F2 to F10 follow it
inline constexpr uint8_t F2Code = 0x3C;
inline constexpr uint8_t F3Code = 0x3D;
inline constexpr uint8_t F4Code = 0x3E;
inline constexpr uint8_t F5Code = 0x3F;
inline constexpr uint8_t F6Code = 0x40;
inline constexpr uint8_t F7Code = 0x41;
inline constexpr uint8_t F8Code = 0x42;
inline constexpr uint8_t F9Code = 0x43;
inline constexpr uint8_t F10Code = 0x44;
inline constexpr uint8_t NumLockCode = 0x45;
inline constexpr uint8_t ScrollLockCode = 0x46;
inline constexpr uint8_t PauseCode = 0x46;        // E0h-prefixed: what Pause sends with Ctrl held
// The gray keys are E0h-prefixed; without the prefix these are the keypad's keys in their places.
inline constexpr uint8_t HomeCode = 0x47;
inline constexpr uint8_t UpCode = 0x48;
inline constexpr uint8_t PageUpCode = 0x49;
inline constexpr uint8_t LeftCode = 0x4B;
inline constexpr uint8_t RightCode = 0x4D;
inline constexpr uint8_t EndCode = 0x4F;
inline constexpr uint8_t DownCode = 0x50;
inline constexpr uint8_t PageDownCode = 0x51;
inline constexpr uint8_t InsertCode = 0x52;       // E0h-prefixed: the gray Insert; else keypad 0
inline constexpr uint8_t DeleteCode = 0x53;       // E0h-prefixed: the gray Delete; else keypad .
inline constexpr uint8_t F11Code = 0x57;
inline constexpr uint8_t F12Code = 0x58;
inline constexpr uint8_t ReleaseBit = 0x80;       // set in a break code
