#include "commands/save.h"

#include "commands/error_trap.h"
#include "commands/file_kept_whole.h"
#include "commands/rescue.h"
#include "platform/dos/dos_name.h"
#include "program/program.h"
#include "program/saved_lines.h"
#include "view/dialogs.h"
#include "view/edit_area.h"
#include "view/message_box.h"
#include "view/pull_down_drawing.h"

namespace kalventor {

namespace {

constexpr int newNameRow = 4;  // the Save list's " New name     "

// Whether a file at `fileName` is the one the document was loaded from or
// last saved to: the same name, or on a host drive the same file by
// another name.
bool isDocumentsOwnFile(const Program& program, const std::optional<FileStamp>& now) {
    if (program.documentOnDiskName.empty()) return false;
    if (dos::sameDosPath(program.state.fileName, program.documentOnDiskName)) return true;
    const std::optional<FileStamp>& remembered = program.documentOnDiskStamp;
    return now && remembered && now->inode != 0 && now->device == remembered->device && now->inode == remembered->inode;
}

// Whether the save under `fileName` may go on: a file there that the
// document was neither loaded from nor last saved to, or that another
// program has changed since, is written over only on yes. A file that does
// not exist (or no longer does) is created without a question; a directory
// is left to the write, which fails.
bool overwriteAllowed(Program& program) {
    FileServices& files = program.files;
    const std::string& name = program.state.fileName;
    // One look in the usual case: a file that can be read has a stamp.
    const std::optional<FileStamp> now = files.fileStamp(name);
    if (!now && (!files.fileExists(name) || files.isDirectory(name))) return true;
    if (!isDocumentsOwnFile(program, now)) {
        showDialog(program, dialogs::existsAlready);
        return YesNoPrompt(program);
    }
    if (program.documentOnDiskStamp && now != program.documentOnDiskStamp) {
        showDialog(program, dialogs::changedSinceLoaded);
        return YesNoPrompt(program);
    }
    return true;
}

// Writes the document under `fileName` once overwriteAllowed lets it; false
// when the user said no and nothing was written. Never ends the program.
bool writeWhereAllowed(Program& program) {
    FileServices& files = program.files;
    armErrorHandler(program, ErrorHandler::onWriteError);
    refuseSavingOverFileKeptWhole(program);
    if (!overwriteAllowed(program)) return false;
    files.openForWriting(program.state.fileName);
    forEachSavedLine(program.buffer, [&files](std::string_view line) { files.writeLine(line); });
    erasePullDown(program);
    files.close();
    // Written whole and closed: only now are the edits safe.
    program.state.modified = false;
    rememberDocumentAsOnDisk(program, files.fileStamp(program.state.fileName));
    return true;
}

void nameAnUntitledDocument(Program& program) {
    if (program.state.fileName.empty()) program.state.fileName = untitledName;
}

}  // namespace

Mode saveDocument(Program& program) {
    armErrorHandler(program, ErrorHandler::onWriteError);
    if (program.state.highlightRow == newNameRow) return Mode::promptNameToWrite;
    return saveUnderCurrentName(program);
}

Mode saveUnderCurrentName(Program& program) {
    armErrorHandler(program, ErrorHandler::onWriteError);
    nameAnUntitledDocument(program);
    return writeDocument(program);
}

bool saveUnderCurrentNameAndGoOn(Program& program) {
    armErrorHandler(program, ErrorHandler::onWriteError);
    nameAnUntitledDocument(program);
    return writeWhereAllowed(program);
}

Mode writeDocument(Program& program) {
    if (!writeWhereAllowed(program)) {
        // Nothing written: whatever the save was for is abandoned with it,
        // the end of the program included.
        program.state.quitAfterSave = false;
        return Mode::showMainScreen;
    }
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
