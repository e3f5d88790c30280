/*
 * Copies a text byte by byte, so the result grows where a control code becomes four characters or
 * a code page 437 byte becomes a UTF-8 sequence.
 */
#include "host_text.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kalventor {

std::string hostText(std::string_view text, HighBytes high) {
    std::string shown;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else if (byte < 0x80 || high == HighBytes::utf8) {
            // Multi-byte UTF-8 sequences pass through unchanged.
            shown += ch;
        } else {
            utf8::append(shown, cp437::toUnicode(byte));
        }
    }
    return shown;
}

}  // namespace kalventor
