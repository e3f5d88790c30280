#include <algorithm>
#include <string>
#include <utility>

#include "app/menus.h"
#include "platform/keys.h"
#include "program/program.h"
#include "view/boot_check_page.h"
#include "view/edit_area.h"
#include "view/frame.h"
#include "view/letter_of.h"
#include "view/menu_shortcuts.h"
#include "view/menu_tables.h"

namespace kalventor {

Mode menuBarLoop(Program& program) {
    ProgramState& state = program.state;
    Console& console = program.console;
    for (;;) {
        state.modeIndicator = std::string(9, ' ');
        drawMenuBar(program);
        redrawEditArea(program);
        state.highlightRow = firstItemRow;

        // Keys typed ahead while the screen was redrawn are dropped, but only
        // after a key: the key that ended the title screen or a message is
        // acted on.
        if (!state.lastKey.empty())
            do state.lastKey = console.pollKey();
            while (!state.lastKey.empty());

        state.lastKey = state.menuKey.empty() ? console.nextKey() : std::exchange(state.menuKey, {});
        const std::string& key = state.lastKey;
        if (key == bootCheckKey) {
            showBootCheck(program);  // the menu bar is drawn again as it was
            continue;
        }
        const char letter = letterOf(key) != 0 ? letterOf(key) : menuShortcutLetter(key);

        if (key == keys::right) {
            ++state.activeMenu;
        } else if (key == keys::left) {
            --state.activeMenu;
        } else if (letter == 'f') {
            state.activeMenu = fileMenu;
            return Mode::pullDown;
        } else if (letter == 'e') {
            state.activeMenu = editMenu;
            return Mode::editDocument;
        } else if (letter == 's') {
            state.activeMenu = saveMenu;
            return Mode::pullDown;
        } else if (letter == 'h') {
            state.activeMenu = helpMenu;
            return Mode::pullDown;
        } else if (key == keys::enter) {
            return state.activeMenu == editMenu ? Mode::editDocument : Mode::pullDown;
        }
        state.activeMenu = std::clamp(state.activeMenu, 1, menuCount);
    }
}

}  // namespace kalventor
