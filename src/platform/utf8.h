#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8, the host's text, in one place: for names, for the output of host
// programs and for typed characters.
namespace kalventor::utf8 {

enum class Decoded {
    character,   // a whole character
    incomplete,  // the start of one whose remaining bytes have not come yet
    invalid      // no character: the first byte alone is to be dropped or kept
};

// Decodes one character at the start of `text` (not empty). `length` is how
// many bytes it took: 1 for an invalid byte. Overlong forms, surrogates and
// values beyond U+10FFFF are invalid.
Decoded decode(std::string_view text, char32_t& ch, std::size_t& length) noexcept;

// Appends the UTF-8 form of `ch`.
void append(std::string& out, char32_t ch);

}  // namespace kalventor::utf8
