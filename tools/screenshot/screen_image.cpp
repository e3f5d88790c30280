#include "screen_image.h"

#include <algorithm>

namespace kalventor::screenshot {

namespace {

// The console's cursor shape names a scan line of an 8-line cell; the
// 16-line cell of the VGA draws it as two.
constexpr int scanLinesPerShapeLine = ScreenImage::cellHeight / 8;

void fillCursor(ScreenImage& image, const Screen& screen) {
    const Cursor& cursor = screen.cursor;
    if (!cursor.visible) return;
    // A write into column 80 leaves the column pending at 81; the cursor is
    // seen in column 80 meanwhile.
    const int column = std::min(cursor.column, Screen::columns);
    const std::uint8_t colour = screen.at(cursor.row, column).attr & 15;
    const int firstLine = std::clamp(cursor.startLine, 0, 7) * scanLinesPerShapeLine;
    for (int line = firstLine; line < firstLine + scanLinesPerShapeLine; ++line)
        for (int x = 0; x < ScreenImage::cellWidth; ++x)
            image.pixels[static_cast<std::size_t>(((cursor.row - 1) * ScreenImage::cellHeight + line) * ScreenImage::width +
                                                  (column - 1) * ScreenImage::cellWidth + x)] = colour;
}

}  // namespace

ScreenImage drawScreen(const Screen& screen, const std::array<GlyphRows, 256>& font) {
    ScreenImage image;
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            const Cell& cell = screen.at(row, column);
            const std::uint8_t foreground = cell.attr & 15;
            const std::uint8_t background = (cell.attr >> 4) & 7;
            const GlyphRows& glyph = font[cell.ch];
            for (int y = 0; y < ScreenImage::cellHeight; ++y) {
                const int top = (row - 1) * ScreenImage::cellHeight + y;
                for (int x = 0; x < ScreenImage::cellWidth; ++x) {
                    const bool lit = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
                    image.pixels[static_cast<std::size_t>(top * ScreenImage::width + (column - 1) * ScreenImage::cellWidth +
                                                          x)] = lit ? foreground : background;
                }
            }
        }
    }
    fillCursor(image, screen);
    return image;
}

}  // namespace kalventor::screenshot
