#pragma once

#include <string_view>

namespace kalventor {

struct Program;

// What a screen row shows of a line: its first 80 characters. A longer line
// (only a loaded file has one) is kept whole in the line table but never
// spills onto the rows below.
std::string_view visiblePart(std::string_view line);

// Repaints row 2 (the title) and rows 3-24 (lines topLine to topLine + 21)
// from the line table; puts the cursor column back to 1.
void redrawEditArea(Program& program);

}  // namespace kalventor
