/*
 * Compiles the glyph table in vga_font.inc into one constant array, returned by reference.
 */
#include "vga_font.h"

namespace kalventor::screenshot {

const std::array<GlyphRows, 256>& vgaFont() {
    static constexpr std::array<GlyphRows, 256> glyphs{{
#include "vga_font.inc"
    }};
    return glyphs;
}

}  // namespace kalventor::screenshot
