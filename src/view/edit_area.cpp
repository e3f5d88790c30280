/*
 * Repaints the title and the visible document lines from the line table, first pulling the
 * window's top line back into range and its cursor to column 1.
 */
#include "view/edit_area.h"

#include <algorithm>

#include "program/program.h"
#include "view/frame.h"

namespace kalventor {

std::string_view visiblePart(std::string_view line) { return line.substr(0, std::min<std::size_t>(line.size(), lineWidth)); }

void redrawEditArea(Program& program) {
    Console& console = program.console;
    EditWindow& window = program.window;

    console.setTextWindow(2, 25);
    console.setColours(7, 0);
    console.clearTextWindow();

    drawFileNameTitle(console, program.state.fileName);
    console.writeLine("");
    console.setColours(7, 0);

    window.cursorColumn = 1;
    if (window.topLine > window.lastLine - (editRows - 1)) window.topLine = window.lastLine - (editRows - 1);
    if (window.topLine < firstDocumentLine) window.topLine = firstDocumentLine;

    for (int index = window.topLine; index < window.topLine + editRows; ++index) {
        console.moveCursor(firstEditRow + index - window.topLine, 1, CursorVisibility::hidden);
        console.writeLine(visiblePart(program.buffer.line(index)), ControlCodes::showGlyphs);
    }
}

}  // namespace kalventor
