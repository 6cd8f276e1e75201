// The VGA adapter: mode 13h's frame buffer in video memory at A000h, the DAC's 256 colour
// registers behind ports 3C8h and 3C9h, and the retrace bit of port 3DAh. vga.cpp holds the
// port reference.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

// For programs ------------------------------------------------------------------------------

// Mode 13h: 320 x 200 pixels, one byte each, row after row from the top.
inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;
inline constexpr int FramePixels = ScreenWidth * ScreenHeight;
inline constexpr int16_t LastColumn = ScreenWidth - 1;
inline constexpr int16_t LastRow = ScreenHeight - 1;

inline constexpr uint16_t DacWriteIndexPort = 0x3C8;
inline constexpr uint16_t DacDataPort = 0x3C9;
inline constexpr uint16_t InputStatusPort = 0x3DA;
inline constexpr uint8_t RetraceBit = 0x08;

inline constexpr uint8_t GraphicsMode = 0x13;

// The 64 KiB window at A000h, shared with the presenting thread. It is held as 64-bit words so
// that a row can be worked on eight pixels at a time; every access, of a byte or of a word,
// is atomic and relaxed, which compiles to plain moves. (The compiler's atomic builtins on
// plain objects, as std::atomic_ref does; not every standard library here has that yet.) Byte
// offset k is in word k / 8, at bits 8 * (k % 8) (the PC's little-endian order).
inline constexpr uint32_t VideoWindowSize = 0x10000;
static_assert(std::endian::native == std::endian::little);
extern uint64_t VideoWords[VideoWindowSize / 8];

// The pixel at offset 0; offsets from it are the pixels' own. Access only as below.
inline uint8_t* VideoBytes() { return reinterpret_cast<uint8_t*>(VideoWords); }
inline uint8_t LoadRelaxed(const uint8_t* at) { return __atomic_load_n(at, __ATOMIC_RELAXED); }
inline void StoreRelaxed(uint8_t* at, uint8_t value) { __atomic_store_n(at, value, __ATOMIC_RELAXED); }
inline uint64_t LoadRelaxed(const uint64_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
inline void StoreRelaxed(uint64_t* word, uint64_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

inline uint8_t PeekVideo(uint16_t offset) { return LoadRelaxed(VideoBytes() + offset); }
inline void PokeVideo(uint16_t offset, uint8_t value) { StoreRelaxed(VideoBytes() + offset, value); }

// OUT: 3C8h selects a colour register, 3C9h writes its next component; other ports are ignored.
void PortOut(uint16_t port, uint8_t value);
// IN: 3DAh gives the retrace bit; other ports read FFh. A read of 3DAh that would give the
// same bit as the read before it sleeps on the host's clock until the bit changes, so a
// program's wait for the retrace costs no CPU (and moves a virtual clock on).
uint8_t PortIn(uint16_t port);

// BIOS video function 00h. Mode 13h clears the frame buffer and shows the picture; other modes
// are the console's (EnterTextMode).
void SetVideoMode(uint8_t mode);

// For backends ------------------------------------------------------------------------------

// The DAC's 256 registers: red, green, blue of 6 bits each.
inline constexpr int DacBytes = 768;

// The frame buffer's 64000 bytes as they stand.
void SnapshotPixels(uint8_t* pixels);
// Copies the DAC into dac when no load is half done and returns true; otherwise leaves dac as
// it was (the caller's last whole palette) and returns false. Any thread.
bool SnapshotDac(uint8_t* dac);
bool GraphicsModeActive();
// A 6-bit component as 8 bits, so that 0 stays 0 and 63 becomes 255.
inline uint8_t ExpandIntensity(uint8_t sixBits) { return uint8_t(((sixBits & 0x3F) << 2) | ((sixBits & 0x3F) >> 4)); }
