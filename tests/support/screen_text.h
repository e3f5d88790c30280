#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace kalventor::testing {

// Text padded with blanks to a whole row of 80.
std::string padded(std::string text);

// The 80 characters of a screen row, as code page 437 bytes.
std::string rowText(const Screen& screen, int row);
// `length` characters from (row, column) on, staying within the row.
std::string textAt(const Screen& screen, int row, int column, int length);
// The row with trailing blanks removed: handy for rows of a document.
std::string trimmedRow(const Screen& screen, int row);

struct Colours {
    int foreground;
    int background;
    friend bool operator==(const Colours&, const Colours&) = default;
};
// Foreground 0-15 (+16 when blinking) and background 0-7 of a cell.
Colours coloursAt(const Screen& screen, int row, int column);
// True when every cell of the span has these colours.
bool spanHasColours(const Screen& screen, int row, int column, int length, Colours colours);

// The screen's attributes as rows of letters, one per cell, by a legend
// such as {{0x07, '.'}, {0x71, 'g'}}; an attribute not in it shows as '?'.
std::vector<std::string> attributeGrid(const Screen& screen, const std::map<std::uint8_t, char>& legend);

// The screen as a readable text grid, for failure messages: one row a line
// between bars, `^` under the cursor's column when it is shown, bytes outside
// printable ASCII as `~`, and a second grid of the cells' attributes as hex
// when `withColours` is set.
std::string dump(const Screen& screen, bool withColours = false);

}  // namespace kalventor::testing
