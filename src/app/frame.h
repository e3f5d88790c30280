#pragma once

namespace kalventor {

struct Program;

// Rows 1 and 2 of the main screen from the program state: the four titles
// with their key-letter boxes, the product title, the mode indicator, the
// active title highlighted and the file name centred on row 2. Leaves the
// text window at rows 2-25, the colours 4 on 7 and the cursor hidden.
void drawMenuBar(Program& program);

}  // namespace kalventor
