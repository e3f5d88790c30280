#include "edit/edit_loop.h"

#include <algorithm>
#include <string>

#include "edit/editing_keys.h"
#include "platform/keys.h"
#include "program/program.h"
#include "view/boot_check_page.h"
#include "view/edit_area.h"
#include "view/frame.h"
#include "view/menu_shortcuts.h"

namespace kalventor {

namespace {

constexpr int pageLines = editRows;
constexpr int underlineScanLine = 7;

// Pasted text is typed in the editor and the field, and goes nowhere else.
class PasteTargetScope {
public:
    PasteTargetScope(Console& console, PasteTarget target) : console_(console) { console_.setPasteTarget(target); }
    ~PasteTargetScope() { console_.setPasteTarget(PasteTarget::none); }
    PasteTargetScope(const PasteTargetScope&) = delete;
    PasteTargetScope& operator=(const PasteTargetScope&) = delete;

private:
    Console& console_;
};

void loadCursorLine(Program& program) { program.buffer.fillCellsFromLine(program.window.cursorLine); }

void moveToEnd(Program& program) {
    EditWindow& window = program.window;
    const int length = static_cast<int>(program.buffer.line(window.cursorLine).size());
    if (length < window.lastColumn)
        window.cursorColumn = length + window.firstColumn;
    else if (length == window.lastColumn)
        window.cursorColumn = window.lastColumn;
    // A longer line, read from a file, leaves the cursor where it is.
}

// Down and PgDn compare the cursor's screen row with the last line's index,
// two different scales. The editor has always done so: in the document the
// row (3-24) is always below line 62, so the first step is always taken, and
// in the one-line field these keys never arrive. Kept as it behaves.
void moveDown(Program& program) {
    EditWindow& window = program.window;
    if (window.cursorRow < window.lastLine) {
        ++window.cursorRow;
        ++window.cursorLine;
    }
    window.cursorLine = std::min(window.cursorLine, lastDocumentLine);
    loadCursorLine(program);
}

void moveUp(Program& program) {
    EditWindow& window = program.window;
    --window.cursorRow;
    window.cursorLine = std::max(window.cursorLine - 1, firstDocumentLine);
    loadCursorLine(program);
}

void pageDown(Program& program) {
    EditWindow& window = program.window;
    if (window.cursorRow < window.lastLine) window.topLine += pageLines;  // a row against a line: see moveDown
    window.topLine = std::min(window.topLine, window.lastLine - (pageLines - 1));
    window.cursorLine = std::min(window.cursorRow - firstEditRow + window.topLine, lastDocumentLine);
    window.repaintRequested = true;
    loadCursorLine(program);
}

void pageUp(Program& program) {
    EditWindow& window = program.window;
    if (window.cursorLine > window.firstLine) window.topLine -= pageLines;
    window.topLine = std::max(window.topLine, firstDocumentLine);
    window.cursorLine = std::max(window.cursorRow - firstEditRow + window.topLine, firstDocumentLine);
    window.repaintRequested = true;
    loadCursorLine(program);
}

// Enter never splits or inserts a line: it moves to the start of the next.
void nextLine(Program& program) {
    EditWindow& window = program.window;
    program.buffer.rebuildLineFromCells(window.cursorLine, window.firstColumn, window.lastColumn);
    if (window.cursorLine < lastDocumentLine) {
        ++window.cursorRow;
        ++window.cursorLine;
        window.cursorColumn = window.firstColumn;
    }
    loadCursorLine(program);
}

// The window follows a cursor that has stepped off the edit area.
void applyScrollRules(Program& program) {
    EditWindow& window = program.window;
    if (window.cursorRow > lastEditRow) {
        ++window.topLine;
        redrawEditArea(program);
        window.cursorRow = lastEditRow;
    }
    if (window.cursorRow < firstEditRow) {
        window.topLine = std::max(window.topLine - 1, firstDocumentLine);
        redrawEditArea(program);
        window.cursorRow = firstEditRow;
    }
}

// Keys that only mean something in a window of many lines.
bool isLineKey(const std::string& key) {
    return key == keys::up || key == keys::down || key == keys::pageUp || key == keys::pageDown ||
           key == keys::ctrlD || key == keys::tab;
}

// Codes that a line of a text file cannot hold: Ctrl-Z ends the file when it
// is read again, so every line after it would be lost at the next save, and
// Ctrl-J in the first line makes the file one of LF line ends. They are not
// typed, and the key is dropped without a sound.
bool isUnsavableCode(const std::string& key) { return key == keys::ctrlZ || key == keys::ctrlJ; }

// The boot check's pages cover the screen; the editor then comes back as it
// was left, its cursor and insert mode kept. A paste while the pages are up
// goes nowhere.
void checkDocumentInPlace(Program& program) {
    const int cursorColumn = program.window.cursorColumn;
    program.console.setPasteTarget(PasteTarget::none);
    showBootCheck(program);
    program.console.setPasteTarget(PasteTarget::document);
    drawMenuBar(program);
    redrawEditArea(program);
    program.window.cursorColumn = cursorColumn;
}

}  // namespace

Mode enterEditMode(Program& program) {
    drawMenuBar(program);
    EditWindow& window = program.window;
    window.firstColumn = 1;
    window.lastColumn = lineWidth;
    window.firstLine = firstDocumentLine;
    window.lastLine = lastDocumentLine;
    window.cursorRow = firstEditRow;
    window.cursorColumn = 1;
    window.cursorLine = firstDocumentLine;
    window.topLine = firstDocumentLine;
    program.state.modified = true;
    loadCursorLine(program);
    redrawEditArea(program);
    return editLoop(program, EditTarget::document());
}

Mode editLoop(Program& program, EditTarget target) {
    Console& console = program.console;
    ProgramState& state = program.state;
    EditWindow& window = program.window;

    console.setTextWindow(2, 25);
    state.insertMode = false;
    const bool document = target.kind == EditTarget::Kind::document;
    const PasteTargetScope pasteTarget(console, document ? PasteTarget::document : PasteTarget::field);
    for (;;) {
        console.setColours(7, 0);
        if (document) applyScrollRules(program);
        if (window.repaintRequested) redrawEditArea(program);
        window.repaintRequested = false;
        window.cursorColumn = std::clamp(window.cursorColumn, window.firstColumn, window.lastColumn);
        console.moveCursor(window.cursorRow, window.cursorColumn, CursorVisibility::shown);
        console.setCursorShape(underlineScanLine);

        state.lastKey = console.nextKey();
        const std::string& key = state.lastKey;

        // The field has one line: the keys that move between or shift lines
        // leave it and the document alone.
        if (!document && isLineKey(key)) continue;

        if (document && key == bootCheckKey) {
            checkDocumentInPlace(program);
            continue;
        }

        // F1 and Alt with a title's letter leave the editor as Esc does, for
        // the menu bar to act on; the field, which must end by Enter or Esc,
        // ignores them.
        if (document && menuShortcutLetter(key) != 0) {
            state.menuKey = key;
            return Mode::menuBar;
        }

        if (key == keys::left) {
            --window.cursorColumn;
        } else if (key == keys::right) {
            ++window.cursorColumn;
        } else if (key == keys::home) {
            window.cursorColumn = window.firstColumn;
        } else if (key == keys::end) {
            moveToEnd(program);
        } else if (key == keys::down) {
            moveDown(program);
        } else if (key == keys::up) {
            moveUp(program);
        } else if (key == keys::pageDown) {
            pageDown(program);
        } else if (key == keys::pageUp) {
            pageUp(program);
        } else if (key == keys::enter) {
            if (!document) {
                program.buffer.rebuildLineFromCells(fieldLine, window.firstColumn, window.lastColumn);
                state.fileName = program.buffer.line(fieldLine);
                return target.onEnter;
            }
            nextLine(program);
        } else if (key == keys::escape) {
            return Mode::menuBar;
        } else if (key == keys::insert) {
            toggleInsertMode(program);
        } else if (key == keys::del) {
            deleteCharacter(program);
        } else if (key == keys::backspace) {
            blankPreviousCharacter(program);
        } else if (key == keys::ctrlD) {
            deleteCurrentLine(program);
        } else if (key == keys::tab) {
            insertBlankLine(program);
        } else if (key.size() == 1 && !isUnsavableCode(key)) {
            typeCharacter(program, key[0]);
        }
        // Any other extended key (a function key, an Alt combination) has no
        // meaning here and changes nothing.
    }
}

}  // namespace kalventor
