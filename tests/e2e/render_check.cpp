/*
 * Compares two screens by what a viewer could tell apart rather than by raw bytes, and returns the
 * mismatches as lines of text.
 */
#include "render_check.h"

#include <cstdio>

#include "platform/cp437.h"

namespace kalventor::testing {

namespace {

bool inkInvisible(Cell cell) {
    const char32_t glyph = cp437::toUnicode(cell.ch);
    const bool blank = glyph == U' ' || glyph == U'\u00A0';
    // The background has three bits, since bit 7 is blink: 0x11 is 1 on 1 and hides the glyph, and
    // so does 0x91, which blinks.
    return blank || (cell.attr & 0x0F) == ((cell.attr >> 4) & 0x07);
}

bool looksTheSame(Cell expected, Cell shown) {
    if ((expected.attr & 0xF0) != (shown.attr & 0xF0)) return false;
    if (inkInvisible(expected)) return inkInvisible(shown);
    return expected.attr == shown.attr && cp437::toUnicode(expected.ch) == cp437::toUnicode(shown.ch);
}

}  // namespace

std::vector<std::string> screenDifferences(const Screen& expected, const Screen& shown, std::size_t limit) {
    std::vector<std::string> differences;
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            const Cell want = expected.at(row, column);
            const Cell got = shown.at(row, column);
            if (looksTheSame(want, got)) continue;
            // Tested before adding, so exactly `limit` differences end without "...", and one more
            // adds it and stops the scan.
            if (differences.size() == limit) {
                differences.push_back("...");
                return differences;
            }
            char line[96];
            std::snprintf(line, sizeof line, "row %d column %d: want 0x%02X on 0x%02X, got 0x%02X on 0x%02X", row, column,
                          want.ch, want.attr, got.ch, got.attr);
            differences.push_back(line);
        }
    }
    return differences;
}

}  // namespace kalventor::testing
