#include "platform/dos/cp437_names.h"

#include <array>

namespace kalventor::dos {

namespace {

// Glyphs of the control codes 0-31 (0 has none and stays 0).
constexpr std::array<char32_t, 32> lowGlyphs{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Glyphs of 128-255, sixteen to a line.
constexpr std::array<char32_t, 128> highGlyphs{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char32_t house = 0x2302;  // the glyph of 127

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

// The byte 128-255 whose glyph is `c`, or 0.
std::uint8_t highByteOf(char32_t c) noexcept {
    for (std::size_t i = 0; i < highGlyphs.size(); ++i)
        if (highGlyphs[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    return 0;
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

char32_t glyphOf(std::uint8_t code) noexcept {
    if (code < 32) return lowGlyphs[code];
    if (code == 127) return house;
    if (code < 128) return code;
    return highGlyphs[code - 128];
}

std::string nameToHost(std::string_view dosName) {
    std::string out;
    for (const char ch : dosName) appendUtf8(out, glyphOf(static_cast<std::uint8_t>(ch)));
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
        } else if (c == house) {
            out += '\x7F';
        } else if (const auto byte = highByteOf(c); byte != 0) {
            out += static_cast<char>(byte);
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
        appendUtf8(out, code < 128 ? char32_t{code} : glyphOf(code));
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
            } else if (c == house) {
                out += '\x7F';
            } else if (const auto byte = highByteOf(c); byte != 0) {
                out += static_cast<char>(byte);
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
