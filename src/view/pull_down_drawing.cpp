/*
 * Draws the active menu's list over the edit area and later puts the covered rows back. Both
 * functions rely on drawMenuBar for rows 1 and 2, but at opposite ends: drawPullDown calls it
 * first and paints the list over it, erasePullDown calls it last to restore the title it has
 * blanked. The list's position and length come from the menu tables, its content state from
 * activeMenu and highlightRow.
 */
#include "view/pull_down_drawing.h"

#include <algorithm>
#include <string>

#include "program/program.h"
#include "view/edit_area.h"
#include "view/frame.h"
#include "view/menu_tables.h"
#include "view/rounding.h"

namespace kalventor {

namespace {

constexpr int listWidth = 16;
constexpr char horizontalLine = static_cast<char>(196);

}  // namespace

void drawPullDown(Program& program) {
    Console& console = program.console;
    const ProgramState& state = program.state;

    drawMenuBar(program);
    const int menu = state.activeMenu;
    const int last = lastItemRow(menu);
    const int column = menuTitleColumn(menu);
    console.setTextWindow(2, 25);
    if (menuItem(menu, 2).empty()) return;  // Edit: the frame alone

    console.setColours(0, 7);
    for (int row = 2; row <= last; ++row) {
        // The area starts four columns left of the title and the text three, leaving a blank
        // margin. Help, at column 29, fills columns 25-40.
        console.moveCursor(row, column - 4);
        console.writeText(std::string(listWidth, ' '));
    }
    for (int row = 2; row <= last; ++row) {
        console.moveCursor(row, column - 3);
        console.writeText(menuItem(menu, row));
        if (row >= firstItemRow) drawKeyLetterBox(console, row, column - 3, keyLetter(menuItem(menu, row)));
    }
    console.setColours(15, 4);
    console.moveCursor(state.highlightRow, column - 3);
    // Written after the boxes, the highlighted item covers its own. highlightRow indexes the item
    // table, so it must be a row of this list.
    console.writeText(menuItem(menu, state.highlightRow));

    // The name goes over the heading row: a long one reaches into the list.
    drawFileNameTitle(console, state.fileName);

    console.setColours(0, 7);
    console.moveCursor(last + 1, column - 4);
    console.writeText(std::string(listWidth, horizontalLine));
    console.setColours(7, 0);
}

void erasePullDown(Program& program) {
    Console& console = program.console;
    console.setColours(7, 0);
    for (int row = 2; row <= 10; ++row) {
        // Row 3 shows topLine, so row 10 shows topLine + 7; the clamp keeps the index within the
        // line table.
        const int index = std::clamp(program.window.topLine + row - 3, 1, overflowLine);
        const std::string_view text = row == 2 ? std::string_view{} : visiblePart(program.buffer.line(index));
        // Half the remaining width in blanks always reaches column 40, the
        // right edge of every list.
        const int blanks = std::max(0, halveRoundingToEven(lineWidth - static_cast<int>(text.size())));
        console.moveCursor(row, 1);
        console.writeText(text, ControlCodes::showGlyphs);
        console.writeText(std::string(blanks, ' '));
    }
    // drawMenuBar highlights no title for a number outside 1-4, so the clamp comes first.
    program.state.activeMenu = std::clamp(program.state.activeMenu, 1, menuCount);
    // Row 2 was blanked above, which can cut into a name longer than 20 characters; this call
    // writes the title again.
    drawMenuBar(program);
}

}  // namespace kalventor
