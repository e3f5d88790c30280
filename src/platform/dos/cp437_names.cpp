#include "platform/dos/cp437_names.h"

#include <array>

#include "platform/cp437.h"

namespace kalventor::dos {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The byte 127-255 whose glyph is `c`: the only bytes beyond ASCII that a
// name or a program's output may hold.
std::optional<std::uint8_t> highByteOf(char32_t c) noexcept {
    const auto code = cp437::codeOfGlyph(c);
    if (code && *code >= 127) return code;
    return std::nullopt;
}

enum class Decoded { character, incomplete, invalid };

// Decodes one UTF-8 character at the start of `text`; `length` is how many
// bytes it took (1 for an invalid byte).
Decoded decodeUtf8(std::string_view text, char32_t& c, std::size_t& length) noexcept {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    length = 1;
    if (lead < 0x80) {
        c = lead;
        return Decoded::character;
    }
    std::size_t need;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        need = 2, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 3, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return Decoded::invalid;
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= text.size()) return Decoded::incomplete;
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return Decoded::invalid;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return Decoded::invalid;
    length = need;
    return Decoded::character;
}

}  // namespace

std::string nameToHost(std::string_view dosName) {
    std::string out;
    for (const char ch : dosName) appendUtf8(out, cp437::toUnicode(static_cast<std::uint8_t>(ch)));
    return out;
}

std::optional<std::string> nameFromHost(std::string_view hostName) {
    std::string out;
    while (!hostName.empty()) {
        char32_t c;
        std::size_t length;
        if (decodeUtf8(hostName, c, length) != Decoded::character) return std::nullopt;
        hostName.remove_prefix(length);
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else if (const auto byte = highByteOf(c)) {
            out += static_cast<char>(*byte);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string textToUtf8(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto code = static_cast<std::uint8_t>(ch);
        appendUtf8(out, code < 128 ? char32_t{code} : cp437::toUnicode(code));
    }
    return out;
}

std::string textFromUtf8(std::string_view chunk, std::string& pending) {
    std::string text = pending + std::string(chunk);
    pending.clear();
    std::string out;
    std::string_view rest = text;
    while (!rest.empty()) {
        char32_t c;
        std::size_t length;
        switch (decodeUtf8(rest, c, length)) {
        case Decoded::incomplete:
            pending = std::string(rest);
            return out;
        case Decoded::invalid:
            out += rest[0];
            break;
        case Decoded::character:
            if (c < 128) {
                out += static_cast<char>(c);
            } else if (const auto byte = highByteOf(c)) {
                out += static_cast<char>(*byte);
            } else {
                out += '?';
            }
            break;
        }
        rest.remove_prefix(length);
    }
    return out;
}

}  // namespace kalventor::dos
