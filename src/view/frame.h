#pragma once

#include <cstddef>
#include <string_view>

namespace kalventor {

struct Program;
class Console;

// Rows 1 and 2 of the main screen from the program state: the four titles
// with their key-letter boxes, the product title, the mode indicator, the
// active title highlighted and the file name centred on row 2. Leaves the
// text window at rows 2-25, the colours 4 on 7 and the cursor hidden.
void drawMenuBar(Program& program);

// The key-letter box of a title or list item: a blank and its letter, 7 on 0,
// from `column`. Leaves the colours 0 on 7, those of the bar and the lists.
void drawKeyLetterBox(Console& console, int row, int column, char letter);

// The column at which the title " name " starts on row 2, roughly centred:
// (104 - length) / 2 - 1, a half rounded to the even column.
int fileNameTitleColumn(std::size_t nameLength);

// Row 2's title: a blank, the name and a blank in red on light grey. The
// cursor is left just after it.
void drawFileNameTitle(Console& console, std::string_view name);

}  // namespace kalventor
