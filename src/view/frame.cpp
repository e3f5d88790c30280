/*
 * Paints rows 1 and 2 of the main screen and offers their pieces to the other drawing code.
 * drawMenuBar lays row 1 down in layers, later writes covering earlier ones, then narrows the text
 * window and hands row 2 to drawFileNameTitle. The pull-down code calls the key-letter box and the
 * file name title again on its own, so each sets its own colours and position.
 */
#include "view/frame.h"

#include <algorithm>
#include <string>

#include "program/program.h"
#include "view/menu_tables.h"
#include "view/rounding.h"

namespace kalventor {

namespace {
constexpr std::string_view productTitle = "+/- KALVENTOR +/-";
constexpr int productTitleColumn = 44;
constexpr int modeIndicatorColumn = 66;
}  // namespace

void drawKeyLetterBox(Console& console, int row, int column, char letter) {
    console.setColours(7, 0);
    console.moveCursor(row, column);
    console.writeText(" ");
    console.writeText(std::string(1, letter));
    console.setColours(0, 7);
}

int fileNameTitleColumn(std::size_t nameLength) {
    // The cast comes before the subtraction because an unsigned difference would wrap for a name
    // over 102 characters. A 12-character name gives 90 / 2 = 45. From 101 characters on the half
    // is 0 or less, and max keeps the column at 1.
    return std::max(1, halveRoundingToEven(102 - static_cast<int>(nameLength)));
}

void drawFileNameTitle(Console& console, std::string_view name) {
    console.moveCursor(2, fileNameTitleColumn(name.size()));
    console.setColours(4, 7);
    console.writeText(" ");
    console.writeText(name, ControlCodes::showGlyphs);
    console.writeText(" ");
}

void drawMenuBar(Program& program) {
    Console& console = program.console;
    ProgramState& state = program.state;

    console.setTextWindow(1, 2);
    console.setColours(0, 7);
    for (int menu = 1; menu <= menuCount; ++menu) {
        const int column = menuTitleColumn(menu);
        console.moveCursor(1, column, CursorVisibility::hidden);
        console.writeText(menuTitle(menu));
        // A title begins with two blanks, so the box covers the second blank and the letter:
        // columns 6 and 7 for File at column 5.
        drawKeyLetterBox(console, 1, column + 1, keyLetter(menuTitle(menu)));
    }
    console.moveCursor(1, 1);
    console.writeText(std::string(4, ' '));
    console.moveCursor(1, 35);
    // These blanks have to come before the mode indicator and the product title, which both stand
    // inside columns 35-79.
    console.writeText(std::string(45, ' '));  // to column 79; column 80 keeps what the title screen left
    console.moveCursor(1, modeIndicatorColumn);
    console.writeText(state.modeIndicator);
    console.setColours(1, 7);
    console.moveCursor(1, productTitleColumn);
    console.writeText(productTitle);
    // The range test guards the table lookups, which subtract 1 from the menu number. Written
    // last, the whole title covers its own key-letter box.
    if (state.activeMenu >= 1 && state.activeMenu <= menuCount) {
        console.setColours(15, 4);
        console.moveCursor(1, menuTitleColumn(state.activeMenu));
        console.writeText(menuTitle(state.activeMenu));
    }

    console.setTextWindow(2, 25);
    console.setColours(7, 0);
    // The default name is stored in the state, not just shown, so later readers of fileName see it
    // too.
    if (state.fileName.empty()) state.fileName = untitledName;
    drawFileNameTitle(console, state.fileName);
}

}  // namespace kalventor
