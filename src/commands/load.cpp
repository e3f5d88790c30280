#include "commands/load.h"

#include <string>

#include "commands/checked_copy.h"
#include "commands/document_reading.h"
#include "commands/error_trap.h"
#include "commands/rescue.h"
#include "commands/save.h"
#include "program/program.h"
#include "view/dialogs.h"
#include "view/edit_area.h"
#include "view/message_box.h"

namespace kalventor {

namespace {

// A start-up file, its backup and the line that copies one to the other.
struct StartUpFile {
    std::string_view name;
    std::string_view backupName;
    std::string_view backupCommand;
};

constexpr StartUpFile startUpFiles[] = {
    {configSysName, "C:\\CONFIG.OLD", "COPY C:\\CONFIG.SYS  C:\\CONFIG.OLD"},
    {autoexecBatName, "C:\\AUTOEXEC.OLD", "COPY C:\\AUTOEXEC.BAT C:\\AUTOEXEC.OLD"},
};

const StartUpFile* startUpFileNamed(std::string_view name) {
    for (const StartUpFile& file : startUpFiles)
        if (file.name == name) return &file;
    return nullptr;
}

void showWait(Console& console) {
    console.moveCursor(10, 33);
    console.setColours(7, 4);
    console.writeLine(" W A I T ");
}

}  // namespace

bool offerSaveBeforeLoading(Program& program) {
    if (!program.state.modified) return true;
    showDialog(program, dialogs::saveBeforeLoad);
    if (!YesNoPrompt(program)) return true;
    return saveUnderCurrentNameAndGoOn(program);
}

Mode loadDocument(Program& program) {
    armErrorHandler(program, ErrorHandler::onLoadError);
    if (startUpFileNamed(program.state.fileName)) offerBackup(program);
    return readDocument(program);
}

void offerBackup(Program& program) {
    const StartUpFile* file = startUpFileNamed(program.state.fileName);
    if (!file) return;
    showDialog(program, dialogs::backupOffer, file->backupName);
    if (!YesNoPrompt(program)) return;
    // Done or not, the load goes on: a start-up file that does not exist
    // still reaches the file-not-found question.
    runCheckedCopy(program, {file->name, file->backupName, file->backupCommand});
}

Mode readDocument(Program& program) {
    TextBuffer& buffer = program.buffer;
    FileServices& files = program.files;
    Console& console = program.console;

    // Cleared before the open: a file that cannot be read leaves an empty document.
    buffer.clearLineTable();
    buffer.clearCellGrid();
    forgetDocumentOnDisk(program);
    armErrorHandler(program, ErrorHandler::onLoadError);
    files.openForReading(program.state.fileName);
    program.window.topLine = firstDocumentLine;
    const FileRead read = readOpenFile(program);
    files.close();

    console.clearTextWindow();
    showWait(console);
    buffer.fillCellsFromAllLines();
    redrawEditArea(program);
    rememberDocumentAsOnDisk(program, files.lastReadStamp());
    tellHowTheFileWasRead(program, read);
    return Mode::menuBar;
}

}  // namespace kalventor
