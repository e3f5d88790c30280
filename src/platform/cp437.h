#pragma once

#include <cstdint>
#include <optional>

// Code page 437: the glyph of every byte, for the screen, for names on the
// host and for text that crosses to host programs.
namespace kalventor::cp437 {

// The glyph of a screen byte: every code is a picture, the controls too
// (1 is U+263A, 127 U+2302); 0 shows as a blank.
char32_t toUnicode(std::uint8_t code) noexcept;

// The one code whose glyph this is exactly (0 has none): a round trip that
// never turns two characters into the same byte, as names need.
std::optional<std::uint8_t> codeOfGlyph(char32_t ch) noexcept;

// The code whose glyph this is, for text that comes from the host (typed
// characters, UTF-8 names). A few look-alikes map too (Greek small beta to
// code 225). nullopt where code page 437 has no such character.
std::optional<std::uint8_t> fromUnicode(char32_t ch) noexcept;

// A printable ASCII stand-in for a terminal that cannot show the glyph:
// box drawing as + - | =, shades as # and :, letters without their accents.
char asciiStandIn(std::uint8_t code) noexcept;

}  // namespace kalventor::cp437
