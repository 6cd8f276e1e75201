#include "platform/terminal/key_decoder.h"

#include <iterator>

#include "platform/pc/keyboard_layout.h"
#include "platform/pc/scan_codes.h"

namespace {

constexpr uint8_t Esc = 0x1B;

struct CodeKey {
    unsigned Code;
    uint8_t Scan;
    bool Extended;
};

// CSI n ~, as xterm and most others send them; 1 and 4 are the VT220's Find and Select.
constexpr CodeKey TildeKeys[] = {
    {1, 0x47, true},  {2, 0x52, true},  {3, 0x53, true},  {4, 0x4F, true},  {5, 0x49, true},
    {6, 0x51, true},  {7, 0x47, true},  {8, 0x4F, true},  {11, 0x3B, false}, {12, 0x3C, false},
    {13, 0x3D, false}, {14, 0x3E, false}, {15, 0x3F, false}, {17, 0x40, false}, {18, 0x41, false},
    {19, 0x42, false}, {20, 0x43, false}, {21, 0x44, false}, {23, 0x57, false}, {24, 0x58, false},
};

// The final letter of CSI 1;m X and SS3 X: cursor keys, Home, End, the keypad's middle, F1-F4.
constexpr CodeKey LetterKeys[] = {
    {'A', 0x48, true},  {'B', 0x50, true},  {'C', 0x4D, true},  {'D', 0x4B, true},  {'H', 0x47, true},
    {'F', 0x4F, true},  {'E', 0x4C, false}, {'P', 0x3B, false}, {'Q', 0x3C, false}, {'R', 0x3D, false},
    {'S', 0x3E, false},
};

// The kitty protocol's codes of keys that type no character.
constexpr CodeKey KittyKeys[] = {
    {9, TabCode, false},        {13, EnterCode, false},     {27, EscCode, false},     {127, BackspaceCode, false},
    {57358, CapsLockCode, false}, {57359, ScrollLockCode, false}, {57360, NumLockCode, false},
    {57362, PauseCode, true},
    // The keypad: digits 0-9, then . / * - + Enter, then its cursor keys.
    {57399, 0x52, false}, {57400, 0x4F, false}, {57401, 0x50, false}, {57402, 0x51, false}, {57403, 0x4B, false},
    {57404, 0x4C, false}, {57405, 0x4D, false}, {57406, 0x47, false}, {57407, 0x48, false}, {57408, 0x49, false},
    {57409, 0x53, false}, {57410, 0x35, true},  {57411, 0x37, false}, {57412, 0x4A, false}, {57413, 0x4E, false},
    {57414, EnterCode, true},
    {57417, 0x4B, false}, {57418, 0x4D, false}, {57419, 0x48, false}, {57420, 0x50, false}, {57421, 0x49, false},
    {57422, 0x51, false}, {57423, 0x47, false}, {57424, 0x4F, false}, {57425, 0x52, false}, {57426, 0x53, false},
    {57427, 0x4C, false},
};

const CodeKey* FindKey(const CodeKey* begin, const CodeKey* end, unsigned code)
{
    for (const CodeKey* key = begin; key != end; ++key)
        if (key->Code == code)
            return key;
    return nullptr;
}

TerminalInput KeyInput(uint8_t scan, bool extended, uint8_t modifiers, KeyMotion motion = KeyMotion::Stroke)
{
    TerminalInput input;
    input.Scan = scan;
    input.Extended = extended;
    input.Modifiers = modifiers;
    input.Motion = motion;
    return input;
}

// A byte of its own: a character, or a control character as Ctrl with its key.
bool DecodeSingle(uint8_t byte, uint8_t modifiers, TerminalInput& out)
{
    uint8_t scan = 0;
    bool shifted = false;
    switch (byte) {
    case '\r': out = KeyInput(EnterCode, false, modifiers); return true;
    case '\n': out = KeyInput(EnterCode, false, modifiers | KeyCtrl); return true;
    case '\t': out = KeyInput(TabCode, false, modifiers); return true;
    case 0x08:
    case 0x7F: out = KeyInput(BackspaceCode, false, modifiers); return true;
    case 0x00: out = KeyInput(SpaceCode, false, modifiers | KeyCtrl); return true;
    case 0x1C: out = KeyInput(BackslashCode, false, modifiers | KeyCtrl); return true;
    case 0x1D: out = KeyInput(RightBracketCode, false, modifiers | KeyCtrl); return true;
    case 0x1E: out = KeyInput(SixCode, false, modifiers | KeyCtrl); return true; // Ctrl+^
    case 0x1F: out = KeyInput(MinusCode, false, modifiers | KeyCtrl); return true; // Ctrl+_
    default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        CharacterKey(char('a' + byte - 1), scan, shifted);
        out = KeyInput(scan, false, modifiers | KeyCtrl);
        return true;
    }
    if (byte < 0x80 && CharacterKey(char(byte), scan, shifted)) {
        out = KeyInput(scan, false, modifiers | (shifted ? KeyShift : 0));
        return true;
    }
    return false;
}

// The parameters of a CSI sequence: fields split by ';', each with subfields split by ':'.
struct CsiParameters {
    unsigned Values[4][3] = {};
    bool Given[4][3] = {};
};

CsiParameters ParseParameters(const uint8_t* text, int length)
{
    CsiParameters parameters;
    int field = 0;
    int sub = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c == ';') {
            field = field < 3 ? field + 1 : 3;
            sub = 0;
        } else if (c == ':') {
            sub = sub < 2 ? sub + 1 : 2;
        } else if (c >= '0' && c <= '9') {
            unsigned& value = parameters.Values[field][sub];
            value = value > 100'000 ? value : value * 10 + unsigned(c - '0');
            parameters.Given[field][sub] = true;
        }
    }
    return parameters;
}

