// PC keyboard scan codes (set 1 make codes) that more than one part of the platform names.
// Extended keys are the ones the keyboard prefixes with E0h; their code is given without it.
#pragma once

#include <cstdint>

inline constexpr uint8_t EscCode = 0x01;
inline constexpr uint8_t EnterCode = 0x1C;        // E0h-prefixed: keypad Enter
inline constexpr uint8_t CtrlCode = 0x1D;         // E0h-prefixed: right Ctrl
inline constexpr uint8_t LeftShiftCode = 0x2A;
inline constexpr uint8_t RightShiftCode = 0x36;
inline constexpr uint8_t AltCode = 0x38;          // E0h-prefixed: right Alt
inline constexpr uint8_t CapsLockCode = 0x3A;
inline constexpr uint8_t NumLockCode = 0x45;
inline constexpr uint8_t ScrollLockCode = 0x46;
inline constexpr uint8_t PauseCode = 0x46;        // E0h-prefixed: what Pause sends with Ctrl held
inline constexpr uint8_t InsertCode = 0x52;       // E0h-prefixed: the gray Insert; else keypad 0
inline constexpr uint8_t ReleaseBit = 0x80;       // set in a break code
