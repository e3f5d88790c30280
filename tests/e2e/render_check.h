#pragma once

#include <string>
#include <vector>

#include "platform/screen.h"

namespace kalventor::testing {

// Where `shown` does not look like `expected`, one line per cell ("row 3
// column 7: want 0xC4 on 0x1F, got 0x2D on 0x07"), at most `limit` lines.
// A cell whose ink cannot be seen (a blank glyph, or the foreground the same
// colour as the background) need only match in background and blink.
std::vector<std::string> screenDifferences(const Screen& expected, const Screen& shown, std::size_t limit = 12);

}  // namespace kalventor::testing