// The modifiers and motion of the second field: "m" or "m:event", 1 and press when absent.
void ModifiersAndMotion(const CsiParameters& parameters, uint8_t& modifiers, KeyMotion& motion)
{
    unsigned mask = parameters.Given[1][0] && parameters.Values[1][0] > 0 ? parameters.Values[1][0] - 1 : 0;
    // Super, Hyper, Meta and the lock states have no place on the PC's keys.
    modifiers = uint8_t(mask & (KeyShift | KeyAlt | KeyCtrl));
    motion = KeyMotion::Stroke;
    if (parameters.Given[1][1]) {
        unsigned event = parameters.Values[1][1];
        motion = event == 2 ? KeyMotion::Repeat : event == 3 ? KeyMotion::Up : KeyMotion::Down;
    }
}

// A kitty report of a key by its code: a character's code is its key's unshifted character.
bool DecodeKittyCode(unsigned code, uint8_t modifiers, KeyMotion motion, TerminalInput& out)
{
    if (const CodeKey* key = FindKey(std::begin(KittyKeys), std::end(KittyKeys), code)) {
        out = KeyInput(key->Scan, key->Extended, modifiers, motion);
        return true;
    }
    uint8_t scan = 0;
    bool shifted = false;
    if (code >= 'A' && code <= 'Z')
        code += 'a' - 'A', modifiers |= KeyShift;
    if (code < 0x80 && code >= 0x20 && CharacterKey(char(code), scan, shifted)) {
        out = KeyInput(scan, false, modifiers | (shifted ? KeyShift : 0), motion);
        return true;
    }
    return false;
}

