/*
 * Checks the mapping between code page 437 and Unicode in both directions, and the ASCII
 * substitutes for its glyphs. toUnicode gives the glyph of a code; fromUnicode goes back and also
 * accepts certain look-alike characters, while codeOfGlyph accepts the exact glyph alone. Fixed
 * samples pin the table to known values, and loops over the codes catch slips between the samples.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace kalventor::cp437 {
namespace {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

TEST(Cp437, GlyphsOfLandmarkCodes) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
    };
    // Codes below 32 and code 127 have glyphs here rather than control meanings, and code 0 is a
    // blank like code 32. The samples are spread over the table so that a shifted stretch shows
    // up.
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'}, {0x1B, U'\u2190'},
        {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
        {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'},
        {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUnicode(c.code), c.glyph) << "code " << hex(c.code) << " gave U+" << hex(toUnicode(c.code));
}

// Every glyph but the blank of code 0 is its own: a slip in the table shows
// up as a duplicate or as a code that does not come back.
TEST(Cp437, EveryCodeRoundTripsThroughItsGlyph) {
    std::set<char32_t> seen;
    // Starts at 1 because code 0 shares its blank with code 32; with 0 included, the insert at 32
    // would be reported as a repeat.
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = toUnicode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << hex(code) << " repeats U+" << hex(glyph);
        EXPECT_EQ(fromUnicode(glyph), code) << "code " << hex(code) << " glyph U+" << hex(glyph);
        EXPECT_EQ(codeOfGlyph(glyph), code) << "code " << hex(code) << " glyph U+" << hex(glyph);
    }
    EXPECT_EQ(fromUnicode(U' '), 0x20) << "the blank belongs to code 32, not to code 0";
}

TEST(Cp437, CharactersFromTheHost) {
    struct Case {
        char32_t ch;
        std::optional<std::uint8_t> code;
    };
    // Greek beta maps to 0xE1, whose own glyph is U+00DF, and Greek mu to 0xE6, whose glyph is
    // U+00B5. Tab and U+007F give no code although codes 9 and 127 have glyphs: the host's control
    // characters are not those pictures.
    const Case cases[] = {
        {U'\u03B2', 0xE1},        {U'\u03BC', 0xE6},        {U'\u2126', 0xEA},      {U'\u00E9', 0x82},
        {U'\u20AC', std::nullopt}, {U'\u00C0', std::nullopt}, {U'\u4E2D', std::nullopt},
        {U'\U0001F600', std::nullopt}, {U'\t', std::nullopt},  {U'\u007F', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fromUnicode(c.ch), c.code) << "U+" << hex(c.ch);
    // Names need the exact inverse: a look-alike must not match a file.
    for (const char32_t alike : {U'\u03B2', U'\u03BC', U'\u2126'}) EXPECT_EQ(codeOfGlyph(alike), std::nullopt) << "U+" << hex(alike);
}

TEST(Cp437, AsciiStandInsArePrintableAndKeepAscii) {
    for (int code = 0; code < 256; ++code) {
        const char standIn = asciiStandIn(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(standIn >= ' ' && standIn <= '~') << "code " << hex(code);
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(standIn, code) << "code " << hex(code);
        }
    }
    struct Case {
        std::uint8_t code;
        char standIn;
    };
    // Single and double lines keep their direction, corners become '+', and accented letters lose
    // their accent.
    const Case cases[] = {{0x00, ' '}, {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='}, {0xC9, '+'},
                          {0xD9, '+'}, {0xDA, '+'}, {0xDB, '#'}, {0x82, 'e'}, {0x9A, 'U'}, {0xFF, ' '}};
    for (const auto& c : cases) EXPECT_EQ(asciiStandIn(c.code), c.standIn) << "code " << hex(c.code);
}

}  // namespace
}  // namespace kalventor::cp437
