/*
 * Translates between code page 437 bytes and UTF-8, with one pair of functions for file names and
 * one for program text. Names are strict: a host name with one character that has no byte is
 * refused whole, so that no two host names are blurred into one by a substitute. Text is lenient
 * and gets a '?' instead. Only textFromUtf8 carries anything from call to call, in the caller's
 * `pending`.
 */
#include "platform/dos/cp437_names.h"

#include <array>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kalventor::dos {

namespace {

// The byte 127-255 whose glyph is `c`: the only bytes beyond ASCII that a
// name or a program's output may hold.
std::optional<std::uint8_t> highByteOf(char32_t c) noexcept {
    const auto code = cp437::codeOfGlyph(c);
    // A glyph whose code is below 32 is refused, since that byte would act as a control.
    if (code && *code >= 127) return code;
    return std::nullopt;
}

}  // namespace

std::string nameToHost(std::string_view dosName) {
    std::string out;
    for (const char ch : dosName) utf8::append(out, cp437::toUnicode(static_cast<std::uint8_t>(ch)));
    return out;
}

std::optional<std::string> nameFromHost(std::string_view hostName) {
    std::string out;
    while (!hostName.empty()) {
        char32_t c;
        std::size_t length;
        if (utf8::decode(hostName, c, length) != utf8::Decoded::character) return std::nullopt;
        hostName.remove_prefix(length);
        // 127 is left out here: as a byte it stands for a glyph, not for the control character.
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
        utf8::append(out, code < 128 ? char32_t{code} : cp437::toUnicode(code));
    }
    return out;
}

std::string textFromUtf8(std::string_view chunk, std::string& pending) {
    // Bytes left from the last chunk go in front: C3 alone yields nothing and waits, then A9
    // completes it and byte 130 comes out.
    std::string text = pending + std::string(chunk);
    pending.clear();
    std::string out;
    std::string_view rest = text;
    while (!rest.empty()) {
        char32_t c;
        std::size_t length;
        switch (utf8::decode(rest, c, length)) {
        case utf8::Decoded::incomplete:
            pending = std::string(rest);
            return out;
        case utf8::Decoded::invalid:
            out += rest[0];
            break;
        case utf8::Decoded::character:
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
