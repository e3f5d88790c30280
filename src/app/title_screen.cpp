#include "app/title_screen.h"

#include <string>

#include "program/program.h"

namespace kalventor {

namespace {
constexpr int bandRows = 16;
constexpr int titleScreenSeconds = 8;
}  // namespace

void showTitleScreen(Program& program) {
    Console& console = program.console;
    console.clearTextWindow();
    // Background 15 shows as light grey: blue on light grey from here on.
    console.setColours(1, 15);

    // A band whose right edge stays at column 40 while its left edge moves
    // two columns left per row.
    int row = 5, column = 39, width = 2;
    for (int i = 0; i < bandRows; ++i) {
        console.moveCursor(row, column);
        console.writeLine(std::string(width, ' '));
        ++row;
        width += 2;
        column -= 2;
    }
    console.moveCursor(11, 30);
    console.writeLine("+/- KALVENTOR +/- ");
    console.moveCursor(13, 36);
    console.writeLine("Version 1.0 ");
    console.moveCursor(23, 27, CursorVisibility::hidden);
    console.writeLine(" press any key to continue ");

    console.waitKeyPress(titleScreenSeconds);
    console.clearTextWindow();
}

}  // namespace kalventor
