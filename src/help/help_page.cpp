#include "help/help_page.h"

#include "platform/console.h"

namespace kalventor {

void showHelpPage(Console& console, HelpPage page) {
    console.clearTextWindow();
    int nextRow = 0;  // where the last line end left the cursor, at column 1
    for (const HelpLine& line : page) {
        if (line.row != nextRow || line.column != 1) console.moveCursor(line.row, line.column);
        console.writeLine(line.text);
        nextRow = line.row + 1;
    }
    console.waitKeyPress(0);
}

}  // namespace kalventor
