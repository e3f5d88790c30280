#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalventor::screenshot {

// The rows of an 8-pixel-wide glyph, top first; bit 7 is the leftmost pixel.
using GlyphRows = std::array<std::uint8_t, 16>;

struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A Linux console font (PSF version 1 or 2, gzip-compressed or not) of 8 x 16
// glyphs, with the table that says which characters each glyph shows.
class PsfFont {
public:
    // Throws FontError for a file that cannot be read, is not a PSF font,
    // is not 8 x 16, or has no character table.
    static PsfFont load(const std::filesystem::path& file);
    static PsfFont parse(const std::vector<std::uint8_t>& bytes);

    // The glyph that shows `ch`, or nullptr when the font has none.
    const GlyphRows* glyphFor(char32_t ch) const;

private:
    std::vector<GlyphRows> glyphs_;
    std::map<char32_t, std::size_t> glyphOf_;
};

}  // namespace kalventor::screenshot
