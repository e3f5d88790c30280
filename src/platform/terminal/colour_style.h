#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen.h"

// How a cell of the screen model is coloured in a terminal: which colour pair
// and which attributes, for each of the ways a terminal can show colour.
// Pure: curses turns the result into its own types.
namespace kalventor::terminal {

enum class ColourMode {
    direct,   // exact VGA RGB
    sixteen,  // the sixteen ANSI colours
    eight,    // eight ANSI colours, bold for the bright half
    none      // monochrome: reverse for light backgrounds, bold for bright
};

// The best mode a terminal with this many colours and colour pairs allows.
ColourMode colourModeFor(int colours, int colourPairs) noexcept;

// A colour pair the device defines: two VGA colour numbers (0-15).
struct ColourPair {
    int number, foreground, background;
    friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

// Every pair `styleFor` may name in this mode (none in monochrome).
std::vector<ColourPair> colourPairs(ColourMode mode);

struct CellStyle {
    // 0: curses' own pair. As the device asks for no default colours, that is
    // white on black: light grey on black, the colours of the document.
    int pair = 0;
    bool bold = false, dim = false, blink = false, reverse = false;
    std::uint8_t glyph = ' ';  // the code page 437 code to show
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

CellStyle styleFor(Cell cell, ColourMode mode) noexcept;

}  // namespace kalventor::terminal
