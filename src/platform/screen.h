#pragma once

#include <array>
#include <cstdint>

namespace kalventor {

// One character position of the text screen: a code page 437 byte and a
// BIOS attribute (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Cursor {
    int row = 1;
    int column = 1;      // 81 while a write into column 80 is pending
    bool visible = false;
    int startLine = 7;   // scan line of the cursor block; 7 is the underline
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

// The 80 x 25 screen as plain data, 1-based like the rest of the program.
// The console's write rules change it; a front end or a test reads it.
struct Screen {
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    std::array<std::array<Cell, columns>, rows> cells{};
    Cursor cursor{};
    int windowTop = 1;
    int windowBottom = rows;
    std::uint8_t attribute = 0x07;  // colours of the next write
    // Bumped by every change that can be seen, so a front end can tell
    // whether there is anything new to show.
    std::uint64_t version = 0;

    Cell& at(int row, int column) { return cells[row - 1][column - 1]; }
    const Cell& at(int row, int column) const { return cells[row - 1][column - 1]; }
};

// The attribute of a colour pair: background 8-15 lose their high bit
// (15 shows as 7), foreground 16-31 blink.
constexpr std::uint8_t attributeFor(int foreground, int background) {
    return static_cast<std::uint8_t>((background & 7) * 16 + (foreground & 15) + (foreground >= 16 ? 128 : 0));
}

// The colour pair of an attribute, as setColours takes it: foreground 0-15,
// plus 16 when blinking; background 0-7.
constexpr int foregroundOf(std::uint8_t attribute) { return (attribute & 15) + ((attribute & 128) ? 16 : 0); }
constexpr int backgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 7; }

static_assert(foregroundOf(attributeFor(20, 15)) == 20 && backgroundOf(attributeFor(20, 15)) == 7);

}  // namespace kalventor
