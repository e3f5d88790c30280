#include "commands/error_trap.h"

#include "commands/rescue.h"
#include "program/program.h"
#include "view/dialogs.h"
#include "view/message_box.h"

namespace kalventor {

namespace {

Mode waitThenShowMainScreen(Program& program) {
    program.console.waitKeyPress(0);
    return Mode::showMainScreen;
}

Mode onWriteError(Program& program) {
    showDialog(program, dialogs::writeError);
    return waitThenShowMainScreen(program);
}

Mode onPrinterError(Program& program) {
    showDialog(program, dialogs::printerNotReady);
    return waitThenShowMainScreen(program);
}

// Yes to the file-not-found question: an empty file of that name. Where even
// that cannot be made (a write-protected directory, say), the user hears and
// reads why, and the document stays as it is.
Mode startEmptyFile(Program& program) {
    Console& console = program.console;
    console.setColours(7, 0);
    console.clearTextWindow();
    try {
        program.files.openForWriting(program.state.fileName);
        program.files.close();
    } catch (const DosError&) {
        program.files.abandonOpenFile();
        return onWriteError(program);
    }
    // The document's lines are not in the new file: edits stay unsaved,
    // and a hang-up rescues them.
    rememberEmptyFileAsOnDisk(program);
    return Mode::showMainScreen;
}

// Which command's failure the file-error handler reports.
enum class FailedCommand { load, other };

Mode onFileError(Program& program, ErrorCode code, FailedCommand command) {
    switch (code) {
    case ErrorCode::fileNotFound:
        showDialog(program, dialogs::fileNotFound);
        if (YesNoPrompt(program)) return startEmptyFile(program);
        return Mode::startUntitledDocument;
    case ErrorCode::badFileName:
        showDialog(program, dialogs::badFileName);
        program.console.waitKeyPress(0);
        return Mode::startUntitledDocument;
    default:
        // A failed load gives the document back the name of the file its
        // lines are from: a backup copy that could not run leaves the
        // previous document under the next file's name, a failed read an
        // empty one, and a save would write either over that file. Delete
        // and Undo leave the document and its name as they were.
        if (command == FailedCommand::load) program.state.fileName = documentFileName(program);
        // The bare box and the bell; the main screen paints over it at once.
        showDialog(program, dialogs::otherFileError);
        return Mode::showMainScreen;
    }
}

}  // namespace

void armErrorHandler(Program& program, ErrorHandler handler) noexcept { program.armedHandler = handler; }

Mode handleFailure(Program& program, ErrorCode code) {
    program.files.abandonOpenFile();
    switch (program.armedHandler) {
    case ErrorHandler::onFileError: return onFileError(program, code, FailedCommand::other);
    case ErrorHandler::onLoadError: return onFileError(program, code, FailedCommand::load);
    case ErrorHandler::onWriteError: return onWriteError(program);
    case ErrorHandler::onPrinterError: return onPrinterError(program);
    case ErrorHandler::none: break;
    }
    throw DosError(code);
}

}  // namespace kalventor
