#include <algorithm>
#include <optional>
#include <string>

#include "app/frame.h"
#include "app/letter_of.h"
#include "app/menu_tables.h"
#include "app/menus.h"
#include "app/program.h"
#include "edit/edit_area.h"
#include "edit/rounding.h"
#include "platform/keys.h"

namespace kalventor {

namespace {

constexpr int listWidth = 16;
constexpr char horizontalLine = static_cast<char>(196);

// The command of each row of each list.
Mode commandOfRow(int menu, int row) {
    struct Entry {
        int menu;
        int row;
        Mode command;
    };
    static constexpr Entry table[] = {
        {fileMenu, 3, Mode::loadConfigSys},     {fileMenu, 4, Mode::loadAutoexecBat},
        {fileMenu, 5, Mode::promptFileName},     {fileMenu, 6, Mode::printDocument},
        {fileMenu, 7, Mode::restoreBackup},     {fileMenu, 8, Mode::deleteDocumentFile},
        {fileMenu, 9, Mode::confirmQuit},       {saveMenu, 3, Mode::saveDocument},
        {saveMenu, 4, Mode::saveDocument},      {helpMenu, 3, Mode::showConfigSysHelp},
        {helpMenu, 4, Mode::showAutoexecBatHelp}, {helpMenu, 5, Mode::showGeneralHelp},
    };
    for (const Entry& entry : table)
        if (entry.menu == menu && entry.row == row) return entry.command;
    return Mode::menuBar;  // unreachable: the highlight is held to the list's rows
}

// A letter in a list. Letters without a meaning give nothing: they are
// ignored without a redraw. With Edit highlighted no list is shown, so no
// letter acts there: a command must never start from a list the user cannot
// see.
std::optional<Mode> runItemByLetter(ProgramState& state, char letter) {
    const int menu = state.activeMenu;
    if (menu == editMenu) return std::nullopt;
    if (menu == saveMenu) {
        // c and n choose their row; any other letter saves as Enter would.
        if (letter == 'c') state.highlightRow = 3;
        if (letter == 'n') state.highlightRow = 4;
        return Mode::saveDocument;
    }
    for (int row = firstItemRow; row <= lastItemRow(menu); ++row)
        if (letterOf(keyLetter(menuItem(menu, row))) == letter) return commandOfRow(menu, row);
    return std::nullopt;
}

// Enter in a list of File, Save or Help.
Mode runHighlightedItem(const ProgramState& state) { return commandOfRow(state.activeMenu, state.highlightRow); }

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
        const int index = std::clamp(program.window.topLine + row - 3, 1, overflowLine);
        const std::string_view text = row == 2 ? std::string_view{} : visiblePart(program.buffer.line(index));
        // Half the remaining width in blanks always reaches column 40, the
        // right edge of every list.
        const int blanks = std::max(0, halveRoundingToEven(lineWidth - static_cast<int>(text.size())));
        console.moveCursor(row, 1);
        console.writeText(text, ControlCodes::showGlyphs);
        console.writeText(std::string(blanks, ' '));
    }
    program.state.activeMenu = std::clamp(program.state.activeMenu, 1, menuCount);
    drawMenuBar(program);
}

Mode pullDownLoop(Program& program) {
    ProgramState& state = program.state;
    drawPullDown(program);
    for (;;) {
        // Nothing is drained here: keys typed ahead are acted on one by one.
        state.lastKey = program.console.nextKey();
        const std::string& key = state.lastKey;
        if (const char letter = letterOf(key)) {
            if (auto command = runItemByLetter(state, letter)) return *command;
            continue;
        }
        if (key == keys::up) {
            --state.highlightRow;
        } else if (key == keys::down) {
            ++state.highlightRow;
        } else if (key == keys::right) {
            ++state.activeMenu;
            erasePullDown(program);
        } else if (key == keys::left) {
            --state.activeMenu;
            erasePullDown(program);
        } else if (key == keys::escape) {
            return Mode::returnToMenuBar;
        } else if (key == keys::enter) {
            if (state.activeMenu == editMenu) return Mode::editDocument;
            return runHighlightedItem(state);
        }
        state.activeMenu = std::clamp(state.activeMenu, 1, menuCount);
        state.highlightRow = std::max(std::min(state.highlightRow, lastItemRow(state.activeMenu)), firstItemRow);
        drawPullDown(program);
    }
}

}  // namespace kalventor
