#include "app/restart_points.h"

#include "program/program.h"
#include "view/edit_area.h"
#include "view/frame.h"
#include "view/menu_tables.h"

namespace kalventor {

Mode startUntitledDocument(Program& program) {
    // The line table keeps its lines: they stay on screen under the new name,
    // which is theirs from now on. What a long file kept past them is that
    // file's, not the new document's.
    program.buffer.clearCellGrid();
    program.buffer.dropLinesPastDocument();
    program.state.fileName = untitledName;
    program.documentOnDiskName.clear();
    program.documentOnDiskStamp.reset();
    program.state.activeMenu = fileMenu;
    program.window.cursorLine = firstDocumentLine;
    program.window.topLine = 1;  // the next repaint raises it to the first document line
    return Mode::showMainScreen;
}

Mode showMainScreen(Program& program) {
    EditWindow& window = program.window;
    window.cursorRow = 3;
    window.cursorColumn = 1;
    window.firstColumn = 1;
    window.lastColumn = lineWidth;
    drawMenuBar(program);
    program.console.setTextWindow(2, 25);
    program.console.setColours(7, 0);
    redrawEditArea(program);
    return Mode::menuBar;
}

Mode returnToMenuBar(Program& program) {
    program.console.clearTextWindow();
    drawMenuBar(program);
    redrawEditArea(program);
    return Mode::menuBar;
}

}  // namespace kalventor
