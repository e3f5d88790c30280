#pragma once

#include <array>

#include "psf_font.h"

namespace kalventor::screenshot {

// The 8 x 16 glyph of every code page 437 code, as the VGA text screen draws
// it; taken from the console fonts when the tool is built.
const std::array<GlyphRows, 256>& vgaFont();

}  // namespace kalventor::screenshot