// Esc [ ... final: the parameters are Pending[2 .. Length - 2], the final byte the last.
bool DecodeCsi(const KeyDecoder& decoder, TerminalInput& out)
{
    const uint8_t* body = decoder.Pending + 2;
    int length = decoder.Length - 3;
    uint8_t final = decoder.Pending[decoder.Length - 1];
    if (length >= 1 && body[0] == '[') {
        // The Linux console's F1 to F5: Esc [ [ A to E.
        if (length == 1 && final >= 'A' && final <= 'E') {
            out = KeyInput(uint8_t(F1Code + final - 'A'), false, 0);
            return true;
        }
        return false;
    }
    if (length >= 1 && body[0] == '?') {
        if (final == 'u') {
            out = TerminalInput{InputKind::KeyboardProtocolReply};
            return true;
        }
        if (final == 'c') {
            out = TerminalInput{InputKind::DeviceAttributesReply};
            return true;
        }
        return false;
    }
    for (int i = 0; i < length; ++i)
        if (!((body[i] >= '0' && body[i] <= '9') || body[i] == ';' || body[i] == ':'))
            return false; // private markers, intermediates: nothing of a key's
    CsiParameters parameters = ParseParameters(body, length);
    uint8_t modifiers = 0;
    KeyMotion motion = KeyMotion::Stroke;
    ModifiersAndMotion(parameters, modifiers, motion);
    if (final == 't') {
        if (parameters.Values[0][0] != 6 || !parameters.Given[1][0] || !parameters.Given[2][0])
            return false;
        out = TerminalInput{InputKind::CellSizeReply};
        out.CellHeight = int(parameters.Values[1][0]);
        out.CellWidth = int(parameters.Values[2][0]);
        return true;
    }
    if (final == 'u')
        return DecodeKittyCode(parameters.Values[0][0], modifiers, motion, out);
    if (final == '~') {
        const CodeKey* key = FindKey(std::begin(TildeKeys), std::end(TildeKeys), parameters.Values[0][0]);
        if (!key)
            return false;
        out = KeyInput(key->Scan, key->Extended, modifiers, motion);
        return true;
    }
    if (final == 'Z') {
        out = KeyInput(TabCode, false, modifiers | KeyShift, motion);
        return true;
    }
    if (const CodeKey* key = FindKey(std::begin(LetterKeys), std::end(LetterKeys), final)) {
        out = KeyInput(key->Scan, key->Extended, modifiers, motion);
        return true;
    }
    return false;
}

bool DecodeSs3(uint8_t final, TerminalInput& out)
{
    const CodeKey* key = FindKey(std::begin(LetterKeys), std::end(LetterKeys), final);
    if (!key)
        return false;
    out = KeyInput(key->Scan, key->Extended, 0);
    return true;
}

} // namespace

bool DecodeByte(KeyDecoder& decoder, uint8_t byte, TerminalInput& out)
{
    if (decoder.Utf8Left > 0) {
        if ((byte & 0xC0) == 0x80) {
            --decoder.Utf8Left;
            return false;
        }
        decoder.Utf8Left = 0;
    }
    if (decoder.Length == 0) {
        if (byte == Esc) {
            decoder.Pending[decoder.Length++] = byte;
            return false;
        }
        if (byte >= 0xC0) {
            decoder.Utf8Left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
            return false;
        }
        return DecodeSingle(byte, 0, out);
    }
    if (decoder.Length == 1) {
        if (byte == '[' || byte == 'O') {
            decoder.Pending[decoder.Length++] = byte;
            return false;
        }
        if (byte == Esc) {
            // The first Esc was the key; the second may begin a sequence.
            out = KeyInput(EscCode, false, 0);
            return true;
        }
        decoder = KeyDecoder{};
        if (byte >= 0x80)
            return DecodeByte(decoder, byte, out);
        return DecodeSingle(byte, KeyAlt, out);
    }
    if (decoder.Pending[1] == 'O') {
        decoder = KeyDecoder{};
        return DecodeSs3(byte, out);
    }
    // A CSI sequence: parameter and intermediate bytes up to a final byte from 40h to 7Eh.
    // Anything else breaks it off; the byte then stands on its own.
    if (byte < 0x20 || byte > 0x7E) {
        decoder = KeyDecoder{};
        return DecodeByte(decoder, byte, out);
    }
    // "Esc [ [" is the Linux console's prefix for F1 to F5, whose final byte is a letter.
    bool linuxPrefix = decoder.Length == 2 && byte == '[';
    if (decoder.Length < KeyDecoder::Capacity)
        decoder.Pending[decoder.Length++] = byte;
    else
        decoder.Overflowed = true;
    if (byte < 0x40 || linuxPrefix)
        return false;
    bool decoded = !decoder.Overflowed && DecodeCsi(decoder, out);
    decoder = KeyDecoder{};
    return decoded;
}

bool DecoderWaiting(const KeyDecoder& decoder) { return decoder.Length > 0; }

bool DecodeTimeout(KeyDecoder& decoder, TerminalInput& out)
{
    int length = decoder.Length;
    uint8_t second = length > 1 ? decoder.Pending[1] : 0;
    decoder = KeyDecoder{};
    if (length == 1) {
        out = KeyInput(EscCode, false, 0);
        return true;
    }
    if (length == 2)
        return DecodeSingle(second, KeyAlt, out);
    return false;
}
