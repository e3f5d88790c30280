#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Code page 437 text as the host sees it (UTF-8), for names and for the text
// that crosses to host programs. Every byte 32-255 has exactly one glyph, so a
// name survives the round trip unchanged.
namespace kalventor::dos {

// A DOS name (bytes 32-255) as the UTF-8 name of a host file.
std::string nameToHost(std::string_view dosName);
// The DOS name of a host file; nullopt when the host name is not UTF-8 or
// uses a character outside bytes 32-255 of the code page, i.e. a name that no
// DOS program could type.
std::optional<std::string> nameFromHost(std::string_view hostName);

// Text for a host program: bytes 0-31 and 127 stay the controls they are,
// every other byte becomes its glyph in UTF-8.
std::string textToUtf8(std::string_view text);
// Output of a host program: ASCII stays, a UTF-8 character with a glyph in
// 128-255 becomes that byte, any other character '?'. Bytes that are not UTF-8
// are kept as they are: they are most likely code page 437 already.
// `pending` carries an incomplete sequence from one chunk to the next.
std::string textFromUtf8(std::string_view chunk, std::string& pending);

}  // namespace kalventor::dos
