// The terminal's key decoder: whatever bytes a terminal sends, the decoder stays within its
// buffer, every input it gives is a PC key (or a query's reply), and the Esc timeout brings it
// back to a clean state: a plain 'a' then decodes as 'a', and what follows as from a new decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

void CheckInput(const TerminalInput& input)
{
    switch (input.Kind) {
    case InputKind::Key:
        Check(input.Scan > 0 && input.Scan < 0x80);
        Check((input.Modifiers & ~(KeyShift | KeyAlt | KeyCtrl)) == 0);
        Check(input.Motion <= KeyMotion::Up);
        break;
    case InputKind::KeyboardProtocolReply:
    case InputKind::DeviceAttributesReply:
        Check(input == TerminalInput{input.Kind});
        break;
    case InputKind::CellSizeReply: {
        // The numbers as the terminal gave them, within what the parser keeps of a number;
        // the layout decides what is believable.
        Check(input.CellWidth >= 0 && input.CellWidth <= 1'000'009);
        Check(input.CellHeight >= 0 && input.CellHeight <= 1'000'009);
        TerminalInput rest = input;
        rest.CellWidth = rest.CellHeight = 0;
        Check(rest == TerminalInput{InputKind::CellSizeReply});
        break;
    }
    default:
        Check(false);
    }
}

void CheckState(const KeyDecoder& decoder)
{
    Check(decoder.Length >= 0 && decoder.Length <= KeyDecoder::Capacity);
    Check(decoder.Utf8Left >= 0 && decoder.Utf8Left <= 3);
    Check(!decoder.Overflowed || decoder.Length == KeyDecoder::Capacity);
    Check(DecoderWaiting(decoder) == (decoder.Length > 0));
}

std::vector<TerminalInput> Feed(KeyDecoder& decoder, const uint8_t* data, size_t size)
{
    std::vector<TerminalInput> inputs;
    for (size_t i = 0; i < size; ++i) {
        TerminalInput input;
        if (DecodeByte(decoder, data[i], input)) {
            CheckInput(input);
            inputs.push_back(input);
        }
        CheckState(decoder);
    }
    return inputs;
}

// As the backend does when nothing follows within the Esc timeout.
void TimeOut(KeyDecoder& decoder)
{
    if (!DecoderWaiting(decoder))
        return;
    TerminalInput input;
    if (DecodeTimeout(decoder, input))
        CheckInput(input);
    CheckState(decoder);
    Check(!DecoderWaiting(decoder));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KeyDecoder decoder;
    Feed(decoder, data, size);
    TimeOut(decoder);

    const uint8_t a = 'a';
    std::vector<TerminalInput> plain = Feed(decoder, &a, 1);
    TerminalInput keyA;
    keyA.Scan = 0x1E;
    Check(plain.size() == 1 && plain[0] == keyA);
    Check(decoder.Length == 0 && decoder.Utf8Left == 0 && !decoder.Overflowed);

    KeyDecoder fresh;
    Check(Feed(decoder, data, size) == Feed(fresh, data, size));
    return 0;
}
