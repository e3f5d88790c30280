/*
 * Converts between UTF-8 bytes and code points, one character per call and with no state kept
 * between calls.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace kalventor::utf8 {

Decoded decode(std::string_view text, char32_t& ch, std::size_t& length) noexcept {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    length = 1;
    if (lead < 0x80) {
        ch = lead;
        return Decoded::character;
    }
    std::size_t need;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        need = 2, ch = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 3, ch = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 4, ch = lead & 0x07, least = 0x10000;
    } else {
        return Decoded::invalid;
    }
    // Each further byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
    for (std::size_t i = 1; i < need; ++i) {
        // Reached only when the bytes so far fit, so E2 82 alone is incomplete but E2 41 is
        // invalid; both leave length at 1.
        if (i >= text.size()) return Decoded::incomplete;
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return Decoded::invalid;
        ch = (ch << 6) | (next & 0x3F);
    }
    // The value must need as many bytes as it took: C0 80 gives 0, which is below 0x80.
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return Decoded::invalid;
    length = need;
    return Decoded::character;
}

// The ranges pick the shortest form, the only one decode accepts: U+00E9 becomes C3 A9.
void append(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

}  // namespace kalventor::utf8
