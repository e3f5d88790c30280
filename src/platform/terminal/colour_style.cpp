#include "platform/terminal/colour_style.h"

namespace kalventor::terminal {

namespace {

constexpr int backgrounds = 8;  // the blink bit takes the ninth to sixteenth

// Pairs are numbered by background, then foreground. In eight colours pair 0
// would be black on black, and 0 is the terminal's own pair: see styleFor.
int foregroundsPerBackground(ColourMode mode) noexcept { return mode == ColourMode::eight ? 8 : 16; }
int firstPair(ColourMode mode) noexcept { return mode == ColourMode::eight ? 0 : 1; }

int pairOf(int foreground, int background, ColourMode mode) noexcept {
    return background * foregroundsPerBackground(mode) + foreground + firstPair(mode);
}

}  // namespace

ColourMode colourModeFor(int colours, int colourPairs) noexcept {
    if (colours >= 0x1000000 && colourPairs > 128) return ColourMode::direct;
    if (colours >= 16 && colourPairs > 128) return ColourMode::sixteen;
    if (colours >= 8 && colourPairs >= 64) return ColourMode::eight;
    return ColourMode::none;
}

std::vector<ColourPair> colourPairs(ColourMode mode) {
    std::vector<ColourPair> pairs;
    if (mode == ColourMode::none) return pairs;
    for (int background = 0; background < backgrounds; ++background)
        for (int foreground = 0; foreground < foregroundsPerBackground(mode); ++foreground) {
            const int number = pairOf(foreground, background, mode);
            if (number != 0) pairs.push_back({number, foreground, background});
        }
    return pairs;
}

// Light grey on black is drawn in curses' pair 0 (see CellStyle), not in a
// pair of the same colours: curses returns to pair 0 after every update, so
// text in the document's colours then costs no colour changes at all. In
// direct colour pair 0's "white" would be the RGB value 7, so it keeps its own.
CellStyle styleFor(Cell cell, ColourMode mode) noexcept {
    const int foreground = foregroundOf(cell.attr) & 15;
    const int background = backgroundOf(cell.attr);
    CellStyle style;
    style.glyph = cell.ch;
    style.blink = foregroundOf(cell.attr) >= 16;
    switch (mode) {
    case ColourMode::direct: style.pair = pairOf(foreground, background, mode); break;
    case ColourMode::sixteen:
        style.pair = pairOf(foreground, background, mode);
        if (style.pair == pairOf(7, 0, mode)) style.pair = 0;
        break;
    case ColourMode::eight:
        style.bold = foreground >= 8;
        style.pair = pairOf(foreground & 7, background, mode);
        if (style.pair == 0) {
            // Black on black has no pair of its own: its ink is invisible,
            // and dark grey is dimmed light grey on black.
            style.pair = pairOf(7, 0, mode);
            if (foreground == 0) style.glyph = ' ';
            else {
                style.bold = false;
                style.dim = true;
            }
        }
        if (style.pair == pairOf(7, 0, mode)) style.pair = 0;
        break;
    case ColourMode::none:
        style.reverse = background != 0;
        style.bold = foreground >= 8;
        break;
    }
    return style;
}

}  // namespace kalventor::terminal
