#include "edit/file_name_field.h"

#include <string>

#include "edit/edit_loop.h"
#include "program/program.h"
#include "view/edit_area.h"
#include "view/pull_down_drawing.h"

namespace kalventor {

namespace {

constexpr int fieldRow = 2;
constexpr int labelColumn = 20;

}  // namespace

Mode promptFileName(Program& program, Mode onEnter) {
    Console& console = program.console;
    erasePullDown(program);
    redrawEditArea(program);
    // Columns 29-79 blank, over the title, then the label.
    console.moveCursor(fieldRow, firstFieldColumn - 1);
    console.writeLine(std::string(lineWidth - firstFieldColumn + 1, ' '));
    console.moveCursor(fieldRow, labelColumn);
    console.writeLine("FILE NAME:");

    EditWindow& window = program.window;
    window.firstLine = fieldLine;
    window.lastLine = fieldLine;
    window.firstColumn = firstFieldColumn;
    window.lastColumn = lineWidth;
    window.cursorColumn = firstFieldColumn;
    window.cursorLine = fieldLine;
    window.cursorRow = fieldRow;
    window.topLine = fieldLine;

    // Whatever was typed the last time is gone, on the screen and in the buffer.
    program.buffer.setLine(fieldLine, "");
    for (int column = 1; column <= lineWidth; ++column) program.buffer.setCell(fieldLine, column, std::nullopt);
    return editLoop(program, EditTarget::fileNameField(onEnter));
}

}  // namespace kalventor
