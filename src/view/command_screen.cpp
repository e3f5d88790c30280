#include "view/command_screen.h"

namespace kalventor {

void CommandScreen::started() {
    caller_ = console_.saveState();
    ConsoleState wholeScreen = caller_;
    wholeScreen.windowTop = 1;
    wholeScreen.windowBottom = Screen::rows;
    console_.restoreState(wholeScreen);
}

void CommandScreen::write(std::string_view text) {
    for (const char byte : text) {
        switch (byte) {
        case '\r': console_.moveCursor(console_.screen().cursor.row, 1); break;
        case '\n': console_.writeLine(""); break;
        // One at a time: output never jumps to the next row to fit.
        default: console_.writeText(std::string_view(&byte, 1)); break;
        }
    }
    console_.present();
}

void CommandScreen::finished() noexcept {
    ConsoleState back = caller_;
    back.cursor = console_.screen().cursor;
    if (back.cursor.row > caller_.windowBottom) {
        back.cursor.row = Screen::rows;
        back.cursor.column = 1;
    } else if (back.cursor.row < caller_.windowTop) {
        back.cursor.row = caller_.windowTop;
    }
    try {
        console_.restoreState(back);
    } catch (...) {
        // Not reached: every state built above is one the console takes.
    }
}

}  // namespace kalventor
