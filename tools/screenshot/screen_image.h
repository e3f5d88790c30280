#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.h"
#include "psf_font.h"

namespace kalventor::screenshot {

// The text screen as the VGA shows it: 80 x 25 cells of 8 x 16 pixels, each
// pixel a colour number 0-15 of the VGA palette.
struct ScreenImage {
    static constexpr int cellWidth = 8;
    static constexpr int cellHeight = 16;
    static constexpr int width = Screen::columns * cellWidth;   // 640
    static constexpr int height = Screen::rows * cellHeight;    // 400

    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(width * height);  // row after row

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Draws every cell with its glyph in its colours (a blinking character in its
// visible phase) and the cursor, when shown, as the two scan lines of its
// shape in the colour of the character under it.
ScreenImage drawScreen(const Screen& screen, const std::array<GlyphRows, 256>& font);

}  // namespace kalventor::screenshot
