#pragma once

#include <cstdlib>
#include <functional>
#include <string_view>

// Which cursor shape the terminal is asked for (DECSCUSR), and whether it
// can be asked at all. Pure: the environment is passed in.
namespace kalventor::terminal {

// DECSCUSR's numbers: 0 gives the terminal its own configured shape back.
enum class CursorShape { terminalDefault = 0, blinkingBlock = 1, blinkingUnderline = 3 };

// The shape that shows a BIOS cursor starting at this scan line of the cell
// (0 top, 7 bottom): low in the cell it is an underline, higher up it covers
// most of the cell, a block.
CursorShape cursorShapeFor(int startLine) noexcept;

// Whether a terminal takes DECSCUSR though its terminfo entry lacks Ss:
// xterm and its kin by TERM, or by the variables their sessions set.
using EnvironmentLookup = std::function<const char*(const char*)>;
bool knownToTakeCursorShape(std::string_view term, const EnvironmentLookup& environment = &std::getenv);

}  // namespace kalventor::terminal
