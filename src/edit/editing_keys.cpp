#include "edit/editing_keys.h"

#include <algorithm>
#include <string>

#include "program/program.h"
#include "view/edit_area.h"
#include "view/frame.h"

namespace kalventor {

namespace {

constexpr std::string_view insertOnIndicator = "Insert ON";
constexpr std::string_view insertOffIndicator = "         ";

void paintColumn(Program& program, int column) {
    const CellContent content = program.buffer.cell(program.window.cursorLine, column);
    if (!content) return;  // an empty cell paints nothing
    program.console.moveCursor(program.window.cursorRow, column, CursorVisibility::hidden);
    program.console.writeLine(std::string(1, *content), ControlCodes::showGlyphs);
}

void rebuild(Program& program) {
    const EditWindow& window = program.window;
    program.buffer.rebuildLineFromCells(window.cursorLine, window.firstColumn, window.lastColumn);
}

void overwrite(Program& program, char ch) {
    EditWindow& window = program.window;
    program.buffer.setCell(window.cursorLine, window.cursorColumn, ch);
    paintColumn(program, window.cursorColumn);
    rebuild(program);
    if (window.cursorColumn < window.lastColumn) ++window.cursorColumn;
}

void insert(Program& program, char ch) {
    EditWindow& window = program.window;
    TextBuffer& buffer = program.buffer;
    // A full line, or the last column, takes nothing more: the key is dropped.
    if (static_cast<int>(buffer.line(window.cursorLine).size()) >= window.lastColumn) return;
    if (window.cursorColumn == window.lastColumn) return;
    for (int column = window.lastColumn; column > window.cursorColumn; --column) {
        buffer.setCell(window.cursorLine, column, buffer.cell(window.cursorLine, column - 1));
        paintColumn(program, column);
    }
    buffer.setCell(window.cursorLine, window.cursorColumn, ch);
    paintColumn(program, window.cursorColumn);
    rebuild(program);
    ++window.cursorColumn;
}

}  // namespace

void typeCharacter(Program& program, char ch) {
    if (program.state.insertMode)
        insert(program, ch);
    else
        overwrite(program, ch);
}

void deleteCharacter(Program& program) {
    const EditWindow& window = program.window;
    TextBuffer& buffer = program.buffer;
    const int length = static_cast<int>(buffer.line(window.cursorLine).size());
    const int lastCharacterColumn = std::min(length + window.firstColumn - 1, window.lastColumn);
    for (int column = window.cursorColumn; column <= lastCharacterColumn; ++column) {
        if (column == lineWidth && buffer.runsPastLastColumn(window.cursorLine)) {
            // A line longer than the row moves its 81st character into view.
            buffer.pullCharacterIntoLastColumn(window.cursorLine);
        } else {
            // Column 81, always empty, is the right-hand neighbour of column 80.
            buffer.setCell(window.cursorLine, column, buffer.cell(window.cursorLine, column + 1).value_or(' '));
        }
        paintColumn(program, column);
    }
    rebuild(program);
}

void blankPreviousCharacter(Program& program) {
    EditWindow& window = program.window;
    if (window.cursorColumn == window.firstColumn) return;
    --window.cursorColumn;
    program.buffer.setCell(window.cursorLine, window.cursorColumn, ' ');
    paintColumn(program, window.cursorColumn);
    rebuild(program);
}

void toggleInsertMode(Program& program) {
    ProgramState& state = program.state;
    state.insertMode = !state.insertMode;
    state.modeIndicator = state.insertMode ? insertOnIndicator : insertOffIndicator;
    drawMenuBar(program);
    program.console.setTextWindow(2, 25);
}

void deleteCurrentLine(Program& program) {
    TextBuffer& buffer = program.buffer;
    const int cursorLine = program.window.cursorLine;
    // The lines below move up one place; line 62 takes the overflow entry,
    // and that the tail's first line.
    buffer.deleteLine(cursorLine);
    buffer.fillCellsFromLine(cursorLine);
    redrawEditArea(program);
}

void insertBlankLine(Program& program) {
    TextBuffer& buffer = program.buffer;
    EditWindow& window = program.window;
    if (!buffer.line(lastDocumentLine).empty()) return;  // the document is full
    // The new line is 80 blanks, not empty: it is saved and counts as text
    // until a key rebuilds it.
    for (int index = lastDocumentLine; index > window.cursorLine; --index) {
        buffer.setLine(index, buffer.line(index - 1));
        buffer.setLine(index - 1, std::string(lineWidth, ' '));
    }
    redrawEditArea(program);
    if (window.cursorLine < lastDocumentLine) {
        ++window.cursorRow;
        ++window.cursorLine;
    }
    buffer.fillCellsFromLine(window.cursorLine);
}

}  // namespace kalventor
