#pragma once

namespace kalventor {

// The edit area: document lines on screen rows 3 to 24.
inline constexpr int firstEditRow = 3;
inline constexpr int lastEditRow = 24;
inline constexpr int editRows = lastEditRow - firstEditRow + 1;

// Which part of the document is on the screen and where the cursor stands.
// In the document `cursorLine == topLine + cursorRow - 3` whenever a key is
// awaited; in the file-name field the window is the single entry 2.
struct EditWindow {
    int cursorLine = 0;    // line table index under the cursor
    int topLine = 0;       // index shown on screen row 3
    int cursorRow = 0;     // screen row of the cursor
    int cursorColumn = 0;  // screen column of the cursor and of its cell
    int firstColumn = 0;   // leftmost column the cursor may take
    int lastColumn = 0;    // rightmost column the cursor may take
    int firstLine = 0;     // first line of the window; tested by PgUp
    int lastLine = 0;      // last line of the window; bounds Down, PgDn and topLine
    bool repaintRequested = false;  // repaint the edit area at the next pass of the key loop
};

}  // namespace kalventor
