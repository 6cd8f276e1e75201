// The terminal's keyboard: the bytes a terminal sends for keys (characters, control
// characters, the usual escape sequences, and the kitty keyboard protocol's reports) decoded
// into PC keys: a set 1 make code, the modifiers held, and whether it went down, repeated,
// came up or (where the terminal tells no more) was struck. The replies to the queries the
// backend sends at start come out too. A small state machine: one byte in at a time.
#pragma once

#include <cstdint>

// The modifiers as the escape sequences number them (their parameter less one).
inline constexpr uint8_t KeyShift = 0x01;
inline constexpr uint8_t KeyAlt = 0x02;
inline constexpr uint8_t KeyCtrl = 0x04;

// Stroke: down and up at once, all a terminal without the kitty protocol tells of a key.
enum class KeyMotion : uint8_t { Stroke, Down, Repeat, Up };

enum class InputKind : uint8_t {
    Key,
    KeyboardProtocolReply, // CSI ? flags u: the terminal speaks the kitty keyboard protocol
    DeviceAttributesReply, // CSI ? ... c: the answer to the primary device attributes query
    CellSizeReply,         // CSI 6 ; height ; width t: a cell's size in pixels (CSI 16 t's answer)
};

struct TerminalInput {
    InputKind Kind = InputKind::Key;
    uint8_t Scan = 0;      // set 1 make code
    bool Extended = false; // E0h-prefixed
    uint8_t Modifiers = 0; // KeyShift | KeyAlt | KeyCtrl
    KeyMotion Motion = KeyMotion::Stroke;
    int CellWidth = 0;     // CellSizeReply: in pixels, as the terminal gave them
    int CellHeight = 0;
    bool operator==(const TerminalInput&) const = default;
};

// The bytes of a sequence under way. Reset is an assignment of KeyDecoder{}.
struct KeyDecoder {
    static constexpr int Capacity = 48;
    uint8_t Pending[Capacity] = {};
    int Length = 0;
    bool Overflowed = false; // a sequence too long to be a key: skipped to its end
    int Utf8Left = 0;        // continuation bytes of a character no PC key types
};

// Feeds one byte. True when it completed an input, which is then in out. Bytes that make no
// key (unknown sequences, characters beyond ASCII) are swallowed whole.
bool DecodeByte(KeyDecoder& decoder, uint8_t byte, TerminalInput& out);
// True while a lone Esc (or Esc and the start of a sequence) waits for what follows.
bool DecoderWaiting(const KeyDecoder& decoder);
// Nothing followed within the Esc timeout: a lone Esc is the Esc key, Esc [ and Esc O are Alt
// with '[' and 'O'; anything else pending is dropped. True when that gave an input.
bool DecodeTimeout(KeyDecoder& decoder, TerminalInput& out);
