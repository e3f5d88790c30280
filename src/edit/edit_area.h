#pragma once

#include <string_view>

namespace kalventor {

struct Program;
class Console;

// The column at which the title " name " starts on row 2, roughly centred:
// (104 - length) / 2 - 1, a half rounded to the even column.
int fileNameTitleColumn(std::size_t nameLength);

// Row 2's title: a blank, the name and a blank in red on light grey. The
// cursor is left just after it.
void drawFileNameTitle(Console& console, std::string_view name);

// What a screen row shows of a line: its first 80 characters. A longer line
// (only a loaded file has one) is kept whole in the line table but never
// spills onto the rows below.
std::string_view visiblePart(std::string_view line);

// Repaints row 2 (the title) and rows 3-24 (lines topLine to topLine + 21)
// from the line table; puts the cursor column back to 1.
void redrawEditArea(Program& program);

}  // namespace kalventor
