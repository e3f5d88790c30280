#include "commands/save.h"

#include "commands/error_trap.h"
#include "commands/file_kept_whole.h"
#include "commands/rescue.h"
#include "program/program.h"
#include "program/saved_lines.h"
#include "view/dialogs.h"
#include "view/edit_area.h"
#include "view/message_box.h"
#include "view/pull_down_drawing.h"

namespace kalventor {

namespace {

constexpr int newNameRow = 4;  // the Save list's " New name     "

}  // namespace

Mode saveDocument(Program& program) {
    armErrorHandler(program, ErrorHandler::onWriteError);
    if (program.state.highlightRow == newNameRow) return Mode::promptNameToWrite;
    return saveUnderCurrentName(program);
}

Mode saveUnderCurrentName(Program& program) {
    armErrorHandler(program, ErrorHandler::onWriteError);
    if (program.state.fileName.empty()) program.state.fileName = untitledName;
    return writeDocument(program);
}

Mode writeDocument(Program& program) {
    FileServices& files = program.files;
    armErrorHandler(program, ErrorHandler::onWriteError);
    refuseSavingOverFileKeptWhole(program);
    files.openForWriting(program.state.fileName);
    forEachSavedLine(program.buffer, [&files](std::string_view line) { files.writeLine(line); });
    erasePullDown(program);
    files.close();
    // Written whole and closed: only now are the edits safe.
    program.state.modified = false;
    rememberDocumentAsOnDisk(program);

    if (program.state.quitAfterSave) return exitProgram(program);
    redrawEditArea(program);
    program.window.cursorColumn = 1;
    return Mode::showMainScreen;
}

Mode confirmQuit(Program& program) {
    if (program.state.modified) {
        showDialog(program, dialogs::saveBeforeExit);
        if (YesNoPrompt(program)) {
            program.state.quitAfterSave = true;
            return saveUnderCurrentName(program);
        }
    }
    return exitProgram(program);
}

Mode exitProgram(Program& program) {
    program.files.close();
    return Mode::quit;
}

}  // namespace kalventor
