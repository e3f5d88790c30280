/*
 * Draws the blank message box and reads the answers to questions put to the user. readChoiceKey
 * loops until a key matches one of the allowed letters, and YesNoPrompt reduces that to a bool.
 */
#include "view/message_box.h"

#include <string>

#include "program/program.h"
#include "view/dialogs.h"
#include "view/letter_of.h"

namespace kalventor {

namespace {
constexpr int boxTop = 10, boxBottom = 16, boxLeft = 25, boxWidth = 40;
constexpr int copyCompleteSeconds = 10;
}  // namespace

void drawMessageBox(Program& program) {
    Console& console = program.console;
    console.setColours(0, 7);
    const std::string blanks(boxWidth, ' ');
    for (int row = boxTop; row <= boxBottom; ++row) {
        console.moveCursor(row, boxLeft);
        console.writeLine(blanks);
    }
}

char readChoiceKey(Program& program, std::string_view letters) {
    ProgramState& state = program.state;
    state.lastKey.clear();
    for (;;) {
        // The state keeps the key as it was typed while the caller gets the lower-case letter: Y
        // leaves "Y" in lastKey and returns 'y'.
        state.lastKey = program.console.nextKey();
        const char letter = letterOf(state.lastKey);
        // letterOf gives 0 for a key that is no letter, and 0 must not count as a choice.
        if (letter != 0 && letters.find(letter) != std::string_view::npos) return letter;
    }
}

bool YesNoPrompt(Program& program) { return readChoiceKey(program, "yn") == 'y'; }

void showCopyComplete(Program& program) {
    showDialog(program, dialogs::copyComplete);
    program.console.waitKeyPress(copyCompleteSeconds);
}

}  // namespace kalventor
