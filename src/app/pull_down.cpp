#include <algorithm>
#include <optional>
#include <string>

#include "app/menus.h"
#include "platform/keys.h"
#include "program/program.h"
#include "view/letter_of.h"
#include "view/menu_shortcuts.h"
#include "view/menu_tables.h"
#include "view/pull_down_drawing.h"

namespace kalventor {

namespace {

// The command of each row of each list.
Mode commandOfRow(int menu, int row) {
    struct Entry {
        int menu;
        int row;
        Mode command;
    };
    static constexpr Entry table[] = {
        {fileMenu, 3, Mode::loadConfigSys},       {fileMenu, 4, Mode::loadAutoexecBat},
        {fileMenu, 5, Mode::promptNameToRead},    {fileMenu, 6, Mode::printDocument},
        {fileMenu, 7, Mode::restoreBackup},       {fileMenu, 8, Mode::deleteDocumentFile},
        {fileMenu, 9, Mode::confirmQuit},         {saveMenu, 3, Mode::saveDocument},
        {saveMenu, 4, Mode::saveDocument},        {helpMenu, 3, Mode::showConfigSysHelp},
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
        if (menuShortcutLetter(key) != 0) {
            state.menuKey = key;
            return Mode::returnToMenuBar;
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
