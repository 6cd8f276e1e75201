/*
 * Quotes text for messages by walking it one UTF-8 character at a time: well-formed printable
 * characters are copied whole, the rest is escaped byte by byte. After a bad byte decoding resumes
 * at the very next one, so one stray byte does not swallow its neighbours.
 */
#include "platform/kit/outside_text.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character at the start of text, 0 if there is none.
size_t CharacterLength(std::string_view text, uint32_t& code)
{
    auto byte = [&](size_t i) { return uint8_t(text[i]); };
    // Needs at least one byte of text, as the lead is read before the size is checked.
    uint8_t lead = byte(0);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > text.size())
        return 0;
    // For C3 A9 the mask 1F leaves 3, and the next byte makes it E9.
    code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // The least code for each length refuses overlong forms: C0 80 decodes to 0, below 80 hex.
    constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string QuoteText(std::string_view text)
{
    std::string quoted = "'";
    size_t at = 0;
    while (at < text.size()) {
        // Counts bytes of text, not of output, where one escaped byte can take four characters.
        if (at >= QuotedExcerptBytes) {
            quoted += "...";
            break;
        }
        uint32_t code = 0;
        size_t length = CharacterLength(text.substr(at), code);
        if (length == 0 || code < 0x20 || (code >= 0x7F && code < 0xA0) || code == '\\') {
            uint8_t c = uint8_t(text[at]);
            constexpr char Hex[] = "0123456789abcdef";
            if (c == '\n')
                quoted += "\\n";
            else if (c == '\t')
                quoted += "\\t";
            else if (c == '\r')
                quoted += "\\r";
            else if (c == '\\')
                quoted += "\\\\";
            else
                quoted.append("\\x").append(1, Hex[c >> 4]).append(1, Hex[c & 15]);
            // A C1 control in UTF-8 is two bytes; each is shown.
            at += 1;
            continue;
        }
        quoted.append(text.substr(at, length));
        at += length;
    }
    return quoted + "'";
}
